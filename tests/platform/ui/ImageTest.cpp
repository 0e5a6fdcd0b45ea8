#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "ui/Image.h"

namespace {

using ui::Image;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG of w x h pixels: left half red, right half half-transparent blue.
std::string makePNG(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
    cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(s, appendBytes, &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string makeJPEG(int w, int h) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 0x54; rgb[i + 1] = 0xcc; rgb[i + 2] = 0x96;
    }
    std::string bytes;
    stbi_write_jpg_to_func(appendTo, &bytes, w, h, 3, rgb.data(), 95);
    return bytes;
}

// Un-premultiplied components of an ARGB32 pixel.
struct RGBA { int r, g, b, a; };
RGBA unpack(std::uint32_t v) {
    const int a = static_cast<int>(v >> 24);
    auto un = [a](std::uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), a};
}

TEST(ImageTest, DecodesPNGBytes) {
    auto image = Image::fromData(makePNG(8, 4));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (ui::Size{8, 4}));
    EXPECT_TRUE(image->assetName().empty());
    const auto bmp = image->rasterize(1);
    ASSERT_EQ(bmp.width, 8);
    ASSERT_EQ(bmp.height, 4);
    const RGBA left = unpack(bmp.pixels[0]);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.a, 255);
    const RGBA right = unpack(bmp.pixels[7]);
    EXPECT_NEAR(right.b, 255, 2);
    EXPECT_NEAR(right.a, 128, 2);
    const auto doubled = image->rasterize(2);
    EXPECT_EQ(doubled.width, 16);
    EXPECT_EQ(doubled.height, 8);
    EXPECT_EQ(doubled.pixels.size(), 16u * 8u);
}

TEST(ImageTest, DecodesJPEGBytes) {
    auto image = Image::fromData(makeJPEG(16, 16));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (ui::Size{16, 16}));
    const RGBA p = unpack(image->rasterize(1).pixels[5 * 16 + 5]);
    EXPECT_NEAR(p.r, 0x54, 6);
    EXPECT_NEAR(p.g, 0xcc, 6);
    EXPECT_NEAR(p.b, 0x96, 6);
}

TEST(ImageTest, BytesThatAreNotAnImageGiveNothing) {
    const std::string png = makePNG(32, 32);
    const std::string cases[] = {
        "",
        "<html><body>Not Found</body></html>",
        "{\"error\":\"no photo\"}",
        std::string(1000, '\0'),
        png.substr(0, 8),                // signature only
        png.substr(0, png.size() / 2),  // cut off in the pixel data
        png.substr(0, 40),
        makeJPEG(16, 16).substr(0, 20),
    };
    for (const auto& bytes : cases) EXPECT_EQ(Image::fromData(bytes), nullptr) << bytes.size() << " bytes";
}

TEST(ImageTest, EveryAppAssetExistsWithASensibleSize) {
    const char* names[] = {
        "trevalyne_trainerPhoto", "trainerPhoto_large", "left_arrow_green", "left_arrow_white", "right_arrow_gray",
        "menu_icon", "invite_icon", "exit_icon", "time_icon", "location_icon", "class_icon", "star_gold", "star_gray",
        "check_green", "checkbox_background", "plus_symbol", "places_attribution", "logoWithText",
        "startScreen_Background", "swipe_icon", "message_icon", "home_icon", "park_icon", "gym_icon", "flex_icon",
        "workouts_icon", "secure_icon", "friends_icon",
    };
    for (const char* name : names) {
        auto image = Image::named(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->assetName(), name);
        const auto size = image->size();
        EXPECT_GE(size.width, 10) << name;
        EXPECT_GE(size.height, 10) << name;
        EXPECT_LE(size.width, 400) << name;
        EXPECT_LE(size.height, 700) << name;
        // Something is drawn.
        const auto bmp = image->rasterize(1);
        bool ink = false;
        for (auto p : bmp.pixels) ink = ink || (p >> 24) != 0;
        EXPECT_TRUE(ink) << name;
    }
    // Sizes the screens lay them out at keep their proportions.
    EXPECT_EQ(Image::named("menu_icon")->size(), (ui::Size{30, 15}));
    EXPECT_EQ(Image::named("logoWithText")->size(), (ui::Size{130, 100}));
    EXPECT_EQ(Image::named("swipe_icon")->size(), (ui::Size{64, 102}));
}

TEST(ImageTest, NamedAssetsAreCachedAndUnknownNamesGiveNothing) {
    EXPECT_EQ(Image::named("star_gold"), Image::named("star_gold"));
    EXPECT_EQ(Image::named("no_such_picture"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("../images/star_gold"), nullptr);
    EXPECT_EQ(Image::named("/etc/passwd"), nullptr);
}

TEST(ImageTest, SVGRastersAtAnyScale) {
    auto star = Image::named("star_gold");
    const auto one = star->rasterize(1), two = star->rasterize(2);
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(two.height, 2 * one.height);
    // Gold in the middle.
    const RGBA mid = unpack(two.pixels[static_cast<std::size_t>(two.height / 2) * two.width + two.width / 2]);
    EXPECT_EQ(mid.a, 255);
    EXPECT_GT(mid.r, 200);
    EXPECT_LT(mid.b, 120);
}

TEST(ImageTest, RenderingModeMakesACopy) {
    auto check = Image::named("check_green");
    auto tinted = check->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(tinted->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(check->renderingMode(), ui::ImageRenderingMode::Automatic);
    EXPECT_EQ(tinted->size(), check->size());
    EXPECT_EQ(tinted->assetName(), "check_green");
}

}  // namespace
