#include "ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <typeinfo>

#include "ui/Animation.h"
#include "ui/Constraint.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"
#include "foundation/RunLoop.h"

namespace ui {

bool View::drawsContent() const { return typeid(*this) != typeid(View); }

namespace detail {
// Bumped whenever something may change a layout; windows skip their pass
// when nothing moved since the last one.
std::uint64_t& layoutGeneration() {
    static std::uint64_t generation = 1;
    return generation;
}
std::uint64_t& frameEpoch() {
    static std::uint64_t epoch = 1;
    return epoch;
}
std::uint64_t& layoutStructure() {
    static std::uint64_t structure = 1;
    return structure;
}
}  // namespace detail

namespace {
void bump() { ++detail::layoutGeneration(); }
void restructure() {
    ++detail::layoutStructure();
    bump();
}

// Room made at once in a view's first list of subviews or rules. Eight
// pointers (128 bytes), not fewer: with the C library's heap, smaller
// blocks are kept apart on quick lists when freed, and a large tree torn
// down would leave one between every two views, so that its memory could not
// merge back and the next tree's blocks would be found piece by piece.
constexpr std::size_t kFirstRoom = 8;

bool involves(const Constraint& c, const View* root) {
    View* a = c.firstItem();
    View* b = c.secondItem();
    return (a && (a == root || a->isDescendantOf(root))) || (b && (b == root || b->isDescendantOf(root)));
}
}  // namespace

View::View() = default;

View::View(const Rect& frame) : View() { frame_ = frame; }

void View::makeLayer() const {
    layer_ = std::make_shared<Layer>();
    layer_->view_ = const_cast<View*>(this);
}

namespace {
// Subviews whose superview went, released one at a time from a loop rather
// than each from inside its parent's destructor: a deep tree would otherwise
// recurse as deep as itself. Still top-down, children in order.
struct Teardown {
    std::vector<ViewPtr> pending;
    bool draining = false;
};
Teardown& teardown() {
    thread_local Teardown state;
    return state;
}

// The window whose views are going with it: they read no window from the
// start of its teardown (see window()), so their window need not be cleared
// one by one in a walk over the whole tree before they go. A view that
// outlives it (held elsewhere) is cleared, with its subtree, as it is let go.
std::atomic<const Window*> goneWindow{nullptr};
}  // namespace

View::~View() {
    restructure();
    // A window: its views name it, it names none (no other view has views
    // naming a window it is not in). Only from the outermost teardown, which
    // lets go of the whole tree before it returns.
    bool claimed = false;
    if (!window_ && !subviews_.empty() && subviews_.front()->window_ && !teardown().draining) {
        const Window* none = nullptr;
        claimed = goneWindow.compare_exchange_strong(none, subviews_.front()->window_, std::memory_order_relaxed);
    }
    const Window* going = goneWindow.load(std::memory_order_relaxed);
    const std::size_t subs = subviews_.size();
    for (std::size_t k = 0; k < subs; ++k) {
        // Four steps ahead: a turn here costs little next to a load.
        if (k + 4 * detail::kAhead < subs) detail::prefetchOwned(subviews_[k + 4 * detail::kAhead].get(), 80);
        View* sub = subviews_[k].get();
        sub->superview_ = nullptr;
        // Going with its window (no one else holds it): nothing to clear.
        if (going && sub->window_ == going && subviews_[k].use_count() == 1) continue;
        sub->cacheWindow(nullptr);
    }
    if (looks_)
        for (auto& g : looks_->gestures) g->view_ = nullptr;
    forgetAnimations(*this);
    if (layer_) layer_->view_ = nullptr;
    // The rules held here go before the subviews (while the views they name
    // still list them), in order, each let go of as it is left.
    const std::size_t held = constraints_.size();
    for (std::size_t k = 0; k < held; ++k) {
        // Rules two steps ahead, then the view each names first one step ahead.
        if (k + 2 * detail::kAhead < held) detail::prefetchOwned(constraints_[k + 2 * detail::kAhead].get());
        if (k + detail::kAhead < held)
            if (const View* named = constraints_[k + detail::kAhead]->first_) detail::prefetch(&named->namedFirst_);
        constraints_[k]->owner_ = nullptr;
        constraints_[k].reset();
    }
    constraints_.clear();
    releaseSubviews();
    forgetNamingConstraints();
    if (claimed) goneWindow.store(nullptr, std::memory_order_relaxed);
}

void View::forgetNamingConstraints() {
    // Only the item pointers: a rule whose item is gone never follows its
    // links for that item again.
    for (Constraint* c = namedFirst_; c; c = c->next_[Constraint::First]) c->first_ = nullptr;
    for (Constraint* c = namedSecond_; c; c = c->next_[Constraint::Second]) c->second_ = nullptr;
    namedFirst_ = namedSecond_ = nullptr;
}

void View::releaseSubviews() {
    if (subviews_.empty()) return;
    Teardown& teardown = ui::teardown();
    auto& pending = teardown.pending;
    pending.insert(pending.end(), std::make_move_iterator(subviews_.rbegin()),
                   std::make_move_iterator(subviews_.rend()));
    subviews_.clear();
    firstSubviewHint_ = nullptr;
    if (teardown.draining) return;  // the loop below, further up, takes them
    teardown.draining = true;
    while (!pending.empty()) {
        if (pending.size() > detail::kAhead) {
            const View* next = pending[pending.size() - 1 - detail::kAhead].get();
            detail::prefetchOwned(next);
            detail::prefetch(&next->layer_);
            detail::prefetch(&next->looks_);
            // Its first own rule, from the view asked for on an earlier turn.
            if (pending.size() > detail::kAhead / 2) {
                const View* nearer = pending[pending.size() - 1 - detail::kAhead / 2].get();
                if (!nearer->constraints_.empty()) detail::prefetchOwned(nearer->constraints_[0].get());
            }
        }
        ViewPtr last = std::move(pending.back());
        pending.pop_back();
        last->prefetchFirstSubview();
        // Held elsewhere too: it stays, out of the window.
        if (last.use_count() > 1) last->cacheWindow(nullptr);
        last.reset();  // may add its own subviews to the list
    }
    teardown.draining = false;
}

// Hierarchy -----------------------------------------------------------------

void View::addSubview(const ViewPtr& view) {
    if (!view || view.get() == this) return;
    if (view->superview_ == this) {
        bringSubviewToFront(view.get());
        return;
    }
    attach(view, subviews_.size());
}

void View::insertSubview(const ViewPtr& view, std::size_t index) {
    if (!view || view.get() == this) return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        noteSubviews();
        restructure();
        return;
    }
    attach(view, index);
}

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == sibling; });
    if (it == subviews_.end()) return addSubview(view);
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin());
    if (view && view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubview(view, index);
}

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == sibling; });
    if (it == subviews_.end()) return addSubview(view);
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin()) + 1;
    if (view && view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubview(view, index);
}

