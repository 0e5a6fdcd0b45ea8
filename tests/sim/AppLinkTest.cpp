// The app's process links only what its own code calls: the browser engine
// and its toolkit belong to the page process.
#include <elf.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The libraries a program names as needed (its DT_NEEDED entries).
std::vector<std::string> neededLibraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr) || file.compare(0, SELFMAG, ELFMAG) != 0 || file[EI_CLASS] != ELFCLASS64)
        return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > file.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& dynamic = sections[i];
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header->e_shnum) continue;
        const Elf64_Shdr& strings = sections[dynamic.sh_link];
        if (dynamic.sh_offset + dynamic.sh_size > file.size() || strings.sh_offset + strings.sh_size > file.size())
            continue;
        const auto* entries = reinterpret_cast<const Elf64_Dyn*>(file.data() + dynamic.sh_offset);
        for (std::size_t e = 0; e < dynamic.sh_size / sizeof(Elf64_Dyn) && entries[e].d_tag != DT_NULL; ++e)
            if (entries[e].d_tag == DT_NEEDED && entries[e].d_un.d_val < strings.sh_size)
                names.emplace_back(file.c_str() + strings.sh_offset + entries[e].d_un.d_val);
    }
    return names;
}

TEST(AppLinkTest, TheSimulatorLinksNoBrowserEngine) {
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto app = neededLibraries((folder / "trevalyne-sim").string());
    const auto page = neededLibraries((folder / "trevalyne-web").string());
    auto links = [](const std::vector<std::string>& names, const std::string& part) {
        for (const auto& n : names)
            if (n.find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(links(app, "libc.so")) << "no libraries read from the simulator";
    // The page process is where they are, as the reading shows; the shared
    // core of sanitized trees never links them either.
    EXPECT_TRUE(links(page, "webkit2gtk"));
    for (const char* engine : {"webkit2gtk", "javascriptcoregtk", "gtk-3"}) {
        EXPECT_FALSE(links(app, engine)) << engine;
        if (links(app, "trevalyne_core")) {
            EXPECT_FALSE(links(neededLibraries((folder / "libtrevalyne_core.so").string()), engine)) << engine;
        }
    }
}

}  // namespace
