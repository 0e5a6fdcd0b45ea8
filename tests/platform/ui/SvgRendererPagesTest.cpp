#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/Image.h"

namespace {

// Resident kilobytes of librsvg's code in this process; -1 when it is not
// mapped.
long rendererCodeResidentKB() {
    std::ifstream smaps("/proc/self/smaps");
    long total = -1;
    bool inCode = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && line.find(':') > line.find(' ')) {
            inCode = line.find("/librsvg-2.so") != std::string::npos && std::string(perms) == "r-xp";
            if (inCode && total < 0) total = 0;
        } else if (inCode && line.rfind("Rss:", 0) == 0) {
            total += std::stol(line.substr(4));
        }
    }
    return total;
}

// A bundle picture drawn from its SVG leaves none of the renderer's code
// resident in the app once the next frame begins (the frame's other
// pictures find it still there), and draws the same when drawn again.
TEST(SvgRendererPagesTest, DrawingAPictureKeepsNoRendererCodeAfterItsFrameAndDrawsAlikeAgain) {
    auto image = ui::Image::named("startScreen_Background");
    ASSERT_TRUE(image);
    const auto first = image->rasterize(0.5);
    ASSERT_GT(first.width, 0);
    const long drawing = rendererCodeResidentKB();
    if (drawing < 0) GTEST_SKIP() << "librsvg is not mapped by its usual name";
    EXPECT_GT(drawing, 0);
    ui::Image::beginFrame();
    EXPECT_EQ(rendererCodeResidentKB(), 0);
    const auto again = image->rasterize(0.5);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_TRUE(again.pixels == first.pixels);
    std::size_t drawn = 0;
    for (auto p : first.pixels) drawn += p != 0;
    EXPECT_GT(drawn, first.pixels.size() / 2);
}

}  // namespace