void View::attach(const ViewPtr& view, std::size_t index) {
    ViewPtr keep = view;
    // Would make a cycle (a view without subviews can only be this one).
    if (view.get() == this || (!view->subviews_.empty() && isDescendantOf(view.get()))) return;
    if (view->superview_) view->removeFromSuperview();
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) {
        std::function<void(View&)> will = [&](View& v) {
            v.willMoveToWindow(newWindow);
            for (auto& s : v.subviews_) will(*s);
        };
        will(*view);
    }
    index = std::min(index, subviews_.size());
    if (subviews_.empty()) subviews_.reserve(kFirstRoom);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    noteSubviews();
    view->superview_ = this;
    if (index == 0) view->noteDeepHint();
    restructure();
    view->cacheWindow(newWindow);
    view->didMoveToSuperview();
    view->notifyWindowChange(oldWindow, newWindow);
    didAddSubview(view.get());
    view->markNeedsLayout();
    setNeedsLayout();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    ViewPtr keep = shared_from_this();
    Window* oldWindow = window();
    // Rules that tie this subtree to the rest go with it.
    for (View* a = parent; a; a = a->superview_) {
        auto& list = a->constraints_;
        for (auto it = list.begin(); it != list.end();) {
            if (involves(**it, this)) {
                (*it)->owner_ = nullptr;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (oldWindow) {
        if (auto* fr = dynamic_cast<View*>(oldWindow->firstResponder())) {
            if (fr == this || fr->isDescendantOf(this)) {
                fr->resignFirstResponder();
                if (oldWindow->firstResponder() == fr) oldWindow->setFirstResponder(nullptr);
            }
        }
        std::function<void(View&)> will = [&](View& v) {
            v.willMoveToWindow(nullptr);
            for (auto& s : v.subviews_) will(*s);
        };
        will(*this);
    }
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const ViewPtr& v) { return v.get() == this; }),
               list.end());
    parent->noteSubviews();
    superview_ = nullptr;
    restructure();
    cacheWindow(nullptr);
    didMoveToSuperview();
    notifyWindowChange(oldWindow, nullptr);
    parent->setNeedsLayout();
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    if (oldWindow == newWindow) return;
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWindowChange(oldWindow, newWindow);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    noteSubviews();
    restructure();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    noteSubviews();
    restructure();
}

