/*
 * These tests check Label and Button against known sizes, states and colours. They cover label
 * defaults and intrinsic sizing with wrapping, a multi-line label sized by layout rules, and the
 * gallery's cut-text check over a table of cases. They also cover per-state button titles with
 * fallback, the system button's tint, content insets and alignment, and button and image-view
 * images. SetUp brings the main run loop onto the test thread and resets it, sets the clock to a
 * manual fixed time, and resets the shared application. When the named bundle font cannot be
 * loaded, each test in the fixture is skipped instead of failing.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Window.h"
#include "support/CutLabels.h"

using namespace ui;

namespace {

class LabelButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // A manual clock keeps time-dependent behaviour identical from run to run.
        foundation::clock().setManual(1'700'000'000);
        Application::shared().reset();
        if (!Font::named("SourceSansPro-Light", 20)) GTEST_SKIP() << "bundle fonts not installed";
    }
};

TEST_F(LabelButtonTest, LabelDefaults) {
    Label label;
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(label.textColor(), Color::black());
    ASSERT_TRUE(label.font());
    EXPECT_EQ(label.font()->pointSize(), 17);
    EXPECT_FALSE(label.isUserInteractionEnabled());
    label.setText("Hello");
    EXPECT_EQ(label.accessibilityText(), "Hello");
    // A label with no text reports a zero size, unlike an empty ImageView, which reports
    // NoIntrinsicMetric.
    EXPECT_EQ(Label().intrinsicContentSize(), (Size{0, 0}));
}

TEST_F(LabelButtonTest, LabelIntrinsicSizeGrowsWithTextAndWrapsAtAWidth) {
    Label label;
    label.setFont(Font::named("SourceSansPro-Light", 20));
    label.setText("Home");
    const Size small = label.intrinsicContentSize();
    label.setText("Home and more words");
    const Size wide = label.intrinsicContentSize();
    EXPECT_GT(small.width, 0);
    EXPECT_GT(wide.width, small.width);
    EXPECT_EQ(wide.height, small.height);

    const std::string text = "All trainers screened and background checked for quality assurance";
    label.setText(text);
    const Size oneLine = label.intrinsicContentSize();
    label.setNumberOfLines(0);
    const Size wrapped = label.intrinsicContentSizeForWidth(150);
    EXPECT_LE(wrapped.width, 150);
    // The text needs about three lines at width 150, and the minus one leaves a point of slack on
    // each line's height.
    EXPECT_GE(wrapped.height, 3 * (oneLine.height - 1));
    // Line breaks in the text start new lines even without a width.
    label.setText("one\ntwo\rthree");
    // Both \n and \r break, so three lines appear even at width 1000, where nothing would wrap.
    EXPECT_GE(label.intrinsicContentSizeForWidth(1000).height, 3 * (oneLine.height - 1));
    // A one-line label never wraps.
    label.setNumberOfLines(1);
    label.setText(text);
    // With a one-line limit the width is ignored, and the size equals the unconstrained
    // single-line size.
    EXPECT_EQ(label.intrinsicContentSizeForWidth(150), oneLine);
}

TEST_F(LabelButtonTest, MultiLineLabelTakesItsHeightFromItsLaidOutWidth) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto root = std::make_shared<View>();
    window->setRootView(root);
    auto label = std::make_shared<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(Font::named("SourceSansPro-Regular", 14));
    label->setNumberOfLines(0);
    label->setText("Enter your location and time.\nA trainer will come to you with\ngear.");
    // The size from sizeToFit is only a starting point; the later width rule sets the final width.
    label->sizeToFit();
    root->addSubview(label);
    setWidth(*label, 250);
    centerHorizontallyInParent(*label);
    alignToParent(*label, Edge::Top, 120);
    window->layoutIfNeeded();
    // A 250-wide label centred in a 320-wide window starts at (320 - 250) / 2 = 35.
    EXPECT_EQ(label->frame().x(), 35);
    EXPECT_EQ(label->frame().width(), 250);
    // The height is measured at the laid-out width of 250. The text's explicit newlines give three
    // lines, so it exceeds two line heights.
    EXPECT_EQ(label->frame().height(), label->textSize(250).height);
    EXPECT_GT(label->frame().height(), 2 * label->font()->lineHeight());
}

// The gallery's check finds text cut vertically without a sign: a line
// taller than its label, lines past the label's height or its line limit
// dropped without an ellipsis; a label that truncates, or is tall enough,
// passes.
TEST_F(LabelButtonTest, TheCutTextCheckFindsLinesDroppedWithoutASign) {
    const std::string text = "Three short lines of text that wrap at this width";
    struct Case {
        const char* name;
        int lines;
        LineBreakMode mode;
        double height;  // in lines of the font
        bool cut;
    };
    // Each case gives the line limit, the break mode, the label height in lines of the font, and
    // whether the check must report the label.
    const Case cases[] = {
        {"one line in a shorter label", 1, LineBreakMode::TruncateTail, 0.8, true},
        {"one line whole", 1, LineBreakMode::TruncateTail, 1, false},
        {"lines past the height", 0, LineBreakMode::WordWrap, 1.5, true},
        {"lines past the height, the last one truncated", 0, LineBreakMode::TruncateTail, 1.5, false},
        {"lines past the line limit", 2, LineBreakMode::WordWrap, 4, true},
        {"lines past the line limit, the last one truncated", 2, LineBreakMode::TruncateTail, 4, false},
        {"every line within", 0, LineBreakMode::WordWrap, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case means the check sees only that case's label.
        Window window(Rect{0, 0, 320, 480});
        auto label = std::make_shared<Label>();
        label->setFont(Font::named("SourceSansPro-Light", 20));
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        // One-line cases use a short word in a 300-wide frame, so only the height can cut it.
        label->setText(c.lines == 1 ? "Short" : text);
        // The line height is rounded up so that the frame height, floored below, is a whole number
        // of points.
        const double line = std::ceil(label->font()->lineHeight());
        label->setFrame({10, 10, c.lines == 1 ? 300 : 150, std::floor(line * c.height)});
        window.addSubview(label);
        // This is a precondition: at width 150 the long text must wrap past two lines, or the
        // 1.5-line and two-line-limit cases would drop nothing.
        ASSERT_GT(boundingRect(text, *label->font(), 150, 0, LineBreakMode::WordWrap).height, 2 * line);
        // The window holds one label, so the check reports either exactly that label or nothing.
        EXPECT_EQ(testsupport::cutLabels(window).size(), c.cut ? 1u : 0u);
    }
}

TEST_F(LabelButtonTest, ButtonTitlePerStateWithFallback) {
    Button button;
    button.setTitle("Next");
    button.setTitleColor(Color::white());
    button.setTitle("Pressed", ControlState::Highlighted);
    // The highlighted title is set, but the button is not highlighted, so the normal title shows.
    EXPECT_EQ(button.currentTitle(), "Next");
    EXPECT_EQ(button.accessibilityText(), "Next");
    button.setHighlighted(true);
    EXPECT_EQ(button.currentTitle(), "Pressed");
    // The title label's text follows the current state.
    EXPECT_EQ(button.titleLabel()->text(), "Pressed");
    button.setHighlighted(false);
    button.setEnabled(false);
    EXPECT_EQ(button.currentTitle(), "Next");  // no disabled title: the normal one
    // A colour set only for the normal state carries over to the disabled state.
    EXPECT_EQ(button.currentTitleColor(), Color::white());
    // Asking for an unset state's title also returns the normal title.
    EXPECT_EQ(button.titleForState(ControlState::Selected), "Next");
}

TEST_F(LabelButtonTest, SystemButtonTakesTheTint) {
    Button button(ButtonType::System);
    button.setTitle("Done");
    button.setTintColor(Color::rgba(0, 0.5, 0));
    EXPECT_EQ(button.currentTitleColor(), Color::rgba(0, 0.5, 0));
    EXPECT_EQ(button.titleLabel()->textColor(), Color::rgba(0, 0.5, 0));
    Button custom;
    custom.setTitle("Done");
    // A button of the default type with no colour set shows white titles, while a system button
    // takes its tint.
    EXPECT_EQ(custom.currentTitleColor(), Color::white());
}

TEST_F(LabelButtonTest, ButtonIntrinsicSizeAndContentLayout) {
    Button button(Rect{0, 0, 320, 50});
    button.setTitle("Next");
    button.titleLabel()->setFont(Font::named("SourceSansPro-Light", 18));
    const Size title = button.titleLabel()->textSize(0);
    button.setContentEdgeInsets({0, 80, 0, 0});
    // The intrinsic size is the title's text size plus the insets. Only the second inset is
    // nonzero, and it adds 80 to the width; the left-aligned title's x of 80 shows that this inset
    // is the left one.
    EXPECT_EQ(button.intrinsicContentSize(), (Size{title.width + 80, title.height}));
    button.setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button.layoutIfNeeded();
    EXPECT_EQ(button.titleLabel()->frame().x(), 80);
    // The title is centred vertically in the 50-point height, so its midY is 25.
    EXPECT_DOUBLE_EQ(button.titleLabel()->frame().midY(), 25);
    button.setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    button.setContentEdgeInsets({});
    button.layoutIfNeeded();
    // Centred with no insets, the title's midX is 320 / 2 = 160.
    EXPECT_DOUBLE_EQ(button.titleLabel()->frame().midX(), 160);
}

TEST_F(LabelButtonTest, ButtonImageAndTemplateImageView) {
    auto image = Image::named("star_gray");
    if (!image) GTEST_SKIP() << "asset missing";
    Button button;
    button.setImage(image);
    EXPECT_EQ(button.currentImage(), image);
    button.setSelected(true);
    EXPECT_EQ(button.currentImage(), image);  // falls back to normal
    // A button with only an image takes the image's size as its intrinsic size.
    EXPECT_EQ(button.intrinsicContentSize(), image->size());
    // With no title, the accessibility text is empty.
    EXPECT_EQ(button.accessibilityText(), "");

    ImageView view(image->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
    // The template rendering mode alone decides drawsAsTemplate; the same image without it draws
    // plainly.
    EXPECT_TRUE(view.drawsAsTemplate());
    EXPECT_EQ(view.intrinsicContentSize(), image->size());
    ImageView plain(image);
    EXPECT_FALSE(plain.drawsAsTemplate());
    EXPECT_EQ(ImageView().intrinsicContentSize(), (Size{NoIntrinsicMetric, NoIntrinsicMetric}));
}

}  // namespace
