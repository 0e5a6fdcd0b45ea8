/*
 * These tests check how the renderer draws view trees into cairo image surfaces and writes them as
 * PNG files. They cover frames, bounds scrolling, clipping, group alpha, hiding, borders, rounded
 * corners, transforms, drawn content, free-standing layers and animated alpha. renderView draws at
 * a default scale of 2, so a 100-point root gives 200 pixels, and pixelAtPoint reads in points,
 * which keeps the expectations in view coordinates. renderWindow gives an opaque picture of a
 * window. writeWindowPNG must produce a file with exactly the pixels of renderWindow, even though
 * it draws a band of rows at a time.
 */
#include "Boxes.h"
#include "BuildPaths.h"
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "ui/Animation.h"
#include "ui/Draw.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace {

using render::Pixel;
using render::pixelAtPoint;
using ui::Color;
using ui::Rect;
using ui::View;

// Each Pixel lists red, green, blue and alpha. clear is what any point left undrawn on a
// transparent ground reads as.
const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255}, clear{0, 0, 0, 0};

// A view whose own content is a filled disc (drawn in bounds coordinates).
class Disc : public View {
public:
    using View::View;
    // Fills the ellipse inscribed in its bounds, so the square's corners stay undrawn and show
    // what lies beneath.
    void draw(ui::DrawContext& ctx) const override { ctx.fillEllipse(bounds(), Color::blue()); }
};

// A free-standing layer that fills its bounds red.
class RedLayer : public ui::Layer {
public:
    void draw(ui::DrawContext& ctx) const override { ctx.fillRect(bounds, Color::red()); }
};

class RendererTest : public ::testing::Test {
protected:
    // Each test gets a main run loop on this thread, emptied of earlier work, and a manually
    // driven clock, so animations only move when a test advances time.
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1500000000);
    }
};

TEST_F(RendererTest, BackgroundsAndSubviewsAtTheirFrames) {
    auto root = box({0, 0, 100, 100}, Color::white());
    auto child = box({10, 20, 30, 30}, Color::red());
    auto grandchild = box({5, 5, 10, 10}, Color::blue());
    child->addSubview(grandchild);
    root->addSubview(child);
    auto image = render::renderView(*root);
    // A 100-point root at the default scale of 2 is 200 pixels wide and high.
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 200);
    EXPECT_EQ(cairo_image_surface_get_height(image.get()), 200);
    EXPECT_EQ(pixelAtPoint(image, {5, 5}), white);
    EXPECT_EQ(pixelAtPoint(image, {12, 22}), red);
    EXPECT_EQ(pixelAtPoint(image, {17, 27}), blue);   // 10+5+2, 20+5+2
    // The child spans 10 to 40 across and 20 to 50 down, so (39.6, 49.6) is just inside it and
    // (40.1, 50.1) is just outside.
    EXPECT_EQ(pixelAtPoint(image, {39.6, 49.6}), red);
    EXPECT_EQ(pixelAtPoint(image, {40.1, 50.1}), white);

    // Scrolling: the bounds origin moves the content.
    child->setBounds({5, 5, 30, 30});
    // A bounds origin of (5, 5) shifts the child's content by −5 points. The grandchild then
    // starts at the child's own origin, (10, 20) in the root, and covers (12, 22).
    image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {12, 22}), blue);
}

TEST_F(RendererTest, ClipsToBoundsOnlyWhenAsked) {
    auto root = box({0, 0, 100, 100}, Color::white());
    auto parent = box({10, 10, 40, 40}, std::nullopt);
    parent->addSubview(box({30, 30, 40, 40}, Color::red()));
    root->addSubview(parent);
    // The red box sits at 30 within a parent at 10, so it covers 40 to 80 in the root. Without
    // clipping, it shows at 60.
    EXPECT_EQ(pixelAtPoint(render::renderView(*root), {60, 60}), red);
    parent->setClipsToBounds(true);
    auto image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {60, 60}), white);
    // With clipping, only the part inside the parent's 10 to 50 range survives, so 45 is still
    // red.
    EXPECT_EQ(pixelAtPoint(image, {45, 45}), red);
}

