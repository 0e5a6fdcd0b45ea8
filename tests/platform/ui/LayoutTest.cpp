#include <gtest/gtest.h>

#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/View.h"
#include "ui/Window.h"

using namespace ui;

namespace {

// A view with a size of its own; `text` grows in height as it narrows.
class Sized : public View {
public:
    explicit Sized(Size size, double textLength = 0) : size_(size), textLength_(textLength) {
        setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    Size intrinsicContentSize() const override { return size_; }
    Size intrinsicContentSizeForWidth(double width) const override {
        if (textLength_ <= 0 || width <= 0) return size_;
        return {size_.width, std::ceil(textLength_ / width) * 20};
    }

private:
    Size size_;
    double textLength_;
};

std::shared_ptr<View> constrained() {
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

int warnings() {
    int n = 0;
    for (auto& line : foundation::Console::shared().lines())
        if (line.rfind("Unable to simultaneously satisfy constraints", 0) == 0) ++n;
    return n;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        Application::shared().reset();
        foundation::Console::shared().setEcho(false);
        foundation::Console::shared().clear();
    }
    void TearDown() override { foundation::Console::shared().setEcho(true); }
    std::shared_ptr<Window> makeWindow(double w, double h) {
        auto window = std::make_shared<Window>(Rect{0, 0, w, h});
        root = std::make_shared<View>();
        window->setRootView(root);
        return window;
    }
    std::shared_ptr<View> root;
};

TEST_F(LayoutTest, IntrinsicSizesFillWhatTheRulesLeaveOpen) {
    auto window = makeWindow(320, 480);
    auto badge = std::make_shared<Sized>(Size{80, 24});
    root->addSubview(badge);
    centerInParent(*badge, 0, -60);
    auto row = std::make_shared<Sized>(Size{320, 50});
    root->addSubview(row);
    alignToParent(*row, Edge::Top, 20);
    centerHorizontallyInParent(*row);
    // Rules win over the intrinsic size where they fix it.
    auto stretched = std::make_shared<Sized>(Size{10, 10});
    root->addSubview(stretched);
    alignToParent(*stretched, Edge::Left, 20);
    alignToParent(*stretched, Edge::Right, 20);
    placeBelow(*stretched, *row, 5);
    window->layoutIfNeeded();
    EXPECT_EQ(badge->frame(), (Rect{120, 168, 80, 24}));
    EXPECT_EQ(row->frame(), (Rect{0, 20, 320, 50}));
    EXPECT_EQ(stretched->frame(), (Rect{20, 75, 280, 10}));
    EXPECT_EQ(warnings(), 0);
}

TEST_F(LayoutTest, HeightFollowsTheWrappedWidth) {
    auto window = makeWindow(320, 480);
    auto heading = std::make_shared<Sized>(Size{100, 30});
    auto text = std::make_shared<Sized>(Size{600, 20}, 600);  // 600 points of text
    root->addSubview(heading);
    root->addSubview(text);
    setWidth(*heading, 160);
    centerHorizontallyInParent(*heading);
    alignToParent(*heading, Edge::Top, 120);
    setWidth(*text, 250);
    centerHorizontallyInParent(*text);
    placeBelow(*text, *heading, 0);
    window->layoutIfNeeded();
    EXPECT_EQ(heading->frame(), (Rect{80, 120, 160, 30}));
    EXPECT_EQ(text->frame(), (Rect{35, 150, 250, 60}));  // three lines of 20
}

TEST_F(LayoutTest, IdenticalRuleCountsOnce) {
    auto window = makeWindow(320, 480);
    auto v = constrained();
    root->addSubview(v);
    auto first = centerHorizontallyInParent(*v, 5);
    auto again = centerHorizontallyInParent(*v, 5);
    setSize(*v, {40, 40});
    setSize(*v, {40, 40});
    EXPECT_EQ(first, again);
    EXPECT_EQ(root->constraints().size(), 1u);
    EXPECT_EQ(v->constraints().size(), 2u);
    // Re-adding the view and its rules (as panels that open again do).
    v->removeFromSuperview();
    EXPECT_TRUE(root->constraints().empty());
    root->addSubview(v);
    centerHorizontallyInParent(*v, 5);
    alignToParent(*v, Edge::Top);
    window->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (Rect{145, 0, 40, 40}));
    EXPECT_EQ(warnings(), 0);
}

TEST_F(LayoutTest, ConflictingRuleReplacesTheOlderWithOneWarning) {
    auto window = makeWindow(320, 480);
    auto v = constrained();
    root->addSubview(v);
    setWidth(*v, 100);
    setWidth(*v, 120);
    EXPECT_EQ(warnings(), 1);
    ASSERT_EQ(v->constraints().size(), 1u);
    EXPECT_EQ(v->constraints()[0]->constant(), 120);
    setHeight(*v, 10);
    alignToParent(*v, Edge::Top);
    alignToParent(*v, Edge::Left, 10);
    window->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (Rect{10, 0, 120, 10}));
    EXPECT_EQ(warnings(), 1);
}