bool View::isDescendantOf(const View* ancestor) const {
    if (!ancestor) return false;
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

Window* View::window() const {
    // A window whose views go with it leaves them pointing at it until
    // they go (see ~View); they read no window meanwhile.
    if (window_ && window_ == goneWindow.load(std::memory_order_relaxed)) return nullptr;
    return window_;
}

void View::cacheWindow(Window* window) {
    // A subtree shares one window: where the cache already holds it, so
    // does everything below. Without recursing (a tree may be deep).
    if (window_ == window) return;
    thread_local std::vector<View*> pending;
    const std::size_t base = pending.size();
    pending.push_back(this);
    while (pending.size() > base) {
        View* v = pending.back();
        pending.pop_back();
        v->prefetchFirstSubview();
        if (v->window_ == window) continue;
        v->window_ = window;
        for (auto& s : v->subviews_) pending.push_back(s.get());
    }
}

// Geometry ------------------------------------------------------------------

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    if (isRecordingAnimations()) recordFrameChange(*this, frame_, frame);
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    ++detail::frameEpoch();
    if (resized) setNeedsLayout();
    if (superview_) superview_->markNeedsLayout();
    bump();
}

void View::setBounds(const Rect& b) {
    boundsOrigin_ = b.origin;
    const Point c = center();
    setFrame({c.x - b.width() / 2, c.y - b.height() / 2, b.width(), b.height()});
    bump();
}

void View::setCenter(Point c) { setFrame({c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()}); }

void View::setTransform(const AffineTransform& t) {
    if (t == transform()) return;
    if (isRecordingAnimations()) recordTransformChange(*this, transform(), t);
    looks().transform = t;
}

namespace {

// A point in `v`'s bounds coordinates to its superview's, through its
// transform about its centre (as drawing and hit testing place it).
Point toSuperview(const View& v, Point p, const Rect& frame, Point boundsOrigin, const AffineTransform& t) {
    (void)v;
    if (t.isIdentity()) return {frame.x() + p.x - boundsOrigin.x, frame.y() + p.y - boundsOrigin.y};
    const Point d{p.x - boundsOrigin.x - frame.width() / 2, p.y - boundsOrigin.y - frame.height() / 2};
    const Point m = t.isIdentity() ? d : Point{t.a * d.x + t.c * d.y + t.tx, t.b * d.x + t.d * d.y + t.ty};
    return {frame.midX() + m.x, frame.midY() + m.y};
}

// The inverse of toSuperview; a transform that cannot be undone leaves the
// point where the untransformed view would put it.
Point fromSuperview(Point p, const Rect& frame, Point boundsOrigin, const AffineTransform& t) {
    if (t.isIdentity()) return {p.x - frame.x() + boundsOrigin.x, p.y - frame.y() + boundsOrigin.y};
    Point d{p.x - frame.midX(), p.y - frame.midY()};
    if (!t.isIdentity()) {
        const double det = t.a * t.d - t.b * t.c;
        if (std::fabs(det) >= 1e-12) {
            const double x = d.x - t.tx, y = d.y - t.ty;
            d = {(t.d * x - t.c * y) / det, (-t.b * x + t.a * y) / det};
        }
    }
    return {boundsOrigin.x + frame.width() / 2 + d.x, boundsOrigin.y + frame.height() / 2 + d.y};
}

}  // namespace

Point View::convertPoint(Point p, const View* to) const {
    // Up to the top of the hierarchy ...
    const View* v = this;
    while (v->superview_) {
        p = toSuperview(*v, p, v->frame_, v->boundsOrigin_, v->transform());
        v = v->superview_;
    }
    if (!to) return p;
    // ... and down to `to`.
    return to->convertPointFrom(p, nullptr);
}

Point View::convertPointFrom(Point p, const View* from) const {
    if (from) p = from->convertPoint(p, nullptr);
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        p = fromSuperview(p, v->frame_, v->boundsOrigin_, v->transform());
    }
    return p;
}

