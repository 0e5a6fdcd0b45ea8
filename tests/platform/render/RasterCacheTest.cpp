// Cached rasters, bounded alpha groups and the snapshot writer must leave
// every picture as it was drawn without them.
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "Boxes.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "ui/Button.h"
#include "ui/Draw.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/View.h"

namespace {

using render::Pixel;
using render::pixelAt;
using ui::Color;
using ui::Rect;
using ui::View;

class RasterCacheTest : public ::testing::Test {
protected:
    // Makes the current thread the main run loop's own, clears whatever earlier tests queued on
    // it, and puts the clock under manual control, so that only an explicit advance moves time and
    // animations stay frozen during a render.
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1500000000);
    }
};

int width(const render::Surface& s) { return cairo_image_surface_get_width(s.get()); }
int height(const render::Surface& s) { return cairo_image_surface_get_height(s.get()); }

// Flushes first so that any drawing cairo still holds is in memory. Then it reads the 4-byte
// ARGB32 word at row offset y × stride plus 4x. The word is in native byte order and
// premultiplied, so comparing two of them compares every component of two pixels at once.
std::uint32_t raw(const render::Surface& s, int x, int y) {
    cairo_surface_flush(s.get());
    const unsigned char* row = cairo_image_surface_get_data(s.get()) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s.get());
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

// Over a transparent ground a view at `alpha` must be its opaque picture
// with every component scaled by `alpha`: the largest difference found.
int worstScaledDifference(const std::function<std::shared_ptr<View>(double)>& build, double alpha) {
    // Both pictures come from fresh trees built by the same function at the default scale, and the
    // translucent one is read with the opaque one's size. Because cairo stores components
    // premultiplied, the alpha byte scales by alpha just as the colour bytes do.
    const render::Surface opaque = render::renderView(*build(1));
    const render::Surface translucent = render::renderView(*build(alpha));
    int worst = 0;
    for (int y = 0; y < height(opaque); ++y)
        for (int x = 0; x < width(opaque); ++x) {
            const std::uint32_t o = raw(opaque, x, y), t = raw(translucent, x, y);
            // The shifts 0, 8, 16 and 24 pick out the four bytes in turn. For example, an opaque
            // byte of 200 at alpha 0.5 expects lround(100) = 100, so a translucent byte of 101
            // makes this pixel's difference 1.
            for (int shift = 0; shift < 32; shift += 8) {
                const int expected = static_cast<int>(std::lround(((o >> shift) & 0xff) * alpha));
                worst = std::max(worst, std::abs(expected - static_cast<int>((t >> shift) & 0xff)));
            }
        }
    return worst;
}

// The view drawn at exactly the raster's pixel size is the raster itself.
void expectShowsRaster(const render::Surface& drawn, const ui::Image::Bitmap& bmp) {
    // The picture must match the raster's pixel size exactly before any comparison. The raster's
    // pixels are row-major with a row length of bmp.width, and each one is compared as a raw word
    // against the surface.
    ASSERT_EQ(width(drawn), bmp.width);
    ASSERT_EQ(height(drawn), bmp.height);
    int differing = 0;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            if (raw(drawn, x, y) != bmp.pixels[static_cast<std::size_t>(y) * bmp.width + x]) ++differing;
    EXPECT_EQ(differing, 0);
}

// Raster pointers are compared as shared pointers, so equality means the cached object is the
// same, not just equal in content. A zero width yields no raster at all rather than an empty one.
TEST_F(RasterCacheTest, RastersAreKeptPerSizeAndSharedByCopies) {
    auto star = ui::Image::named("star_gold");
    ASSERT_TRUE(star);
    auto a = star->raster(30, 30);
    EXPECT_EQ(star->raster(30, 30), a);
    auto b = star->raster(60, 60);
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->width, 60);
    EXPECT_EQ(b->height, 60);
    // A copy in another rendering mode draws from the same rasters.
    EXPECT_EQ(star->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate)->raster(30, 30), a);
    EXPECT_EQ(star->raster(0, 30), nullptr);
}

// The size is checked to be whole points, so that a frame of 2 × size at scale 1 covers exactly
// the pixels that rasterize(2) produces and the comparison can demand every pixel to be equal.
TEST_F(RasterCacheTest, ANewSizeOrScaleRendersTheImageAgain) {
    auto star = ui::Image::named("star_gold");
    ASSERT_TRUE(star);
    const ui::Size size = star->size();
    ASSERT_EQ(size.width, std::floor(size.width));
    ASSERT_EQ(size.height, std::floor(size.height));
    auto view = std::make_shared<ui::ImageView>(star);
    view->setContentMode(ui::ContentMode::ScaleToFill);
    auto root = box({0, 0, 2 * size.width, 2 * size.height}, std::nullopt);
    root->addSubview(view);

    view->setFrame({0, 0, 2 * size.width, 2 * size.height});
    expectShowsRaster(render::renderView(*root, 1), star->rasterize(2));
    // Larger: not the old raster stretched.
    root->setFrame({0, 0, 3 * size.width, 3 * size.height});
    view->setFrame({0, 0, 3 * size.width, 3 * size.height});
    expectShowsRaster(render::renderView(*root, 1), star->rasterize(3));
    // A finer screen.
    expectShowsRaster(render::renderView(*root, 2), star->rasterize(6));
    // And back.
    expectShowsRaster(render::renderView(*root, 1), star->rasterize(3));
}