TEST_F(LayoutTest, OverDeterminedAxisDropsTheOldestRuleOnce) {
    auto window = makeWindow(320, 480);
    auto v = constrained();
    root->addSubview(v);
    alignToParent(*v, Edge::Left, 20);
    alignToParent(*v, Edge::Right, 20);
    setWidth(*v, 100);  // cannot hold with both edges at 320
    setHeight(*v, 10);
    alignToParent(*v, Edge::Top);
    window->layoutIfNeeded();
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(v->frame(), (Rect{200, 0, 100, 10}));
    window->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(warnings(), 1);
}

TEST_F(LayoutTest, FramedViewsAnchorConstrainedOnes) {
    auto window = makeWindow(320, 480);
    auto framed = std::make_shared<View>(Rect{50, 60, 100, 100});
    root->addSubview(framed);
    auto v = constrained();
    root->addSubview(v);
    placeBelow(*v, *framed, 10);
    alignEdge(*v, Edge::Left, *framed);
    matchWidth(*v, *framed, 0.5);
    setHeight(*v, 20);
    window->layoutIfNeeded();
    EXPECT_EQ(framed->frame(), (Rect{50, 60, 100, 100}));
    EXPECT_EQ(v->frame(), (Rect{50, 170, 50, 20}));
    // The left edge ruled twice: the older rule gives way at the next pass.
    placeRightOf(*v, *framed, 0);
    window->layoutIfNeeded();
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(v->frame().x(), 150);
    // A constant changed later applies at the next pass.
    v->constraints()[0]->setConstant(30);  // the height
    window->layoutIfNeeded();
    EXPECT_EQ(v->frame().height(), 30);
}

// A screen-like page: a corner control, a bottom button, pictures placed
// against each other, a panel above the view, rows stacked inside it.
struct Page {
    std::shared_ptr<View> skip, gotIt, message, home, park, gym, panel, label;
    std::vector<std::shared_ptr<View>> rows;
};