Rect View::convertRect(const Rect& r, const View* to) const {
    bool moved = false;
    for (const View* v = this; v && !moved; v = v->superview_) moved = !v->transform().isIdentity();
    for (const View* v = to; v && !moved; v = v->superview_) moved = !v->transform().isIdentity();
    if (!moved) return {convertPoint(r.origin, to), r.size};
    // The box around the converted corners (a translation keeps the size).
    const Point corners[] = {convertPoint(r.origin, to), convertPoint({r.maxX(), r.y()}, to),
                             convertPoint({r.x(), r.maxY()}, to), convertPoint({r.maxX(), r.maxY()}, to)};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Appearance ----------------------------------------------------------------

void View::setBackgroundColor(std::optional<Color> color) {
    if (isRecordingAnimations()) recordBackgroundColorChange(*this, backgroundColor(), color);
    if (color || looks_) looks().backgroundColor = color;
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    if (isRecordingAnimations()) recordAlphaChange(*this, alpha_, alpha);
    alpha_ = alpha;
}

void View::setHidden(bool hidden) { hidden_ = hidden; }

View::Looks& View::looks() {
    if (!looks_) looks_ = std::make_unique<Looks>();
    return *looks_;
}

const std::optional<Color>& View::ownTint() const {
    static const std::optional<Color> none;
    return looks_ ? looks_->tintColor : none;
}

const std::vector<std::shared_ptr<GestureRecognizer>>& View::gestureRecognizers() const {
    static const std::vector<std::shared_ptr<GestureRecognizer>> none;
    return looks_ ? looks_->gestures : none;
}

Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (const auto& own = v->ownTint()) return *own;
    return Color::rgba(0, 122 / 255.0, 1, 1);
}

void View::setTintColor(std::optional<Color> color) {
    if (color || looks_) looks().tintColor = color;
    std::function<void(View&, bool)> notify = [&](View& v, bool self) {
        if (!self && v.ownTint()) return;  // keeps its own
        v.tintColorDidChange();
        for (auto& s : v.subviews_) notify(*s, false);
    };
    notify(*this, true);
}

// Sizing and layout ---------------------------------------------------------

void View::invalidateIntrinsicContentSize() {
    markNeedsLayout();
    if (superview_) superview_->setNeedsLayout();
    bump();
}

Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() {
    const Size s = sizeThatFits(frame_.size);
    setFrame({frame_.origin, s});
}

void View::layoutSubviews() {}

void View::setNeedsLayout() {
    markNeedsLayout();
    bump();
}

void View::markNeedsLayout() {
    needsLayout_ = true;
    // Ancestors already marked have theirs marked too.
    for (View* a = superview_; a && !a->descendantNeedsLayout_; a = a->superview_) a->descendantNeedsLayout_ = true;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    if (on == translatesAutoresizing_) return;
    translatesAutoresizing_ = on;
    restructure();
    setNeedsLayout();
}

void View::layoutIfNeeded() {
    View* root = this;
    while (root->superview_) root = root->superview_;
    ViewPtr keep = root->weak_from_this().lock();
    // layoutSubviews may add views and rules; a few rounds settle it. A
    // round after which nothing moved needs no second solve.
    std::uint64_t solvedAt = 0;
    for (int round = 0; round < 8; ++round) {
        if (round == 0 || detail::layoutGeneration() != solvedAt) {
            root->solveConstraints();
            solvedAt = detail::layoutGeneration();
        }
        bool any = false;
        thread_local std::vector<ViewPtr> held;
        root->layoutPass(held, any);
        if (!any) break;
    }
}

void View::noteDeepHint() {
    // Up the chain of first subviews this view ends, to the view kDeepAhead
    // levels above it (the ancestors were just walked, so this is cheap).
    View* v = this;
    for (std::size_t level = 0; level < detail::kDeepAhead; ++level) {
        View* up = v->superview_;
        if (!up || up->firstSubviewHint_ != v) return;
        v = up;
    }
    v->deepHint_ = this;
    v->deepList_ = superview_->subviews_.data();
}

void View::prefetchFirstSubview() const {
    // Down a deep tree each view is a pointer away from the last: its
    // memory is asked for while this one's list of subviews is read, and
    // that of the view kDeepAhead levels down.
    if (const View* first = firstSubviewHint_) detail::prefetchOwned(first, 160);
    if (const View* deep = deepHint_) {
        detail::prefetchOwned(deep, 160);
        detail::prefetch(deepList_);
    }
}