TEST_F(RasterCacheTest, ANewTintShowsAtOnce) {
    auto check = ui::Image::named("check_green")->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    auto view = std::make_shared<ui::ImageView>(check);
    view->setFrame({0, 0, 40, 40});
    view->setContentMode(ui::ContentMode::ScaleToFill);
    auto root = box({0, 0, 40, 40}, std::nullopt);
    root->addSubview(view);
    // Picks the most opaque pixel, so that the tint is read where the template image is most solid
    // and not on its anti-aliased edge.
    auto strongest = [&](const render::Surface& s) {
        Pixel best;
        for (int y = 0; y < height(s); ++y)
            for (int x = 0; x < width(s); ++x)
                if (Pixel p = pixelAt(s, x, y); p.a > best.a) best = p;
        return best;
    };
    view->setTintColor(Color::red());
    const Pixel red = strongest(render::renderView(*root));
    view->setTintColor(Color::blue());
    const Pixel blue = strongest(render::renderView(*root));
    // This alpha check shows the image was drawn at all; the colour checks then allow 2 per
    // component.
    EXPECT_GT(red.a, 200);
    EXPECT_TRUE(render::near(red, {255, 0, 0, red.a}, 2));
    EXPECT_TRUE(render::near(blue, {0, 0, 255, blue.a}, 2));
}

// A translucent view equals its opaque picture with every pixel scaled by
// its alpha, however far its subviews reach past its bounds.
TEST_F(RasterCacheTest, TranslucentViewsAreTheirOpaquePictureScaled) {
    // Each call builds a new tree, so the opaque and the translucent pictures share no state. The
    // blue and red subviews reach below, to the right, above and to the left of the panel, so a
    // translucent group limited to the panel's bounds would lose them.
    auto build = [](double alpha) {
        auto root = box({0, 0, 200, 160}, std::nullopt);
        auto panel = box({20, 20, 80, 40}, Color::rgba(0.2, 0.7, 0.4));
        panel->layer().cornerRadius = 6;
        panel->layer().borderWidth = 2;
        panel->layer().borderColor = Color::white();
        auto label = std::make_shared<ui::Label>(Rect{4, 4, 72, 32});
        label->setText("Book a trainer");
        label->setTextColor(Color::white());
        panel->addSubview(label);
        panel->addSubview(box({60, 30, 100, 90}, Color::blue()));         // far past the bounds
        panel->addSubview(box({-15, -15, 10, 10}, Color::red()));         // above and left
        auto plain = box({150, 10, 30, 30}, Color::rgba(1, 0.5, 0, 1));   // a lone plain view
        panel->setAlpha(alpha);
        plain->setAlpha(alpha);
        root->addSubview(panel);
        root->addSubview(plain);
        return root;
    };
    // A tolerance of 1 covers rounding when a component is scaled by 0.5.
    EXPECT_LE(worstScaledDifference(build, 0.5), 1);
}

