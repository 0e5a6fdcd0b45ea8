/*
 * Checks ui::Image decoding from raw bytes and from named app assets. PNG and JPEG bytes made on
 * the fly must decode to the right size and colours, while any other bytes give null. Named assets
 * must exist, be cached and rasterize at any scale, and a pixel cap must refuse oversized pictures
 * by their declared size. Helpers build the inputs with cairo, gdk-pixbuf and zlib, including a
 * hand-assembled PNG whose rows compress to almost nothing and a malformed JPEG. unpack() undoes
 * premultiplied alpha so colour checks can compare plain component values.
 */
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include "ui/Image.h"

namespace {

using ui::Image;

// Stream callback for cairo's PNG writer. It appends each chunk cairo produces to the std::string
// passed as the closure and never reports an error.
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
    // The whole PNG is gathered into bytes through appendBytes before the surface is destroyed.
    cairo_surface_write_to_png_stream(s, appendBytes, &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

std::string makeJPEG(int w, int h) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    // gdk_pixbuf_fill takes the colour as 0xRRGGBBAA, so decoded pixels should come back near
    // 0x54, 0xcc and 0x96.
    gdk_pixbuf_fill(pixbuf, 0x54cc96ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95", nullptr);
    // A null buffer yields an empty string instead of constructing a string from a null pointer.
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Un-premultiplied components of an ARGB32 pixel.
struct RGBA { int r, g, b, a; };
RGBA unpack(std::uint32_t v) {
    const int a = static_cast<int>(v >> 24);
    // Divides each premultiplied component by alpha, with rounding. For a = 128 and c = 128, (128
    // × 255 + 64) / 128 is 255 in integer division. A fully transparent pixel gives 0 instead of
    // dividing by zero.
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
    // Pixel 0 is the top-left pixel, inside the red half.
    const RGBA left = unpack(bmp.pixels[0]);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.a, 255);
    // Pixel 7 ends the first row of 8 and falls in the half-transparent blue half, so an alpha of
    // 0.5 comes back near 128.
    const RGBA right = unpack(bmp.pixels[7]);
    EXPECT_NEAR(right.b, 255, 2);
    EXPECT_NEAR(right.a, 128, 2);
    const auto doubled = image->rasterize(2);
    EXPECT_EQ(doubled.width, 16);
    EXPECT_EQ(doubled.height, 8);
    // Pixels are stored row by row with no padding, one value per pixel.
    EXPECT_EQ(doubled.pixels.size(), 16u * 8u);
}

TEST(ImageTest, DecodesJPEGBytes) {
    auto image = Image::fromData(makeJPEG(16, 16));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (ui::Size{16, 16}));
    // Index 5 × 16 + 5 is the pixel at (5, 5); the tolerance of 6 allows for JPEG loss.
    const RGBA p = unpack(image->rasterize(1).pixels[5 * 16 + 5]);
    EXPECT_NEAR(p.r, 0x54, 6);
    EXPECT_NEAR(p.g, 0xcc, 6);
    EXPECT_NEAR(p.b, 0x96, 6);
}

TEST(ImageTest, BytesThatAreNotAnImageGiveNothing) {
    const std::string png = makePNG(32, 32);
    // Empty, text, zero-filled and truncated inputs, including a PNG cut off in its pixel data,
    // must all decode to nothing.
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
        // Any pixel with nonzero alpha counts as drawn.
        for (auto p : bmp.pixels) ink = ink || (p >> 24) != 0;
        EXPECT_TRUE(ink) << name;
    }
    // Sizes the screens lay them out at keep their proportions.
    EXPECT_EQ(Image::named("menu_icon")->size(), (ui::Size{30, 15}));
    EXPECT_EQ(Image::named("logoWithText")->size(), (ui::Size{130, 100}));
    EXPECT_EQ(Image::named("swipe_icon")->size(), (ui::Size{64, 102}));
}