TEST_F(RendererTest, AlphaAppliesToTheViewAsAGroup) {
    auto root = box({0, 0, 100, 100}, std::nullopt);
    auto parent = box({0, 0, 100, 100}, Color::red());
    parent->addSubview(box({0, 0, 50, 50}, Color::blue()));
    parent->setAlpha(0.5);
    root->addSubview(parent);
    auto image = render::renderView(*root);
    // Blue covers red inside the group; the group is half transparent.
    EXPECT_TRUE(render::near(pixelAtPoint(image, {10, 10}), {0, 0, 255, 128}, 3));
    EXPECT_TRUE(render::near(pixelAtPoint(image, {80, 80}), {255, 0, 0, 128}, 3));
}

TEST_F(RendererTest, HiddenAndTransparentViewsAreNotDrawn) {
    auto root = box({0, 0, 50, 50}, Color::white());
    auto hidden = box({0, 0, 20, 20}, Color::red());
    hidden->setHidden(true);
    auto invisible = box({20, 20, 20, 20}, Color::red());
    invisible->setAlpha(0);
    hidden->addSubview(box({0, 0, 10, 10}, Color::blue()));
    root->addSubview(hidden);
    root->addSubview(invisible);
    auto image = render::renderView(*root);
    // Hiding a view also hides its subviews, so the blue box inside the hidden view leaves (5, 5)
    // white.
    EXPECT_EQ(pixelAtPoint(image, {5, 5}), white);
    EXPECT_EQ(pixelAtPoint(image, {25, 25}), white);
}

TEST_F(RendererTest, BorderLiesInsideAboveSubviews) {
    auto root = box({0, 0, 60, 60}, std::nullopt);
    auto framed = box({10, 10, 40, 40}, Color::white());
    framed->layer().borderWidth = 2;
    framed->layer().borderColor = Color::blue();
    framed->addSubview(box({0, 0, 40, 10}, Color::red()));
    root->addSubview(framed);
    auto image = render::renderView(*root);
    // The 2-point border lies inside the frame edge at 10, over 10 to 12. The point 12.5 therefore
    // shows the white fill, and 9.5 lies outside the view.
    EXPECT_EQ(pixelAtPoint(image, {10.5, 30}), blue);
    EXPECT_EQ(pixelAtPoint(image, {11.5, 30}), blue);
    EXPECT_EQ(pixelAtPoint(image, {12.5, 30}), white);
    // The border is drawn after the subviews, so it covers the red box along the top edge.
    EXPECT_EQ(pixelAtPoint(image, {30, 10.5}), blue);  // over the red subview
    EXPECT_EQ(pixelAtPoint(image, {30, 15}), red);
    EXPECT_EQ(pixelAtPoint(image, {9.5, 30}), clear);
}

TEST_F(RendererTest, RoundedCornersLeaveTheCornerEmpty) {
    auto root = box({0, 0, 100, 100}, std::nullopt);
    auto round = box({0, 0, 100, 100}, Color::red());
    // A radius of half the side turns the 100-point square into a disc. Its corner at (2, 2) stays
    // empty, while the top centre (50, 1) is filled.
    round->layer().cornerRadius = 50;
    root->addSubview(round);
    auto image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {2, 2}), clear);
    EXPECT_EQ(pixelAtPoint(image, {97, 97}), clear);
    EXPECT_EQ(pixelAtPoint(image, {50, 50}), red);
    EXPECT_EQ(pixelAtPoint(image, {50, 1}), red);

    // Masking also rounds what the subviews draw.
    round->setBackgroundColor(std::nullopt);
    round->addSubview(box({0, 0, 100, 100}, Color::blue()));
    // The rounding shapes only the view's own background. Subviews still fill the corners until
    // clipsToBounds is set.
    EXPECT_EQ(pixelAtPoint(render::renderView(*root), {2, 2}), blue);
    round->setClipsToBounds(true);
    image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {2, 2}), clear);
    EXPECT_EQ(pixelAtPoint(image, {50, 50}), blue);
}