// Translucent views whose own picture is one fill or one border, over
// subviews that overlap it, reach past it, sit on fractional points or are
// clipped by it; buttons with and without a picture of their own.
TEST_F(RasterCacheTest, TranslucentFillsAndBordersOverSubviewsAreTheirOpaquePictureScaled) {
    // Gives every case a corner radius of 5, so that the view's own fill or border is rounded
    // while its subviews are not.
    auto panel = [](Rect frame, std::optional<Color> color) {
        auto v = box(frame, color);
        v->layer().cornerRadius = 5;
        return v;
    };
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<View>()>>> cases = {
        {"filled, a box inside",
         [&] {
             auto v = panel({15, 30, 170, 50}, Color::rgba(0.2, 0.7, 0.4));
             v->addSubview(box({10, 10, 100, 30}, Color::white()));
             return v;
         }},
        {"filled, boxes on fractional points, one past the bounds, one nested",
         [&] {
             auto v = panel({15.25, 30.5, 170.3, 50.7}, Color::rgba(0.2, 0.7, 0.4, 0.8));
             v->addSubview(box({0.3, 2.7, 40.4, 20.2}, Color::white()));
             auto outer = box({120.6, 30.1, 70, 40}, Color::rgba(0, 0, 1, 0.6));
             outer->addSubview(box({-5.5, -8.25, 20, 10}, Color::red()));
             v->addSubview(outer);
             return v;
         }},
        {"filled and clipping, a label reaching past it",
         [&] {
             auto v = panel({15, 30, 120, 40}, Color::rgba(0.9, 0.3, 0.1));
             v->layer().masksToBounds = true;
             auto label = std::make_shared<ui::Label>(Rect{60, 20, 120, 30});
             label->setText("Clipped words");
             v->addSubview(label);
             return v;
         }},
        {"a border around a label",
         [&] {
             auto v = panel({15, 30, 170, 50}, std::nullopt);
             v->layer().borderWidth = 1;
             v->layer().borderColor = Color::white();
             auto label = std::make_shared<ui::Label>(Rect{50, 12, 70, 26});
             label->setText("Log In");
             label->setTextColor(Color::white());
             v->addSubview(label);
             return v;
         }},
        {"a titled button with a border",
         [&] {
             auto b = std::make_shared<ui::Button>(Rect{15, 30, 170, 50});
             b->setTitle("Log In", ui::ControlState::Normal);
             b->setTitleColor(Color::white(), ui::ControlState::Normal);
             b->layer().cornerRadius = 5;
             b->layer().borderWidth = 1;
             b->layer().borderColor = Color::white();
             b->layoutIfNeeded();
             return std::static_pointer_cast<View>(b);
         }},
        {"a button with a picture behind its title",
         [&] {
             auto b = std::make_shared<ui::Button>(Rect{15, 30, 170, 50});
             b->setBackgroundImage(ui::Image::named("star_gold"), ui::ControlState::Normal);
             b->setTitle("Log In", ui::ControlState::Normal);
             b->layer().borderWidth = 2;
             b->layer().borderColor = Color::white();
             b->layoutIfNeeded();
             return std::static_pointer_cast<View>(b);
         }},
    };
    // The trace names the failing case, because all cases report from the same expectation.
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        auto build = [&](double alpha) {
            auto root = box({0, 0, 200, 110}, std::nullopt);
            auto view = make();
            view->setAlpha(alpha);
            root->addSubview(view);
            return root;
        };
        EXPECT_LE(worstScaledDifference(build, 0.6), 1);  // 0.6 is a whole 153/255
    }
}

TEST_F(RasterCacheTest, TranslucentViewsUnderATransformAreDrawn) {
    auto root = box({0, 0, 100, 100}, std::nullopt);
    auto turned = box({25, 25, 50, 50}, std::nullopt);
    // The rotation acts about turned's centre, which is the root point (50, 50), so that point
    // stays inside the red subview whatever the angle.
    turned->setTransform(ui::AffineTransform::rotation(M_PI / 4));
    auto inner = box({0, 0, 50, 50}, Color::red());
    inner->setAlpha(0.5);
    turned->addSubview(inner);
    root->addSubview(turned);
    // Half of 255 is 127.5, so 128 is expected, within 2 per component.
    EXPECT_TRUE(render::near(render::pixelAtPoint(render::renderView(*root), {50, 50}), {255, 0, 0, 128}, 2));
}