TEST(ImageTest, NamedAssetsAreCachedAndUnknownNamesGiveNothing) {
    // Equal shared pointers show that repeated lookups return the same cached object.
    EXPECT_EQ(Image::named("star_gold"), Image::named("star_gold"));
    EXPECT_EQ(Image::named("no_such_picture"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    // Names that are paths give null, just like unknown names.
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
    // withRenderingMode returns a new image, and the original keeps Automatic.
    auto tinted = check->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(tinted->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(check->renderingMode(), ui::ImageRenderingMode::Automatic);
    EXPECT_EQ(tinted->size(), check->size());
    EXPECT_EQ(tinted->assetName(), "check_green");
}

}  // namespace

namespace {

void appendChunk(std::string& png, const char* type, const std::string& data) {
    // Writes v as four big-endian bytes, the byte order PNG uses for chunk lengths and CRCs.
    auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xff);
    };
    // A chunk is its data length, then the four-byte type and the data, then a CRC-32 computed
    // over the type and data only.
    be32(static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A valid grey PNG of w x h black pixels, compressed row by row so that a
// huge picture stays a small file.
std::string makeLargeGreyPNG(std::uint32_t w, std::uint32_t h) {
    // The fixed eight-byte PNG signature opens the file.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xff);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    appendChunk(png, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 1);
    // Each row is one filter-type byte followed by w grey bytes, all zero.
    const std::string row(w + 1, '\0');
    std::string idat;
    // A 64 KiB output buffer is reused for every deflate call; whatever deflate writes is appended
    // to idat after each call.
    std::vector<unsigned char> out(1 << 16);
    for (std::uint32_t y = 0; y < h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = static_cast<uInt>(row.size());
        // Only the last row finishes the stream; for earlier rows, deflate may keep buffering.
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer can mean more output is still pending, so deflate is called again
        // until it leaves space free.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", "");
    return png;
}

// An 8x8 baseline JPEG whose Huffman table lists 272 codes, more than a
// table can hold.
std::string makeJPEGWithOverfullHuffmanTable() {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    std::string dht = std::string("\x00", 1) + std::string(16, '\x11');
    // Writes 16 × 0x11 = 272 symbol bytes, matching the sixteen counts of 0x11 each.
    for (int i = 0; i < 16 * 0x11; ++i) dht += static_cast<char>(i & 0xff);
    // The segment length counts its own two bytes: 1 + 16 + 272 + 2 = 291.
    const std::size_t length = dht.size() + 2;
    j += "\xFF\xC4";
    j += static_cast<char>(length >> 8);
    j += static_cast<char>(length & 0xff);
    j += dht;
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    j += std::string(32, '\xAA');
    j += "\xFF\xD9";
    return j;
}

TEST(ImageTest, PicturesAboveThePixelCapAreRefusedFromTheirHeader) {
    // At 8000 × 8000 the file still stays under 1 MiB, so the refusal comes from the declared
    // dimensions, not from the size of the bytes.
    const std::string huge = makeLargeGreyPNG(8000, 8000);
    EXPECT_LT(huge.size(), 1u << 20);
    EXPECT_EQ(Image::fromData(huge), nullptr);
    // 2048 × 2048 = 4,194,304 pixels is accepted, while a single extra column is refused.
    EXPECT_EQ(Image::fromData(makeLargeGreyPNG(2049, 2048)), nullptr);
    auto largest = Image::fromData(makeLargeGreyPNG(2048, 2048));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->size(), (ui::Size{2048, 2048}));

    // The cap counts pixels, whatever the format.
    const std::string png = makePNG(8, 4), jpeg = makeJPEG(8, 4);
    // An 8 × 4 picture has 32 pixels, so a cap of 32 accepts it and a cap of 31 refuses it, for
    // PNG and JPEG alike.
    EXPECT_NE(Image::fromData(png, 32), nullptr);
    EXPECT_EQ(Image::fromData(png, 31), nullptr);
    EXPECT_NE(Image::fromData(jpeg, 32), nullptr);
    EXPECT_EQ(Image::fromData(jpeg, 31), nullptr);
}

TEST(ImageTest, CraftedAndForeignBytesGiveNothing) {
    // A Huffman table with more codes than a table can hold must give null rather than a decoded
    // image.
    EXPECT_EQ(Image::fromData(makeJPEGWithOverfullHuffmanTable()), nullptr);
    // Formats a photo never comes in are not handed to any decoder.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>";
    EXPECT_EQ(Image::fromData(svg), nullptr);
    EXPECT_EQ(Image::fromData("BM" + std::string(60, '\0')), nullptr);
}

}  // namespace

namespace {

// Round photo frames do not clip, so the stand-in photo must be round itself:
// clear corners, its light background inside the circle.
TEST(ImageTest, ThePlaceholderPhotoIsRoundWithClearCorners) {
    auto photo = Image::named("trevalyne_trainerPhoto");
    ASSERT_NE(photo, nullptr);
    const auto bmp = photo->rasterize(1);
    ASSERT_EQ(bmp.width, bmp.height);
    const int n = bmp.width;
    // Reads the alpha byte at the top of the ARGB32 pixel at (x, y), in row-major order.
    auto alphaAt = [&](int x, int y) { return static_cast<int>(bmp.pixels[static_cast<std::size_t>(y) * n + x] >> 24); };
    // The corners and (n/10, n/10) lie outside the inscribed circle: for n = 100, (10, 10) is
    // about 56.6 from the centre (50, 50), beyond the radius of 50.
    for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}, {n / 10, n / 10}})
        EXPECT_EQ(alphaAt(x, y), 0) << x << "," << y;
    // The centre and points well inside the circle, such as (50, 5) for n = 100, must be fully
    // opaque.
    for (auto [x, y] : {std::pair{n / 2, n / 2}, {n / 4, n / 2}, {n / 2, n / 20}, {n / 2, n - n / 20}})
        EXPECT_EQ(alphaAt(x, y), 255) << x << "," << y;
}

}  // namespace