TEST_F(RendererTest, TransformsActAboutTheCentre) {
    auto root = box({0, 0, 100, 100}, Color::white());
    auto scaled = box({40, 40, 20, 20}, Color::red());
    // Scaling by 2 about the centre (50, 50) turns the 20-point box into 40 points, covering 30 to
    // 70. So 31 and 69 are red and 29 is white.
    scaled->setTransform(ui::AffineTransform::scale(2, 2));
    root->addSubview(scaled);
    auto image = render::renderView(*root);
    EXPECT_EQ(scaled->frame(), Rect(40, 40, 20, 20));  // layout is untouched
    EXPECT_EQ(pixelAtPoint(image, {31, 31}), red);
    EXPECT_EQ(pixelAtPoint(image, {69, 69}), red);
    EXPECT_EQ(pixelAtPoint(image, {29, 50}), white);

    // Moving 30 points to the right places the box at 70 to 90 across, so its old spot at 45 turns
    // white.
    scaled->setTransform(ui::AffineTransform::translation(30, 0));
    image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {45, 50}), white);
    EXPECT_EQ(pixelAtPoint(image, {75, 50}), red);
}

TEST_F(RendererTest, OwnContentAndLayersAreDrawn) {
    auto root = box({0, 0, 100, 100}, Color::white());
    auto disc = std::make_shared<Disc>(Rect{0, 0, 40, 40});
    root->addSubview(disc);
    auto layer = std::make_shared<RedLayer>();
    layer->bounds = {0, 0, 20, 10};
    // With the layer centred on its position, the 20 × 10 layer covers 60 to 80 across and 65 to
    // 75 down. That is why 61 and 79 are red and 59 is white.
    layer->position = {70, 70};  // centre (default anchor)
    root->layer().addSublayer(layer);
    auto image = render::renderView(*root);
    EXPECT_EQ(pixelAtPoint(image, {20, 20}), blue);
    EXPECT_EQ(pixelAtPoint(image, {1, 1}), white);  // outside the disc
    EXPECT_EQ(pixelAtPoint(image, {61, 66}), red);
    EXPECT_EQ(pixelAtPoint(image, {79, 74}), red);
    EXPECT_EQ(pixelAtPoint(image, {59, 70}), white);
    layer->opacity = 0;
    EXPECT_EQ(pixelAtPoint(render::renderView(*root), {70, 70}), white);
}

TEST_F(RendererTest, AnimatedAlphaIsInterpolated) {
    auto root = box({0, 0, 40, 40}, std::nullopt);
    auto fading = box({0, 0, 40, 40}, Color::red());
    root->addSubview(fading);
    // The model value takes the final alpha at once. Only rendering shows the interpolated value,
    // and only as the manual clock advances.
    ui::animate(1.0, [&] { fading->setAlpha(0); });
    EXPECT_EQ(fading->alpha(), 0);
    foundation::clock().advance(0.5);
    const Pixel mid = pixelAtPoint(render::renderView(*root), {20, 20});
    EXPECT_GT(mid.a, 20);
    // These wide bounds require only that half-way is neither start nor end, whatever the timing
    // curve.
    EXPECT_LT(mid.a, 235);
    foundation::clock().advance(1);
    // After 1.5 seconds in total, the animation is over and the view draws nothing.
    EXPECT_EQ(pixelAtPoint(render::renderView(*root), {20, 20}), clear);
}