// The snapshot writer's files decode to the pixels cairo's own writer gives:
// opaque windows (written in the window picture's own memory) and
// translucent views, small ones and a full screen of many colours.
TEST_F(RasterCacheTest, SnapshotsHoldTheDrawnPixels) {
    auto root = box({0, 0, 60, 40}, Color::white());
    root->addSubview(box({5, 5, 30, 20}, Color::rgba(0.1, 0.6, 0.3, 0.4)));
    auto label = std::make_shared<ui::Label>(Rect{0, 10, 60, 20});
    label->setText("Snapshot");
    root->addSubview(label);
    // Forty translucent and opaque tiles with varying corners give a full screen of many colours.
    // For example, i = 13 sits at x = 5 × 47 = 235 and y = 1 × 130 = 130, with width 43, alpha 0.3
    // + 1 × 0.35 = 0.65 and corner radius 1 × 6 = 6.
    auto screen = box({0, 0, 375, 667}, Color::rgba(0.9, 0.9, 0.9, 1));
    for (int i = 0; i < 40; ++i) {
        auto tile = box({double(i % 8) * 47, double(i / 8) * 130, 40 + double(i % 5), 120},
                        Color::rgba(i / 40.0, 1 - i / 40.0, (i % 7) / 7.0, 0.3 + (i % 3) * 0.35));
        tile->layer().cornerRadius = i % 4 * 6;
        screen->addSubview(tile);
    }
    auto words = std::make_shared<ui::Label>(Rect{20, 300, 335, 40});
    words->setText("A full screen of many colours");
    screen->addSubview(words);
    // mkdtemp replaces the trailing XXXXXX in this array in place, so dir then names the new
    // directory.
    char dir[] = "/tmp/raster-cache-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string ours = std::string(dir) + "/ours.png", theirs = std::string(dir) + "/theirs.png";
    // Writes the same surface with cairo's own PNG writer as the reference. It decodes both files
    // and counts every pixel whose raw word differs. The size checks come first, so the pixel loop
    // never reads past either picture.
    auto expectSamePixels = [&](const render::Surface& surface, const char* what) {
        ASSERT_EQ(cairo_surface_write_to_png(surface.get(), theirs.c_str()), CAIRO_STATUS_SUCCESS);
        render::Surface a(cairo_image_surface_create_from_png(ours.c_str()), cairo_surface_destroy);
        render::Surface b(cairo_image_surface_create_from_png(theirs.c_str()), cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(a.get()), CAIRO_STATUS_SUCCESS) << what;
        ASSERT_EQ(width(a), width(surface)) << what;
        ASSERT_EQ(height(a), height(surface)) << what;
        int differing = 0;
        for (int y = 0; y < height(a); ++y)
            for (int x = 0; x < width(a); ++x) differing += raw(a, x, y) != raw(b, x, y);
        EXPECT_EQ(differing, 0) << what;
    };
    // subviews()[1] is the label in root and the second tile (x = 47, width 41, alpha 0.65) in
    // screen. This gives one text view and one translucent view drawn on a clear ground.
    for (const auto& view : {root, screen}) {
        for (const render::Surface& surface : {render::renderWindow(*view), render::renderView(*view->subviews()[1])}) {
            ASSERT_TRUE(render::writeSurfacePNG(surface, ours));
            expectSamePixels(surface, "a picture");
        }
        // writeWindowPNG draws and writes the window itself. Its file is checked against a
        // separate renderWindow of the same view.
        ASSERT_TRUE(render::writeWindowPNG(*view, ours));
        expectSamePixels(render::renderWindow(*view), "a window");
        ASSERT_TRUE(render::writePNG(*view->subviews()[1], ours));
        expectSamePixels(render::renderView(*view->subviews()[1]), "a view on a clear ground");
    }
    // Both writers must report failure when the target folder does not exist, rather than succeed
    // silently.
    EXPECT_FALSE(render::writeSurfacePNG(render::renderWindow(*root), std::string(dir) + "/missing/x.png"));
    EXPECT_FALSE(render::writeWindowPNG(*root, std::string(dir) + "/missing/x.png"));
    std::filesystem::remove_all(dir);
}

// PNG bytes of a w x h picture, for an image of its own.
std::string pngBytes(int w, int h) {
    // Paints a whole ARGB32 surface in one colour and streams it as PNG into a string. The lambda
    // captures nothing, so it converts to the plain function pointer that cairo's stream writer
    // takes. The string reaches it through the closure pointer.
    render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
}

// A frame keeps every raster it draws, however many screens they fill; a
// later frame that draws other things lets them go beyond one screen.
TEST_F(RasterCacheTest, AFrameKeepsItsRastersAndLittleElse) {
    ui::Screen::setMainSize({50, 50});  // one screen: 100 x 100 pixels
    auto image = ui::Image::fromData(pngBytes(10, 10), 1 << 20);
    ASSERT_TRUE(image);
    // Starts the frame whose rasters must all survive, however large they are in total.
    ui::Image::beginFrame();
    // Weak pointers hold no ownership, so their expiry shows the image's cache has let a raster
    // go.
    std::vector<std::weak_ptr<const ui::Image::Bitmap>> drawn;
    // Each raster is about 100 × 100 pixels, one screen, so the three together far exceed one
    // screen and still must all be kept.
    for (int i = 0; i < 3; ++i) drawn.push_back(image->raster(100, 100 + i));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(drawn[i].expired()) << i;
        // Drawn again in the same frame: the same raster, not a new one.
        EXPECT_EQ(image->raster(100, 100 + i), drawn[i].lock()) << i;
    }
    ui::Image::beginFrame();
    // A single 120 × 100 raster is already more than one screen. Drawing it in a new frame
    // releases every raster of the previous frame.
    std::weak_ptr<const ui::Image::Bitmap> next = image->raster(120, 100);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(drawn[i].expired()) << i;
    ASSERT_FALSE(next.expired());
    ui::Image::beginFrame();
    // The raster drawn in the frame just ended survives into the next one.
    EXPECT_EQ(image->raster(120, 100), next.lock()) << "kept for the next frame";
    // Restores the screen size that the other tests draw with.
    ui::Screen::setMainSize({375, 667});
}

}  // namespace
