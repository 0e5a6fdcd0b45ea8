#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "DataFolder.h"
#include "support/Unwritable.h"

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The data folder holds the secure store: private to the user; a headless
// run's temporary one goes when the run ends.
TEST(SimulatorDataFolderTest, FoldersArePrivateAndTemporaryOnesAreRemoved) {
    std::string error, kept;
    {
        auto temporary = sim::DataFolder::prepare("", true, error);
        ASSERT_TRUE(temporary) << error;
        kept = temporary->path();
        EXPECT_TRUE(temporary->isTemporary());
        EXPECT_EQ(modeOf(kept), 0700u);
        std::filesystem::create_directories(kept + "/sandbox");
        std::FILE* f = std::fopen((kept + "/secure.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));

    char base[] = "/tmp/trevalyne-foldertest-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string home = base;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const auto oldMask = ::umask(022);
    {
        auto windowed = sim::DataFolder::prepare("", false, error);
        ASSERT_TRUE(windowed) << error;
        EXPECT_EQ(windowed->path(), home + "/.local/share/trevalyne-sim");
        EXPECT_FALSE(windowed->isTemporary());
        EXPECT_EQ(modeOf(windowed->path()), 0700u);
        // One made wider by an earlier version is narrowed.
        std::filesystem::permissions(windowed->path(), std::filesystem::perms(0755));
    }
    EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/trevalyne-sim"));
    EXPECT_EQ(modeOf(sim::DataFolder::prepare("", false, error)->path()), 0700u);

    // A folder named on the command line is made private when new, left as it
    // is when it exists (it may be shared).
    auto named = sim::DataFolder::prepare(home + "/named/data", true, error);
    ASSERT_TRUE(named) << error;
    EXPECT_FALSE(named->isTemporary());
    EXPECT_EQ(modeOf(home + "/named/data"), 0700u);
    std::filesystem::permissions(home, std::filesystem::perms(0755));
    EXPECT_EQ(modeOf(sim::DataFolder::prepare(home, false, error)->path()), 0755u);

    ::umask(oldMask);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
    named.reset();
    std::filesystem::remove_all(home);
}

// A folder the run cannot write is said at start: the app's defaults, its
// secure store and the sandbox's state would all be lost without a word.
TEST(SimulatorDataFolderTest, AFolderThatCannotBeWrittenIsRefused) {
    char base[] = "/tmp/trevalyne-foldertest-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string folder = base;
    {
        testsupport::Unwritable unwritable({folder});
        if (!unwritable.held()) GTEST_SKIP() << "no way to make a folder unwritable here";
        for (bool headless : {true, false}) {
            std::string error;
            EXPECT_FALSE(sim::DataFolder::prepare(folder, headless, error));
            EXPECT_EQ(error, "the data folder " + folder + " cannot be written");
        }
    }
    std::string error;
    EXPECT_TRUE(sim::DataFolder::prepare(folder, true, error)) << error;
    std::filesystem::remove_all(folder);
}

TEST(SimulatorDataFolderTest, BackendAddressGetsItsTrailingSlash) {
    EXPECT_EQ(sim::backendBase("http://127.0.0.1:8080/api"), "http://127.0.0.1:8080/api/");
    EXPECT_EQ(sim::backendBase("https://example.com/api/"), "https://example.com/api/");
    EXPECT_EQ(sim::backendBase("http://127.0.0.1:8080"), "http://127.0.0.1:8080/");
}

}  // namespace