TEST_F(RendererTest, WindowsAreOpaqueAndWrittenAsPNG) {
    auto root = box({0, 0, 30, 30}, std::nullopt);
    root->addSubview(box({0, 0, 10, 10}, Color::white()));
    auto image = render::renderWindow(*root, 1);
    // At scale 1, the window's undrawn area is opaque black, not clear. A pixel outside the
    // picture, such as x = 500, reads as clear.
    EXPECT_EQ(render::pixelAt(image, 20, 20), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(render::pixelAt(image, 5, 5), white);
    EXPECT_EQ(render::pixelAt(image, 500, 5), clear);

    char dir[] = "/tmp/renderer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/window.png";
    ASSERT_TRUE(render::writeWindowPNG(*root, path, 1));
    // Only checks that a non-trivial file was written, not its pixels.
    EXPECT_GT(std::filesystem::file_size(path), 50u);
    std::filesystem::remove_all(dir);
}

// A window's snapshot is drawn and written a band of rows at a time; its
// file holds exactly the pixels of the window drawn whole, whatever crosses
// the bands' edges (pictures, text, turned, translucent and clipped views)
// and at any scale or scroll offset.
TEST_F(RendererTest, WindowSnapshotsHoldTheWholeWindowsPixels) {
    auto screen = box({0, 0, 375, 667}, Color::white());
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    background->setFrame({0, 0, 375, 667});
    background->setContentMode(ui::ContentMode::ScaleAspectFill);
    screen->addSubview(background);
    for (int i = 0; i < 12; ++i) {
        // Rows near every band edge at scales 1 to 3.
        auto label = std::make_shared<ui::Label>(Rect{10 + i * 3.0, 21 + i * 53.3, 340, 30});
        label->setText("Jordan Avery — Strength & Conditioning, Boxing, Yoga");
        // Alternating fonts and growing sizes (14 to 25) vary the text's height, so some glyphs
        // straddle band edges.
        label->setFont(ui::Font::named(i % 2 ? "SourceSansPro-Bold" : "SourceSansPro-Light", 14 + i));
        label->setTextColor(i % 3 ? Color::white() : Color::rgba(0.33, 0.8, 0.59));
        screen->addSubview(label);
    }
    auto photo = std::make_shared<ui::ImageView>(ui::Image::named("trainerPhoto_large"));
    photo->setFrame({40, 90, 121, 121});
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->layer().cornerRadius = 60;
    photo->layer().borderWidth = 1.5;
    photo->layer().borderColor = Color::white(0.79);
    // A rounded, bordered and clipped picture spanning several bands tests that each band applies
    // the same clip.
    photo->setClipsToBounds(true);
    screen->addSubview(photo);
    auto turned = box({200, 150, 100, 100}, Color::rgba(0.1, 0.2, 0.9, 0.6));
    turned->setTransform(ui::AffineTransform::rotation(0.3));
    auto inner = std::make_shared<Disc>(Rect{10, 10, 80, 80});
    inner->setAlpha(0.5);
    turned->addSubview(inner);
    // Texts drawn in every band from one layout: turned, repeated in
    // another size, and a long text whose shown part depends on the clip.
    auto turnedLabel = std::make_shared<ui::Label>(Rect{0, 40, 100, 20});
    turnedLabel->setText("Jordan Avery — Strength & Conditioning, Boxing, Yoga");
    turnedLabel->setFont(ui::Font::named("SourceSansPro-Regular", 11));
    turned->addSubview(turnedLabel);
    screen->addSubview(turned);
    std::string comment;
    while (comment.size() < 3000) comment += "Great session, we worked on form and pacing; see you next week! ";
    auto comments = std::make_shared<ui::Label>(Rect{12, 230, 351, 420});
    comments->setText(comment);
    comments->setFont(ui::Font::named("SourceSansPro-Regular", 13));
    comments->setNumberOfLines(0);
    comments->setTextColor(Color::rgba(0.2, 0.2, 0.2));
    screen->addSubview(comments);
    auto faded = box({20, 400, 335, 90}, Color::rgba(0.9, 0.3, 0.2, 1));
    faded->setAlpha(0.7);
    faded->layer().cornerRadius = 9;
    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("logoWithText"));
    logo->setFrame({100, 5, 130, 100});
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    faded->addSubview(logo);
    screen->addSubview(faded);
    auto sublayer = std::make_shared<RedLayer>();
    sublayer->bounds = {0, 0, 50, 33};
    sublayer->position = {300, 620};
    // A translucent free-standing layer adds group alpha on a layer that is not a view.
    sublayer->opacity = 0.4;
    screen->layer().addSublayer(sublayer);

    char dir[] = "/tmp/renderer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string banded = std::string(dir) + "/banded.png", whole = std::string(dir) + "/whole.png";
    // Reads the native 32-bit word at (x, y) from a decoded surface, as the other file's raw
    // helper does.
    auto rawAt = [](const render::Surface& s, int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(s.get()) + y * cairo_image_surface_get_stride(s.get()) + 4 * x, 4);
        return v;
    };
    struct Case {
        double scale;
        Rect bounds;
    };
    // The cases cover scales 1, 2 and 3 over the full window, a fractional scroll offset and
    // height (133.7 and 300.25), and a window only 20 points high, which is 40 rows at scale 2.
    for (const Case& c : {Case{2, {0, 0, 375, 667}}, Case{1, {0, 0, 375, 667}}, Case{3, {0, 0, 375, 667}},
                          Case{2, {0, 133.7, 375, 300.25}}, Case{2, {0, 0, 375, 20}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", bounds y " << c.bounds.y() << " h " << c.bounds.height());
        // Changing the bounds scrolls the content and sets the window's size, so each case renders
        // a different region.
        screen->setBounds(c.bounds);
        ASSERT_TRUE(render::writeWindowPNG(*screen, banded, c.scale));
        const render::Surface drawn = render::renderWindow(*screen, c.scale);
        ASSERT_TRUE(render::writeSurfacePNG(drawn, whole));
        render::Surface a(cairo_image_surface_create_from_png(banded.c_str()), cairo_surface_destroy);
        render::Surface b(cairo_image_surface_create_from_png(whole.c_str()), cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(a.get()), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b.get()), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(a.get()), cairo_image_surface_get_width(drawn.get()));
        ASSERT_EQ(cairo_image_surface_get_height(a.get()), cairo_image_surface_get_height(drawn.get()));
        ASSERT_EQ(cairo_image_surface_get_height(b.get()), cairo_image_surface_get_height(drawn.get()));
        int differing = 0, firstRow = -1;
        for (int y = 0; y < cairo_image_surface_get_height(a.get()); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(a.get()); ++x)
                if (rawAt(a, x, y) != rawAt(b, x, y) && differing++ == 0) firstRow = y;
        EXPECT_EQ(differing, 0) << "first at row " << firstRow;
    }
    std::filesystem::remove_all(dir);
}

