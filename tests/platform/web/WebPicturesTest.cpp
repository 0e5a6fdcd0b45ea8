// A page's pictures: decoded at the size they are shown (times the screen's
// scale), not as large as they are, and a page's decoded pictures bounded;
// past the bound a picture shows as its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "PageTools.h"
#include "web/Page.h"
#include "web/Picture.h"
#include "web/Tidy.h"

namespace {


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

namespace {

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// `bytes` (a PNG) with a private chunk of `size` bytes after its header.
std::string withPrivateChunk(const std::string& bytes, std::size_t size) {
    const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    const std::string typeAndData = "prVt" + std::string(size, 'x');
    return bytes.substr(0, afterHeader) + bigEndian(static_cast<std::uint32_t>(size)) + typeAndData +
           bigEndian(crc32(typeAndData)) + bytes.substr(afterHeader);
}

// A WebP of one colour, as a camera or a site's image service writes it.
std::string webp(int size, guchar r, guchar g, guchar b) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, (guint32(r) << 24) | (guint32(g) << 16) | (guint32(b) << 8) | 0xFF);
    gchar* buffer = nullptr;
    gsize length = 0;
    std::string out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "webp", nullptr, "quality", "100", nullptr))
        out.assign(buffer, length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace

TEST(WebPicturesTest, PicturesOfEveryKindABrowserShowsAreDecoded) {
    const struct {
        const char* name;
        std::string bytes;
        int size;
        std::uint32_t colour;
    } cases[] = {
        {"PNG", png(50, 1, 0, 0), 50, 0xFF0000u},
        {"PNG with a 200 KB private chunk before its pixels", withPrivateChunk(png(50, 0, 0, 1), 200 * 1024), 50, 0x0000FFu},
        {"PNG with a 4 MB private chunk", withPrivateChunk(png(20, 0, 1, 0), 4u << 20), 20, 0x00FF00u},
        {"WebP", webp(48, 255, 0, 0), 48, 0xFF0000u},
        {"WebP smaller than shown", webp(30, 0, 0, 255), 30, 0x0000FFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 16u);
        const auto picture = web::Picture::read(c.bytes);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), c.size);
        EXPECT_EQ(picture->height(), c.size);
        // On a page, at the size it is shown, in its colour.
        Drawn drawn;
        drawn.resources->images["http://127.0.0.1:9/p"] = picture;
        drawn.show("<body style=\"margin:0\"><img src=\"/p\" width=\"20\" height=\"20\"></body>", 100, 2);
        const std::uint32_t shown = drawn.at(10, 10);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>(shown >> shift & 0xFF), static_cast<int>(c.colour >> shift & 0xFF), 8) << std::hex << shown;
        const std::size_t side = std::min(40, c.size);
        EXPECT_EQ(drawn.resources->pictures->used(), side * side * 4);
    }
    // A WebP whose header claims too many pixels is refused before any is decoded.
    std::string liar = webp(16, 0, 0, 0);
    ASSERT_GT(liar.size(), 30u);
    ASSERT_EQ(liar.substr(12, 4), "VP8 ");
    // 16383 x 16383: the frame's width and height (14 bits each) after its start code.
    ASSERT_EQ(liar.substr(23, 3), "\x9D\x01\x2A");
    liar[26] = liar[28] = static_cast<char>(0xFF);
    liar[27] = liar[29] = static_cast<char>(0x3F);
    EXPECT_FALSE(web::Picture::read(liar));
}

// Pictures the page has at hand (a picture shown as the page comes with it)
// are not asked for again: the answer, read as a photo, could take its place.
TEST(WebPicturesTest, OnlyPicturesThePageLacksAreAskedFor) {
    Drawn drawn;
    drawn.resources->images["http://127.0.0.1:9/have"] = web::Picture::read(png(20, 1, 0, 0));
    drawn.show("<body><img src=\"/have\" width=\"20\" height=\"20\"><img src=\"/lack\" width=\"20\" height=\"20\">"
               "<img src=\"/lack\" width=\"10\" height=\"10\"></body>",
               100, 1);
    EXPECT_EQ(drawn.page->imageURLs(), std::vector<std::string>{"http://127.0.0.1:9/lack"});
}
