/*
 * Checks that UIColorFromRGB turns a packed 0xRRGGBB integer into red, green and blue fractions of
 * 255 with alpha 1, dropping any bits above the low 24. It also checks that the app's named greys
 * differ from the platform's and that each palette colour is opaque.
 */
#include <gtest/gtest.h>

#include "ui/ColorPalette.h"

using namespace trevalyne;

TEST(ColorPaletteTest, UIColorFromRGBSplitsTheBytesAndIgnoresHigherBits) {
    struct Case {
        std::uint32_t rgb;
        int r, g, b;
    };
    // The third case sets the top byte to 0xFF to show it is dropped rather than read as alpha:
    // 0x0102FF still gives r = 1/255, g = 2/255 and b = 1.0.
    for (const auto& c : {Case{0xAEDEF4, 0xAE, 0xDE, 0xF4}, Case{0x575757, 0x57, 0x57, 0x57},
                          Case{0xFF000000u | 0x0102FF, 0x01, 0x02, 0xFF}, Case{0, 0, 0, 0}}) {
        ui::Color color = UIColorFromRGB(c.rgb);
        EXPECT_DOUBLE_EQ(color.r, c.r / 255.0) << std::hex << c.rgb;
        EXPECT_DOUBLE_EQ(color.g, c.g / 255.0) << std::hex << c.rgb;
        EXPECT_DOUBLE_EQ(color.b, c.b / 255.0) << std::hex << c.rgb;
        EXPECT_DOUBLE_EQ(color.a, 1.0);
    }
}

TEST(ColorPaletteTest, TheAppsGreysAreNotThePlatformsAndNearWhitesDiffer) {
    EXPECT_NE(lightGray(), ui::Color::lightGray());
    EXPECT_DOUBLE_EQ(lightGray().r, 0.56);
    EXPECT_NE(navigationColor(), trevalyneLightGreen());
    EXPECT_EQ(trevalyneGreen(), trevalyneGreen());
    for (auto color : {trevalyneGreen(), trevalyneLightGreen(), trevalyneRed(), trevalyneBlue(), trevalynePurple(),
                       trevalyneLightGray(), mediumGray(), lightGray(), lightGrayLine(), navigationColor()})
        EXPECT_DOUBLE_EQ(color.a, 1.0);
}