// A sample screen and the bundle's pictures, written for people to look at.
TEST_F(RendererTest, GalleryOfASampleScreen) {
    const Color green = Color::rgba(0.33, 0.8, 0.59), mediumGray = Color::white(0.24);
    auto screen = box({0, 0, 375, 667}, Color::white());
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    background->setFrame({0, 0, 375, 667});
    screen->addSubview(background);
    auto logo = std::make_shared<ui::ImageView>(ui::Image::named("logoWithText"));
    logo->setFrame({122.5, 90, 130, 100});
    screen->addSubview(logo);

    auto title = std::make_shared<ui::Label>(Rect{20, 220, 335, 40});
    title->setText("Personal Training On Demand");
    title->setFont(ui::Font::named("SourceSansPro-Black", 25));
    title->setTextColor(Color::white());
    title->setTextAlignment(ui::TextAlignment::Center);
    screen->addSubview(title);

    auto body = std::make_shared<ui::Label>(Rect{20, 265, 335, 80});
    body->setText("Enter your location and time.\nA trainer will come to you with\ngear.");
    body->setFont(ui::Font::named("SourceSansPro-Light", 17));
    body->setTextColor(Color::white());
    body->setTextAlignment(ui::TextAlignment::Center);
    body->setNumberOfLines(0);
    screen->addSubview(body);

    auto stars = box({112.5, 360, 150, 30}, std::nullopt);
    for (int i = 0; i < 5; ++i) {
        auto star = std::make_shared<ui::ImageView>(ui::Image::named(i < 4 ? "star_gold" : "star_gray"));
        star->setFrame({i * 30.0 + 5, 5, 20, 20});
        stars->addSubview(star);
    }
    screen->addSubview(stars);

    auto card = box({20, 410, 335, 60}, Color::white());
    card->layer().cornerRadius = 6;
    card->layer().borderWidth = 0.5;
    card->layer().borderColor = Color::white(0.79);
    auto photo = std::make_shared<ui::ImageView>(ui::Image::named("trevalyne_trainerPhoto"));
    photo->setFrame({8, 8, 44, 44});
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->layer().cornerRadius = 22;
    photo->setClipsToBounds(true);
    card->addSubview(photo);
    auto name = std::make_shared<ui::Label>(Rect{62, 10, 220, 40});
    name->setText("Jordan Avery — Strength & Conditioning, Boxing, Yoga");
    name->setFont(ui::Font::named("SourceSansPro-Regular", 16));
    name->setTextColor(mediumGray);
    card->addSubview(name);
    auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("right_arrow_gray"));
    arrow->setFrame({295, 20, 20, 20});
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    card->addSubview(arrow);
    screen->addSubview(card);

    auto button = box({20, 587, 335, 50}, green);
    button->layer().cornerRadius = 4;
    auto buttonTitle = std::make_shared<ui::Label>(Rect{0, 0, 335, 50});
    buttonTitle->setText("Get Started");
    buttonTitle->setFont(ui::Font::named("SourceSansPro-Bold", 20));
    buttonTitle->setTextColor(Color::white());
    buttonTitle->setTextAlignment(ui::TextAlignment::Center);
    button->addSubview(buttonTitle);
    screen->addSubview(button);

    // Drawn at the default scale, so the 375-point window is 750 pixels wide.
    auto image = render::renderWindow(*screen);
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 750);
    // The point (25, 600) lies inside the green button, which spans 20 to 355 across and 587 to
    // 637 down. Being opaque and unrounded there, it must match the colour within 2.
    EXPECT_TRUE(render::near(pixelAtPoint(image, {25, 600}), render::toPixel(green), 2));
    // Title text is drawn in white over the dark background.
    bool whiteInk = false;
    // Half-point steps at scale 2 visit every pixel of the title area. The scan stops at the first
    // exactly white pixel.
    for (double x = 20; x < 355 && !whiteInk; x += 0.5)
        for (double y = 225; y < 255 && !whiteInk; y += 0.5) whiteInk = pixelAtPoint(image, {x, y}) == white;
    EXPECT_TRUE(whiteInk);

    // The files are written under the build directory for people to look at. Only the two checks
    // above make this test pass or fail.
    const std::string folder = std::string(TREVALYNE_BUILD_DIR) + "/gallery";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(render::writeSurfacePNG(image, folder + "/sample_screen.png"));

    // Every asset on one sheet.
    const char* names[] = {
        "trevalyne_trainerPhoto", "trainerPhoto_large", "left_arrow_green", "left_arrow_white", "right_arrow_gray",
        "menu_icon", "invite_icon", "exit_icon", "time_icon", "location_icon", "class_icon", "star_gold", "star_gray",
        "check_green", "checkbox_background", "plus_symbol", "places_attribution", "logoWithText",
        "startScreen_Background", "swipe_icon", "message_icon", "home_icon", "park_icon", "gym_icon", "flex_icon",
        "workouts_icon", "secure_icon", "friends_icon",
    };
    // A 700-point square holds 7 columns of 100 points and rows of 120 points. For example, i = 9
    // lands in column 2 and row 1, with the picture at (205, 125) and its caption at y = 217. The
    // 28 names fill 4 rows, ending at 3 × 120 + 97 + 16 = 473.
    auto sheet = box({0, 0, 700, 700}, Color::white(0.85));
    int i = 0;
    for (const char* n : names) {
        auto view = std::make_shared<ui::ImageView>(ui::Image::named(n));
        view->setFrame({(i % 7) * 100.0 + 5, (i / 7) * 120.0 + 5, 90, 90});
        view->setContentMode(ui::ContentMode::ScaleAspectFit);
        sheet->addSubview(view);
        auto caption = std::make_shared<ui::Label>(Rect{(i % 7) * 100.0, (i / 7) * 120.0 + 97, 100, 16});
        caption->setText(n);
        caption->setFont(ui::Font::named("SourceSansPro-Regular", 10));
        caption->setTextAlignment(ui::TextAlignment::Center);
        sheet->addSubview(caption);
        ++i;
    }
    // Written through the banded window writer at the default scale.
    EXPECT_TRUE(render::writeWindowPNG(*sheet, folder + "/assets.png"));
}

}  // namespace
