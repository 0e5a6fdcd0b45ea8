// A page's pictures: decoded at the size they are shown (times the screen's
// scale), not as large as they are, and a page's decoded pictures bounded;
// past the bound a picture shows as its box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cairo.h>

#include "web/Page.h"
#include "web/Picture.h"
#include "web/Tidy.h"

namespace {

constexpr const char* kBase = "http://127.0.0.1:9/page";

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG of one colour, `size` pixels square: small as bytes, large decoded.
std::string png(int size, double r, double g, double b) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(surface, append, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

struct Drawn {
    std::shared_ptr<web::Resources> resources = std::make_shared<web::Resources>();
    std::shared_ptr<web::Page> page;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    double scale = 1;

    // `html` laid out `width` points wide and drawn whole at `scale`.
    void show(const std::string& html, int w, double s) {
        width = w;
        scale = s;
        page = web::Page::make(web::tidy(html).html, kBase, w, 600, resources);
        height = static_cast<int>(page->height()) + 1;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w * s), static_cast<int>(height * s));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, s, s);
        page->draw(cr, {0, 0, double(w), double(height)});
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    ~Drawn() {
        if (surface) cairo_surface_destroy(surface);
    }
    // The pixel at a point of the page.
    std::uint32_t at(double x, double y) const {
        const auto* row = cairo_image_surface_get_data(surface) +
                          static_cast<int>(y * scale) * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x * scale)] & 0xFFFFFF;
    }
};

}  // namespace

TEST(WebPicturesTest, PicturesAreDecodedAtTheSizeTheyAreShown) {
    // 64 pictures of 2048 x 2048 shown at 40 x 40 on a screen of scale 2.
    Drawn drawn;
    const std::string red = png(2048, 1, 0, 0);
    ASSERT_LT(red.size(), 200u * 1024);
    std::string html = "<body style=\"margin:0\">";
    for (int i = 0; i < 64; ++i) {
        const std::string url = "http://127.0.0.1:9/p" + std::to_string(i) + ".png";
        drawn.resources->images[url] = web::Picture::read(red);
        ASSERT_TRUE(drawn.resources->images[url]);
        html += "<img src=\"/p" + std::to_string(i) + ".png\" width=\"40\" height=\"40\">";
    }
    drawn.show(html + "</body>", 320, 2);
    // Every picture shows, each decoded at 80 x 80 pixels.
    EXPECT_EQ(drawn.at(20, 20), 0xFF0000u);
    EXPECT_EQ(drawn.at(drawn.width - 300 + 20, drawn.height - 22), 0xFF0000u);
    EXPECT_EQ(drawn.resources->pictures->used(), 64u * 80 * 80 * 4);
    // A picture's natural size lays it out when the page gives none.
    const auto picture = web::Picture::read(png(30, 0, 0, 1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 30);
    EXPECT_EQ(picture->height(), 30);
    const auto bitmap = picture->decode(10, 20);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 10);
    EXPECT_EQ(bitmap->height, 20);
    // Never larger than it is.
    const auto whole = picture->decode(300, 300);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 30);
    // Bytes that are no picture, or a header that claims too many pixels.
    EXPECT_FALSE(web::Picture::read("<html>"));
    EXPECT_FALSE(web::Picture::read(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29)));
}

TEST(WebPicturesTest, PastThePagesBoundPicturesShowAsTheirBoxes) {
    // Each shown at 300 x 300 points at scale 2: 1.4 MB decoded; 40 of them
    // pass the page's bound.
    Drawn drawn;
    const std::string green = png(1024, 0, 1, 0);
    std::string html = "<body style=\"margin:0\">";
    for (int i = 0; i < 40; ++i) {
        const std::string url = "http://127.0.0.1:9/g" + std::to_string(i) + ".png";
        drawn.resources->images[url] = web::Picture::read(green);
        html += "<div><img src=\"/g" + std::to_string(i) + ".png\" width=\"300\" height=\"300\"></div>";
    }
    drawn.show(html + "</body>", 320, 2);
    EXPECT_LE(drawn.resources->pictures->used(), web::PictureBudget::kDefaultLimit);
    EXPECT_GT(drawn.resources->pictures->used(), web::PictureBudget::kDefaultLimit / 2);
    // The first pictures show; the last is its box.
    EXPECT_EQ(drawn.at(150, 150), 0x00FF00u);
    const double lastTop = drawn.page->height() - 300;
    EXPECT_NE(drawn.at(150, lastTop + 150), 0x00FF00u);
    // The budget is the page's: a second layout of it (another width)
    // shares it and stays within it.
    auto again = web::Page::make(web::tidy(html + "</body>").html, kBase, 310, 600, drawn.resources);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 620, 1000);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    again->draw(cr, {0, 0, 310, 500});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_LE(drawn.resources->pictures->used(), web::PictureBudget::kDefaultLimit);

    web::PictureBudget budget(1u << 20);
    const auto picture = web::Picture::read(green);
    EXPECT_TRUE(budget.get("a", *picture, 300, 300));
    EXPECT_TRUE(budget.get("a", *picture, 300, 300));  // decoded once
    EXPECT_TRUE(budget.get("b", *picture, 300, 300));
    EXPECT_FALSE(budget.get("c", *picture, 300, 300));
    EXPECT_EQ(budget.used(), 2u * 300 * 300 * 4);
}