Page buildPage(View& root, double w, double h) {
    Page p;
    p.skip = constrained();
    root.addSubview(p.skip);
    setSize(*p.skip, {40, 25});
    alignToParent(*p.skip, Edge::Top, 30);
    alignToParent(*p.skip, Edge::Right, 15);

    p.gotIt = constrained();
    root.addSubview(p.gotIt);
    setSize(*p.gotIt, {w - 30, 50});
    centerHorizontallyInParent(*p.gotIt);
    alignToParent(*p.gotIt, Edge::Bottom, 60);

    p.message = constrained();
    root.addSubview(p.message);
    setSize(*p.message, {193, 220});
    centerHorizontallyInParent(*p.message);
    alignToParent(*p.message, Edge::Bottom, 100);
    p.home = constrained();
    root.addSubview(p.home);
    setSize(*p.home, {68, 68});
    centerHorizontallyInParent(*p.home);
    placeAbove(*p.home, *p.message, 10);
    p.park = constrained();
    root.addSubview(p.park);
    setSize(*p.park, {68, 68});
    placeLeftOf(*p.park, *p.home, 10);
    centerVerticallyOn(*p.park, *p.home, 25);
    p.gym = constrained();
    root.addSubview(p.gym);
    setSize(*p.gym, {68, 68});
    placeRightOf(*p.gym, *p.home, 10);
    centerVerticallyOn(*p.gym, *p.home, 25);

    p.panel = std::make_shared<Sized>(Size{w, h / 2});
    root.addSubview(p.panel);
    centerHorizontallyInParent(*p.panel);
    placeAbove(*p.panel, root, 0);
    const double rowHeight = w < 375 ? 50 : 60;
    View* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        auto row = std::make_shared<Sized>(Size{w, rowHeight});
        p.panel->addSubview(row);
        centerHorizontallyInParent(*row);
        if (previous) placeBelow(*row, *previous);
        else alignToParent(*row, Edge::Top);
        previous = row.get();
        p.rows.push_back(row);
    }
    p.label = constrained();
    p.rows[1]->addSubview(p.label);
    setSize(*p.label, {60, 30});
    centerVerticallyInParent(*p.label);
    alignToParent(*p.label, Edge::Left, 140);
    return p;
}

TEST_F(LayoutTest, ScreenLikePageAtTwoSizes) {
    struct Case { double w, h; };
    for (const Case c : {Case{320, 480}, Case{414, 736}}) {
        auto window = makeWindow(c.w, c.h);
        Page p = buildPage(*root, c.w, c.h);
        window->layoutIfNeeded();
        const double rowHeight = c.w < 375 ? 50 : 60;
        SCOPED_TRACE(c.w);
        EXPECT_EQ(p.skip->frame(), (Rect{c.w - 55, 30, 40, 25}));
        EXPECT_EQ(p.gotIt->frame(), (Rect{15, c.h - 110, c.w - 30, 50}));
        EXPECT_EQ(p.message->frame(), (Rect{(c.w - 193) / 2, c.h - 320, 193, 220}));
        EXPECT_EQ(p.home->frame(), (Rect{(c.w - 68) / 2, c.h - 398, 68, 68}));
        EXPECT_EQ(p.park->frame(), (Rect{(c.w - 68) / 2 - 78, c.h - 373, 68, 68}));
        EXPECT_EQ(p.gym->frame(), (Rect{(c.w - 68) / 2 + 78, c.h - 373, 68, 68}));
        EXPECT_EQ(p.panel->frame(), (Rect{0, -c.h / 2, c.w, c.h / 2}));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.rows[i]->frame(), (Rect{0, i * rowHeight, c.w, rowHeight}));
        EXPECT_EQ(p.label->frame(), (Rect{140, (rowHeight - 30) / 2, 60, 30}));
        EXPECT_EQ(warnings(), 0);
        // Sliding the panel down moves drawing, not the laid-out frame.
        p.panel->setTransform(AffineTransform::translation(0, c.h / 2 + 64));
        window->setNeedsLayout();
        window->layoutIfNeeded();
        EXPECT_EQ(p.panel->frame().y(), -c.h / 2);
        EXPECT_EQ(window->hitTest({10, 64 + rowHeight + 1}), p.rows[1].get());
    }
}

TEST_F(LayoutTest, FillParentAndCommonAncestor) {
    auto window = makeWindow(375, 667);
    auto card = constrained();
    root->addSubview(card);
    fillParent(*card, {10, 20, 30, 40});
    auto a = constrained();
    auto b = constrained();
    card->addSubview(a);
    root->addSubview(b);
    auto rule = placeBelow(*a, *b, 4);
    EXPECT_EQ(rule->owner(), root.get());
    EXPECT_EQ(nearestCommonAncestor(a.get(), b.get()), root.get());
    window->layoutIfNeeded();
    EXPECT_EQ(card->frame(), (Rect{20, 10, 315, 627}));
}

