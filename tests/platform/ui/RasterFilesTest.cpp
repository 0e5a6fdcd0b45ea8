#include "BuildPaths.h"
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "ui/Image.h"
#include "ui/RasterFiles.h"

namespace {

namespace fs = std::filesystem;
using ui::Image;
using ui::RasterFiles;

const std::string kDocument =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";

// A raster whose every pixel differs from its neighbours'.
Image::Bitmap pattern(int width, int height, std::uint32_t seed) {
    Image::Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = 0xff000000u | (static_cast<std::uint32_t>(i) * 2654435761u + seed) >> 8;
    return b;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RasterFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/trevalyne-rasters-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        folder = root + "/caches/pictures";
    }
    void TearDown() override {
        Image::setRasterCacheFolder("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::size_t filesIn(const std::string& dir) const {
        std::error_code ec;
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir, ec)) n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    std::string root, folder;
};

TEST_F(RasterFilesTest, AKeptRasterIsReadOnlyForItsDocumentAndSize) {
    const RasterFiles files(folder);
    const auto raster = pattern(640, 480, 7);
    ASSERT_TRUE(files.store(kDocument, raster));
    const auto back = files.load(kDocument, 640, 480);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 640);
    EXPECT_EQ(back->height, 480);
    EXPECT_EQ(back->pixels, raster.pixels);

    // The file changed (even by one byte, of the same length), or another size.
    std::string edited = kDocument;
    edited[edited.find("height=\"10\"/>") + 8] = '9';
    EXPECT_FALSE(files.load(edited, 640, 480));
    EXPECT_FALSE(files.load(kDocument + "\n", 640, 480));
    EXPECT_FALSE(files.load(kDocument, 480, 640));
    EXPECT_FALSE(files.load(kDocument, 640, 481));
    // Nothing kept at all.
    EXPECT_FALSE(RasterFiles(root + "/nowhere").load(kDocument, 640, 480));
    EXPECT_FALSE(RasterFiles("").load(kDocument, 640, 480));
    EXPECT_FALSE(RasterFiles("").store(kDocument, raster));
}

TEST_F(RasterFilesTest, TornForeignAndDamagedFilesAreIgnoredAndReplaced) {
    const RasterFiles files(folder);
    const auto raster = pattern(64, 48, 3);
    const fs::path path = files.pathFor(kDocument, 64, 48);
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"cut short", [](std::string b) { return b.substr(0, b.size() - 1); }},
        {"cut to its header", [](std::string b) { return b.substr(0, 40); }},
        {"empty", [](std::string) { return std::string(); }},
        {"longer", [](std::string b) { return b + "x"; }},
        {"foreign bytes", [](std::string b) { return std::string(b.size(), 'z'); }},
        {"another file's magic", [](std::string b) { b[0] = 'P'; return b; }},
        {"a pixel changed", [](std::string b) { b[b.size() / 2] ^= 0x10; return b; }},
        {"the last pixel changed", [](std::string b) { b.back() ^= 0x01; return b; }},
        {"the document in it changed", [](std::string b) {
             b[b.find("<svg") + 1] = 'S';
             return b;
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(files.store(kDocument, raster)) << c.what;
        ASSERT_TRUE(files.load(kDocument, 64, 48)) << c.what;
        writeAll(path, c.damage(readAll(path)));
        EXPECT_FALSE(files.load(kDocument, 64, 48)) << c.what;
    }
    // Kept anew over a damaged file.
    ASSERT_TRUE(files.store(kDocument, raster));
    const auto back = files.load(kDocument, 64, 48);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, raster.pixels);
    // Written whole or not at all: no half-written files are left beside it.
    EXPECT_EQ(filesIn(folder), 1u);
}

TEST_F(RasterFilesTest, TheFolderKeepsTheMostRecentlyUsedWithinItsLimit) {
    const auto a = pattern(512, 512, 1), b = pattern(512, 512, 2), c = pattern(512, 512, 3);
    const std::string docA = kDocument + "<!--a-->", docB = kDocument + "<!--b-->", docC = kDocument + "<!--c-->";
    const std::size_t entry = 512 * 512 * 4 + 256;
    const RasterFiles files(folder, 2 * entry + entry / 2);
    ASSERT_TRUE(files.store(docA, a));
    ASSERT_TRUE(files.store(docB, b));
    // A was kept first, B later; then A is drawn again.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(files.pathFor(docA, 512, 512), now - std::chrono::seconds(20));
    fs::last_write_time(files.pathFor(docB, 512, 512), now - std::chrono::seconds(10));
    ASSERT_TRUE(files.load(docA, 512, 512));
    // C makes three, one more than the limit holds: B, used least recently, goes.
    ASSERT_TRUE(files.store(docC, c));
    EXPECT_TRUE(files.load(docA, 512, 512));
    EXPECT_FALSE(files.load(docB, 512, 512));
    EXPECT_TRUE(files.load(docC, 512, 512));
    EXPECT_EQ(filesIn(folder), 2u);
}

TEST_F(RasterFilesTest, LargeSVGRastersAreKeptAndReadBackAtTheNextLaunch) {
    const std::string document =
        readAll(fs::path(TREVALYNE_RESOURCES) / "images" / "startScreen_Background.svg");
    ASSERT_FALSE(document.empty());
    auto image = Image::named("startScreen_Background");
    ASSERT_NE(image, nullptr);
    Image::setRasterCacheFolder(folder);
    const RasterFiles files(folder);
    // The named image and its rasters outlive a test: a repeated run draws
    // sizes the last one did not, so that nothing comes from memory.
    static int repetition = 0;
    const int w = 660 + 8 * repetition, h = 1174 + 8 * repetition;
    ++repetition;

    // Not kept yet: rendered, then kept as rendered.
    const auto rendered = image->raster(w, h);
    ASSERT_NE(rendered, nullptr);
    const auto kept = files.load(document, w, h);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pixels, rendered->pixels);
    // No folder set: nothing more kept.
    Image::setRasterCacheFolder("");
    ASSERT_NE(image->raster(w + 2, h + 4), nullptr);
    EXPECT_EQ(filesIn(folder), 1u);

    // Kept by an earlier launch: read back, not rendered (these pixels are
    // not what the document draws).
    Image::setRasterCacheFolder(folder);
    const auto planted = pattern(w - 20, h - 36, 9);
    ASSERT_TRUE(files.store(document, planted));
    const auto read = image->raster(w - 20, h - 36);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->pixels, planted.pixels);

    // Small rasters render about as fast as a file reads: none kept.
    ASSERT_NE(image->raster(75, 133), nullptr);
    EXPECT_EQ(filesIn(folder), 2u);
}

}  // namespace