void View::layoutPass(std::vector<ViewPtr>& held, bool& any) {
    // Top-down, without recursing: a deep tree would use a stack as deep as
    // itself. A level is a view whose children are being walked, and where
    // they sit in `held` (a pass started from a layoutSubviews stacks its
    // levels above and pops back).
    struct Level {
        View* view;
        std::size_t from, next;
    };
    thread_local std::vector<Level> levels;
    const std::size_t base = levels.size();
    // Lays the view out when it needs it; opens a level when a view below
    // it needs a pass.
    auto visit = [&](View* v) {
        v->prefetchFirstSubview();
        if (v->needsLayout_) {
            v->needsLayout_ = false;
            v->layoutSubviews();
            any = true;
        }
        // Read after layoutSubviews, which often resizes subviews.
        if (!v->descendantNeedsLayout_) return;
        v->descendantNeedsLayout_ = false;
        // The child list as it stands now, kept alive in the shared buffer.
        const std::size_t from = held.size();
        held.insert(held.end(), v->subviews_.begin(), v->subviews_.end());
        levels.push_back({v, from, from});
    };
    visit(this);
    while (levels.size() > base) {
        // The top level's children end where the buffer ends.
        Level& level = levels.back();
        const std::size_t k = level.next;
        const std::size_t to = held.size();
        if (k == to) {
            held.resize(level.from);
            levels.pop_back();
            continue;
        }
        ++level.next;
        // What a visit reads (class, links, flags), four steps ahead.
        if (k + 4 * detail::kAhead < to) detail::prefetchOwned(held[k + 4 * detail::kAhead].get(), 136);
        View* s = held[k].get();
        if (s->superview_ == level.view && (s->needsLayout_ || s->descendantNeedsLayout_)) visit(s);
    }
}

void View::layoutTree() { layoutIfNeeded(); }

// Gestures and hit testing ----------------------------------------------------

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    if (!pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        // Into the subview's bounds coordinates, undoing its transform about
        // its centre.
        const Point c = s->center();
        Point d{p.x - c.x, p.y - c.y};
        const AffineTransform t = s->transform();
        if (!t.isIdentity()) {
            const double det = t.a * t.d - t.b * t.c;
            if (std::fabs(det) < 1e-12) continue;
            const double x = d.x - t.tx, y = d.y - t.ty;
            d = {(t.d * x - t.c * y) / det, (-t.b * x + t.a * y) / det};
        }
        const Point q{s->boundsOrigin_.x + s->frame_.width() / 2 + d.x, s->boundsOrigin_.y + s->frame_.height() / 2 + d.y};
        if (View* hit = s->hitTest(q)) return hit;
    }
    return this;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    auto& gestures = looks().gestures;
    if (std::find(gestures.begin(), gestures.end(), recognizer) != gestures.end()) return;
    if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    gestures.push_back(recognizer);
    recognizer->view_ = this;
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    if (!looks_) return;
    auto& gestures = looks_->gestures;
    auto it = std::find_if(gestures.begin(), gestures.end(), [&](const auto& g) { return g.get() == recognizer; });
    if (it == gestures.end()) return;
    (*it)->view_ = nullptr;
    gestures.erase(it);
}

}  // namespace ui

// Constraints -------------------------------------------------------------------

namespace ui {

namespace {
std::uint64_t nextSequence() {
    static std::uint64_t sequence = 0;
    return ++sequence;
}
}  // namespace

void View::addConstraint(const std::shared_ptr<Constraint>& constraint) {
    if (!constraint || !constraint->firstItem()) return;
    if (constraint->owner() == this) return;
    if (constraint->owner()) constraint->deactivate();
    View* first = constraint->firstItem();
    if (activeIdenticalConstraint(*constraint)) return;  // counts once
    std::vector<std::shared_ptr<Constraint>> rivals;
    for (Constraint* c = first->namedFirst_; c; c = c->next_[Constraint::First])
        if (c != constraint.get() && c->isActive() && c->sameTarget(*constraint)) rivals.push_back(c->shared_from_this());
    for (auto& c : rivals) {
        foundation::print("Unable to simultaneously satisfy constraints: breaking " + c->description() + " for " +
                          constraint->description());
        c->deactivate();
    }
    constraint->owner_ = this;
    constraint->sequence_ = nextSequence();
    // Most views hold a few rules: room for them at once instead of growing
    // one by one (see kFirstRoom).
    if (constraints_.empty()) constraints_.reserve(kFirstRoom);
    constraints_.push_back(constraint);
    restructure();
    setNeedsLayout();
}

std::shared_ptr<Constraint> View::activeIdenticalConstraint(const Constraint& constraint) const {
    View* first = constraint.firstItem();
    if (!first) return nullptr;
    for (Constraint* c = first->namedFirst_; c; c = c->next_[Constraint::First])
        if (c != &constraint && c->isActive() && c->isIdenticalTo(constraint)) return c->shared_from_this();
    return nullptr;
}

void View::removeConstraint(const Constraint* constraint) {
    auto it = std::find_if(constraints_.begin(), constraints_.end(), [&](const auto& c) { return c.get() == constraint; });
    if (it == constraints_.end()) return;
    (*it)->owner_ = nullptr;
    constraints_.erase(it);
    restructure();
    setNeedsLayout();
}

}  // namespace ui
