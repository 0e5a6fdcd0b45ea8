/*
 * Tests the view tree: subview order and moves, window notices, coordinate conversion, center and
 * bounds geometry, tint inheritance, hit testing, layout passes, destruction order and layers.
 * Every test starts from a main run loop adopted by this thread, a manual clock and a reset
 * application, so no state carries over between tests. Probe, Changer, Mortal and Keeper are View
 * subclasses that record hooks, layout passes or destruction so that the tests can check the order
 * of events.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/Window.h"

using namespace ui;

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        Application::shared().reset();
    }
    void TearDown() override { Application::shared().reset(); }
};

// Records hierarchy notices and layout passes.
class Probe : public View {
public:
    using View::View;
    // While log is null the hooks record nothing; name prefixes each entry.
    std::vector<std::string>* log = nullptr;
    std::string name;
    int tintChanges = 0;
    void didMoveToWindow() override {
        // window() is read at notice time, so the entry tells whether the move put the view into a
        // window or took it out.
        if (log) log->push_back(name + (window() ? ":in" : ":out"));
    }
    void layoutSubviews() override {
        if (log) log->push_back(name + ":layout");
    }
    void tintColorDidChange() override { ++tintChanges; }
};

TEST_F(ViewTest, AddingAPresentSubviewBringsItToFront) {
    auto parent = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->addSubview(c);
    // Adding a view that is already present moves it to the end (frontmost) and keeps the count at
    // 3.
    parent->addSubview(a);
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[0], b);
    EXPECT_EQ(parent->subviews()[1], c);
    EXPECT_EQ(parent->subviews()[2], a);
    EXPECT_EQ(a->superview(), parent.get());

    // Moving to another parent takes it out of the first.
    auto other = std::make_shared<View>();
    other->addSubview(b);
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), other.get());
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
}

TEST_F(ViewTest, WindowLookupAndNotices) {
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto outer = std::make_shared<Probe>();
    auto inner = std::make_shared<Probe>();
    outer->log = inner->log = &log;
    outer->name = "outer";
    inner->name = "inner";
    outer->addSubview(inner);
    EXPECT_TRUE(log.empty());
    window->addSubview(outer);
    EXPECT_EQ(inner->window(), window.get());
    // Notices go to the parent before the child.
    EXPECT_EQ(log, (std::vector<std::string>{"outer:in", "inner:in"}));
    log.clear();
    outer->removeFromSuperview();
    EXPECT_EQ(inner->window(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"outer:out", "inner:out"}));
}

TEST_F(ViewTest, ConvertsPointsThroughFramesAndBoundsOrigins) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto scroller = std::make_shared<View>(Rect{10, 20, 300, 400});
    scroller->setBounds({0, 100, 300, 400});  // scrolled down by 100
    auto child = std::make_shared<View>(Rect{5, 150, 50, 50});
    root->addSubview(scroller);
    scroller->addSubview(child);
    EXPECT_EQ(scroller->frame(), (Rect{10, 20, 300, 400}));
    const Point inRoot = child->convertPoint({1, 2}, root.get());
    // Child (1,2) plus its frame origin (5,150) gives (6,152) in the scroller's bounds; minus the
    // bounds origin (0,100) gives (6,52); plus the scroller frame origin (10,20) gives (16,72).
    EXPECT_EQ(inRoot, (Point{16, 72}));
    EXPECT_EQ(child->convertPointFrom(inRoot, root.get()), (Point{1, 2}));
    // With nullptr the result matches the root-space value, because the root sits at the origin.
    EXPECT_EQ(child->convertPoint({0, 0}, nullptr), (Point{15, 70}));
    // A frame is in its superview's space, so converting the child's bounds to the scroller
    // returns the child's frame.
    EXPECT_EQ(child->convertRect({0, 0, 50, 50}, scroller.get()), (Rect{5, 150, 50, 50}));
}

TEST_F(ViewTest, CenterBoundsAndSizeToFit) {
    auto v = std::make_shared<View>(Rect{10, 10, 100, 50});
    v->setCenter({100, 100});
    // A center of (100,100) with a size of 100x50 puts the origin at (100-50, 100-25).
    EXPECT_EQ(v->frame(), (Rect{50, 75, 100, 50}));
    v->setBounds({0, 0, 40, 40});
    // Setting the bounds keeps the center, so a 40x40 size moves the origin to (80,80).
    EXPECT_EQ(v->center(), (Point{100, 100}));
    EXPECT_EQ(v->frame().size, (Size{40, 40}));
    v->sizeToFit();  // a plain view fits its current size
    EXPECT_EQ(v->frame().size, (Size{40, 40}));
    // A transform leaves the frame alone.
    v->setTransform(AffineTransform::translation(0, 300));
    // A translation of 300 leaves the frame origin at (80,80).
    EXPECT_EQ(v->frame(), (Rect{80, 80, 40, 40}));
}

TEST_F(ViewTest, TintIsInheritedUntilSet) {
    auto root = std::make_shared<Probe>();
    auto mid = std::make_shared<Probe>();
    auto leaf = std::make_shared<Probe>();
    root->addSubview(mid);
    mid->addSubview(leaf);
    const Color green = Color::rgba(0, 1, 0);
    const Color red = Color::rgba(1, 0, 0);
    root->setTintColor(green);
    EXPECT_EQ(leaf->tintColor(), green);
    // The leaf inherits green, and its tintColorDidChange runs once.
    EXPECT_EQ(leaf->tintChanges, 1);
    mid->setTintColor(red);
    // Mid's own red overrides green for the leaf; this change brings the leaf's count to 2.
    EXPECT_EQ(leaf->tintColor(), red);
    EXPECT_EQ(root->tintColor(), green);
    // A view with its own tint does not hear of its ancestors' changes.
    root->setTintColor(Color::black());
    EXPECT_EQ(leaf->tintColor(), red);
    // Mid keeps red, so the leaf's count stays at 2.
    EXPECT_EQ(leaf->tintChanges, 2);
    mid->setTintColor(std::nullopt);
    // Clearing mid's tint with nullopt lets mid and the leaf inherit the root's black again.
    EXPECT_EQ(leaf->tintColor(), Color::black());
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndInertViews) {
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        bool hitsChild;
    };
    // The alpha cases put the cutoff at 0.01 inclusive: 0.009 misses the child and 0.01 hits it.
    const std::vector<Case> cases = {
        {"plain", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.009); }, false},
        {"alpha at 0.01", [](View& v) { v.setAlpha(0.01); }, true},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, false},
        {"moved away by transform", [](View& v) { v.setTransform(AffineTransform::translation(200, 0)); }, false},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
        auto child = std::make_shared<View>(Rect{10, 10, 100, 100});
        root->addSubview(child);
        c.change(*child);
        EXPECT_EQ(root->hitTest({50, 50}) == child.get(), c.hitsChild) << c.name;
        // When the child is skipped, the point still falls on the root, which is returned.
        EXPECT_NE(root->hitTest({50, 50}), nullptr) << c.name;
    }
}

TEST_F(ViewTest, HitTestingPrefersLastSubviewAndFollowsTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto below = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto above = std::make_shared<View>(Rect{50, 50, 100, 100});
    root->addSubview(below);
    root->addSubview(above);
    // At (75,75) both subviews contain the point; the last one added is tried first.
    EXPECT_EQ(root->hitTest({75, 75}), above.get());
    EXPECT_EQ(root->hitTest({25, 25}), below.get());
    // A panel laid out above the top edge and slid down by a transform.
    auto panel = std::make_shared<View>(Rect{0, -240, 320, 240});
    root->addSubview(panel);
    panel->setTransform(AffineTransform::translation(0, 304));
    // The panel spans y -240 to 0, and the 304 translation shows it at y 64 to 304, so y 70 hits
    // it.
    EXPECT_EQ(root->hitTest({10, 70}), panel.get());
    // y 60 lies above the moved panel, so the hit falls through to below (y 0 to 100).
    EXPECT_EQ(root->hitTest({10, 60}), below.get());
    auto button = std::make_shared<Control>(Rect{0, 0, 320, 60});
    panel->addSubview(button);
    // The button covers panel y 0 to 60, which is root y 64 to 124 after the transform, so
    // (10,100) lands on it.
    EXPECT_EQ(root->hitTest({10, 100}), button.get());
    // Outside the root nothing is hit.
    EXPECT_EQ(root->hitTest({-5, 10}), nullptr);
}

TEST_F(ViewTest, LayoutRunsTopDownAndOnlyWhenNeeded) {
    std::vector<std::string> log;
    auto root = std::make_shared<Probe>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<Probe>(Rect{0, 0, 50, 50});
    root->log = child->log = &log;
    root->name = "root";
    child->name = "child";
    root->addSubview(child);
    root->layoutIfNeeded();
    // The parent's layoutSubviews runs before its child's.
    EXPECT_EQ(log, (std::vector<std::string>{"root:layout", "child:layout"}));
    log.clear();
    root->layoutIfNeeded();
    // Nothing is marked as needing layout, so the second pass calls no layoutSubviews.
    EXPECT_TRUE(log.empty());
    child->setFrame({0, 0, 60, 60});  // resized: lays itself out again
    root->layoutIfNeeded();
    // After the child's size changes, the next pass logs both the root and the child again.
    EXPECT_EQ(log, (std::vector<std::string>{"root:layout", "child:layout"}));
}

// A pass walks the tree as each layoutSubviews leaves it: the children a
// view has after its own layoutSubviews, in order; a view taken out before
// its turn is skipped, one taking itself out finishes its turn; a pass
// started from inside another runs whole.
class Changer : public Probe {
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        Probe::layoutSubviews();
        // The callback runs after Probe has logged, so the log shows this view's turn before any
        // changes the callback makes.
        if (onLayout) onLayout();
    }
};

TEST_F(ViewTest, PassesFollowTheTreeAsLayoutChangesIt) {
    std::vector<std::string> log;
    auto make = [&](const std::string& name) {
        auto v = std::make_shared<Changer>();
        v->log = &log;
        v->name = name;
        return v;
    };
    auto root = make("root"), a = make("a"), a1 = make("a1"), b = make("b"), b1 = make("b1"), b2 = make("b2"),
         c = make("c");
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    b->addSubview(b1);
    b->addSubview(b2);
    root->addSubview(c);
    auto other = make("other"), o1 = make("o1");
    other->addSubview(o1);
    auto added = make("added");
    // b1 is watched weakly; after b1.reset() only b holds it, so removing itself destroys it.
    foundation::Weak<View> gone(b1.get());
    bool changed = false;
    a->onLayout = [&, later = c.get(), self = a.get()] {
        // exchange lets the callback act only on its first call; in the second round a logs
        // without changing anything.
        if (std::exchange(changed, true)) return;
        later->removeFromSuperview();
        self->addSubview(added);
        other->layoutIfNeeded();
    };
    b1->onLayout = [self = b1.get()] { self->removeFromSuperview(); };  // it goes after its turn
    // Dropping these references leaves the tree as the only owner of c and b1.
    c.reset();
    b1.reset();
    // Trace: a removes c, adds added, and runs other's whole pass inside its turn; then a1 and
    // added follow as a's children; b1 removes itself after logging; c is skipped. root, a and b
    // then run again because their subviews changed.
    root->layoutIfNeeded();
    // A second round for the views the first one changed.
    EXPECT_EQ(log, (std::vector<std::string>{"root:layout", "a:layout", "other:layout", "o1:layout", "a1:layout",
                                             "added:layout", "b:layout", "b1:layout", "b2:layout", "root:layout",
                                             "a:layout", "b:layout"}));
    EXPECT_EQ(gone.get(), nullptr);
    // Only b2 is left under b.
    EXPECT_EQ(b->subviews().size(), 1u);
}

TEST_F(ViewTest, WindowLaysOutAtTheEndOfARunLoopTurn) {
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::shared().keyWindow(), window.get());
    auto probe = std::make_shared<Probe>(Rect{0, 0, 10, 10});
    probe->log = &log;
    probe->name = "p";
    // The post only queues the call; runOnce adds the probe, and the window's layout runs at the
    // end of that same turn.
    foundation::RunLoop::main().post([&] { window->addSubview(probe); });
    EXPECT_TRUE(log.empty());
    foundation::RunLoop::main().runOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"p:in", "p:layout"}));
}

TEST_F(ViewTest, RootViewFillsTheWindowAndApplicationRecordsURLs) {
    auto window = std::make_shared<Window>(Rect{0, 0, 414, 736});
    auto root = std::make_shared<View>();
    window->setRootView(root);
    EXPECT_EQ(root->frame(), (Rect{0, 0, 414, 736}));
    EXPECT_EQ(root->window(), window.get());
    EXPECT_TRUE(Application::shared().openURL("https://example.com/app"));
    EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"https://example.com/app"}));
    // reset clears the record of opened URLs.
    Application::shared().reset();
    EXPECT_TRUE(Application::shared().openedURLs().empty());
}

// Records the order views are destroyed in.
class Mortal : public View {
public:
    Mortal(std::vector<int>* log, int id) : log_(log), id_(id) {}
    ~Mortal() override {
        if (log_) log_->push_back(id_);
    }

private:
    std::vector<int>* log_;
    int id_;
};

TEST_F(ViewTest, TreesGoTopDownChildrenInOrder) {
    std::vector<int> gone;
    auto top = std::make_shared<Mortal>(&gone, 0);
    auto one = std::make_shared<Mortal>(&gone, 1);
    auto two = std::make_shared<Mortal>(&gone, 2);
    top->addSubview(one);
    top->addSubview(two);
    one->addSubview(std::make_shared<Mortal>(&gone, 11));
    one->addSubview(std::make_shared<Mortal>(&gone, 12));
    two->addSubview(std::make_shared<Mortal>(&gone, 21));
    auto kept = std::make_shared<Mortal>(&gone, 13);
    one->addSubview(kept);  // still held here: outlives the tree
    foundation::Weak<View> weakOne(one.get());
    one.reset();
    two.reset();
    top.reset();
    // Each parent is destroyed before its children, and siblings go in subview order; 13 is still
    // held by kept, so it is detached instead of destroyed.
    EXPECT_EQ(gone, (std::vector<int>{0, 1, 11, 12, 2, 21}));
    EXPECT_EQ(weakOne.get(), nullptr);
    EXPECT_EQ(kept->superview(), nullptr);
    EXPECT_EQ(kept->window(), nullptr);
}

// A tree far deeper than any screen is laid out and goes without one call
// per level on the stack.
TEST_F(ViewTest, DeepTreesGoWithoutDeepRecursion) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    View* parent = window.get();
    View* last = nullptr;
    // After each iteration a view is held only by its parent, so the window owns the whole
    // 100000-level chain.
    for (int i = 0; i < 100000; ++i) {
        auto v = std::make_shared<View>();
        parent->addSubview(v);
        parent = last = v.get();
    }
    foundation::Weak<View> deepest(last);
    EXPECT_EQ(last->window(), window.get());
    EXPECT_TRUE(last->needsLayout());
    window->layoutIfNeeded();
    EXPECT_FALSE(last->needsLayout());
    // Releasing the window frees every level, including the deepest.
    window.reset();
    EXPECT_EQ(deepest.get(), nullptr);
}

// Views going with their window read no window from the moment it goes;
// those that outlive it (held before, or taken while it goes) are out of it,
// with everything below them, and a later window is theirs.
class Keeper : public View {
public:
    std::function<void(Keeper&)> onGone;
    ~Keeper() override {
        // The callback runs inside the destructor, so it sees what the going view and its tree
        // report while the teardown is underway.
        if (onGone) onGone(*this);
    }
};

TEST_F(ViewTest, ViewsGoingWithTheirWindowReadNoWindow) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto a = std::make_shared<Keeper>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    auto r = std::make_shared<Keeper>();
    auto x = std::make_shared<View>();
    auto y = std::make_shared<View>();
    auto s = std::make_shared<View>();
    auto z = std::make_shared<View>();
    auto held = std::make_shared<View>();
    auto below = std::make_shared<View>();
    window->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    c->addSubview(held);
    held->addSubview(below);
    window->addSubview(r);
    r->addSubview(x);
    x->addSubview(y);
    window->addSubview(s);
    s->addSubview(z);
    EXPECT_EQ(below->window(), window.get());

    // What the first view to go sees of its own tree and of the next one.
    std::vector<Window*> seen;
    View *deep = c.get(), *next = r.get(), *nextBelow = z.get();
    a->onGone = [&seen, deep, next, nextBelow](Keeper& self) {
        // All five reads must give nullptr: a itself, its subview b, c deeper down, the sibling r
        // and z under s.
        seen = {self.window(), self.subviews()[0]->window(), deep->window(), next->window(), nextBelow->window()};
    };
    // Takes its own subview and a later sibling (already let go of by the
    // window) as it goes.
    ViewPtr tookOwn, tookLater;
    View* later = s.get();
    View* laterBelow = z.get();
    r->onGone = [&](Keeper& self) {
        tookOwn = self.subviews()[0];
        // sharedSelf gives a new strong reference to s, keeping it and z alive after the window
        // has let go of s.
        tookLater = later->sharedSelf();
    };
    View* own = x.get();
    View* ownBelow = y.get();
    // Drops the test's references, so the window tree is the only owner of these views; held stays
    // with the test.
    a.reset(), b.reset(), c.reset(), r.reset(), x.reset(), y.reset(), s.reset(), z.reset();
    // below is still owned by held, its superview.
    below.reset();
    window.reset();

    EXPECT_EQ(seen, (std::vector<Window*>(5, nullptr)));
    ASSERT_EQ(tookOwn.get(), own);
    ASSERT_EQ(tookLater.get(), later);
    // Every view that outlives the window reports no window, down to the lowest one.
    for (View* v : {held.get(), held->subviews()[0].get(), own, ownBelow, later, laterBelow})
        EXPECT_EQ(v->window(), nullptr);
    EXPECT_EQ(held->superview(), nullptr);
    EXPECT_EQ(own->superview(), nullptr);
    EXPECT_EQ(later->superview(), nullptr);
    // s is detached from the window but keeps z as its subview.
    EXPECT_EQ(laterBelow->superview(), later);

    // Into a new window (perhaps where the old one was), whole.
    auto another = std::make_shared<Window>(Rect{0, 0, 320, 480});
    another->addSubview(tookLater);
    another->addSubview(held);
    EXPECT_EQ(laterBelow->window(), another.get());
    EXPECT_EQ(held->subviews()[0]->window(), another.get());
    // x was not added to the new window, so y under it stays out of any window.
    EXPECT_EQ(ownBelow->window(), nullptr);
}

// A view's layer is made when first asked for, and knows its view.
TEST_F(ViewTest, LayerComesWhenAskedFor) {
    auto v = std::make_shared<View>();
    // clipsToBounds starts false.
    EXPECT_FALSE(v->clipsToBounds());
    v->setClipsToBounds(false);
    auto layer = v->layerPtr();
    EXPECT_EQ(&v->layer(), layer.get());
    EXPECT_EQ(layer->owningView(), v.get());
    v->setClipsToBounds(true);
    // Setting clipsToBounds sets masksToBounds on the layer.
    EXPECT_TRUE(layer->masksToBounds);
    v.reset();
    // The layer outlives the view through layerPtr, and its owningView then reads null.
    EXPECT_EQ(layer->owningView(), nullptr);
}

}  // namespace