// A row that places its label again on every layout pass.
class Row : public View {
public:
    Row() : label(std::make_shared<Label>()) {}
    void layoutSubviews() override {
        ++passes;
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(Font::named("SourceSansPro-Light", 18));
        label->setTextColor(Color::gray());
        addSubview(label);
        setSize(*label, {frame().width() - 60, 30});
        centerVerticallyInParent(*label);
        alignToParent(*label, Edge::Left, 30);
    }
    std::shared_ptr<Label> label;
    int passes = 0;
};

TEST_F(LayoutTest, RulesReappliedOnEveryPassSettle) {
    auto window = makeWindow(320, 480);
    window->makeKeyAndVisible();
    auto row = std::make_shared<Row>();
    row->setFrame({0, 100, 320, 60});
    root->addSubview(row);
    foundation::RunLoop::main().post([] {});
    foundation::RunLoop::main().runOnce();
    EXPECT_EQ(row->label->frame(), (Rect{30, 15, 260, 30}));
    EXPECT_EQ(row->constraints().size(), 2u);
    EXPECT_EQ(row->label->constraints().size(), 2u);
    const int passes = row->passes;
    EXPECT_LE(passes, 3);
    // Later turns find nothing to do.
    for (int i = 0; i < 3; ++i) {
        foundation::RunLoop::main().post([] {});
        foundation::RunLoop::main().runOnce();
    }
    EXPECT_EQ(row->passes, passes);
    // A new width: the next pass replaces the width rule, with a warning.
    row->setFrame({0, 100, 300, 60});
    foundation::RunLoop::main().post([] {});
    foundation::RunLoop::main().runOnce();
    EXPECT_EQ(row->label->frame(), (Rect{30, 15, 240, 30}));
    EXPECT_EQ(warnings(), 1);
}

// Later passes reuse what the first one worked out from the rules; each
// kind of change must still reach the frames.
TEST_F(LayoutTest, LaterPassesFollowEveryChange) {
    auto window = makeWindow(320, 480);
    auto a = constrained(), b = constrained();
    root->addSubview(a);
    root->addSubview(b);
    setSize(*a, {100, 40});
    alignToParent(*a, Edge::Top, 10);
    alignToParent(*a, Edge::Left, 10);
    setSize(*b, {50, 20});
    placeBelow(*b, *a, 5);
    alignEdge(*b, Edge::Left, *a);
    auto pass = [&] {
        window->setNeedsLayout();
        window->layoutIfNeeded();
    };
    pass();
    EXPECT_EQ(a->frame(), (Rect{10, 10, 100, 40}));
    EXPECT_EQ(b->frame(), (Rect{10, 55, 50, 20}));
    pass();  // nothing changed
    EXPECT_EQ(b->frame(), (Rect{10, 55, 50, 20}));

    b->setFrame({0, 0, 1, 1});  // by hand: the rules put it back
    pass();
    EXPECT_EQ(b->frame(), (Rect{10, 55, 50, 20}));

    auto c = constrained();
    root->addSubview(c);
    setSize(*c, {10, 10});
    placeBelow(*c, *b, 0);
    alignEdge(*c, Edge::Left, *b);
    pass();
    EXPECT_EQ(c->frame(), (Rect{10, 75, 10, 10}));

    a->constraints()[0]->setConstant(60);  // a's width
    pass();
    EXPECT_EQ(a->frame(), (Rect{10, 10, 60, 40}));

    // Moved into another view: placed by its rules there.
    b->removeFromSuperview();
    a->addSubview(c);
    pass();
    EXPECT_EQ(c->frame(), (Rect{10, 75, 10, 10}));  // its rules went with b: it keeps its frame
    alignToParent(*c, Edge::Top, 5);
    alignToParent(*c, Edge::Left, 5);
    pass();
    EXPECT_EQ(c->frame(), (Rect{5, 5, 10, 10}));

    // A view that takes its frame back from the rules keeps it, and hands
    // it back when it stops.
    a->setTranslatesAutoresizingMaskIntoConstraints(true);
    a->setFrame({200, 200, 30, 30});
    pass();
    EXPECT_EQ(a->frame(), (Rect{200, 200, 30, 30}));
    a->setTranslatesAutoresizingMaskIntoConstraints(false);
    pass();
    EXPECT_EQ(a->frame(), (Rect{10, 10, 60, 40}));

    // Gone: the others lay out without it.
    a->removeFromSuperview();
    a.reset();
    auto d = constrained();
    root->addSubview(d);
    setSize(*d, {20, 20});
    centerInParent(*d);
    pass();
    EXPECT_EQ(d->frame(), (Rect{150, 230, 20, 20}));
}

// Rules hold no reference to their views: each side reads as null once its
// view is gone, whichever of the rule, its views and its holder goes first.
TEST_F(LayoutTest, RulesOutliveTheirViewsAndViewsTheirRules) {
    auto window = makeWindow(320, 480);
    auto a = constrained(), b = constrained();
    root->addSubview(a);
    root->addSubview(b);
    auto below = placeBelow(*b, *a, 5);
    auto width = setWidth(*a, 40);
    auto spare = Constraint::make(a.get(), LayoutAttribute::Left, b.get(), LayoutAttribute::Left);  // never added
    EXPECT_EQ(below->owner(), root.get());
    EXPECT_EQ(width->owner(), a.get());

    // A rule dropped by everyone but this test, then gone: the views go on.
    spare.reset();
    auto again = setHeight(*a, 10);
    EXPECT_EQ(again->firstItem(), a.get());

    a->removeFromSuperview();  // takes `below` (it names a) off root
    EXPECT_EQ(below->owner(), nullptr);
    EXPECT_EQ(below->firstItem(), b.get());
    a.reset();
    EXPECT_EQ(below->secondItem(), nullptr);
    EXPECT_EQ(below->firstItem(), b.get());
    EXPECT_EQ(width->firstItem(), nullptr);
    EXPECT_EQ(width->owner(), nullptr);
    width.reset();

    // b still takes rules, and finds its identical ones.
    auto centred = centerHorizontallyInParent(*b, 3);
    EXPECT_EQ(centerHorizontallyInParent(*b, 3), centred);
    setSize(*b, {10, 10});
    alignToParent(*b, Edge::Top, 7);
    window->layoutIfNeeded();
    EXPECT_EQ(b->frame(), (Rect{158, 7, 10, 10}));

    // The holder goes first: its rules are left without an owner, then the
    // view they name goes too.
    root->removeFromSuperview();
    auto view = b.get();
    EXPECT_EQ(centred->firstItem(), view);
    window.reset();
    root.reset();
    b.reset();
    EXPECT_EQ(centred->owner(), nullptr);
    EXPECT_EQ(centred->firstItem(), nullptr);
    EXPECT_EQ(centred->secondItem(), nullptr);
    EXPECT_EQ(below->firstItem(), nullptr);
}

// A rule that names the same view twice (its width as its right edge from
// its left) leaves it cleanly.
TEST_F(LayoutTest, RuleOnOneViewOnBothSides) {
    auto window = makeWindow(320, 480);
    auto v = constrained();
    root->addSubview(v);
    auto span = activate(Constraint::make(v.get(), LayoutAttribute::Right, v.get(), LayoutAttribute::Left, 1, 80));
    EXPECT_EQ(span->owner(), v.get());
    EXPECT_EQ(activate(Constraint::make(v.get(), LayoutAttribute::Right, v.get(), LayoutAttribute::Left, 1, 80)), span);
    setHeight(*v, 40);
    alignToParent(*v, Edge::Top);
    alignToParent(*v, Edge::Left, 5);
    span->deactivate();
    span.reset();
    auto kept = setWidth(*v, 30);
    window->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (Rect{5, 0, 30, 40}));
    root->removeFromSuperview();
    window.reset();
    root.reset();
    v.reset();
    EXPECT_EQ(kept->firstItem(), nullptr);
}

}  // namespace
