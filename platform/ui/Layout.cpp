#include "ui/Layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <cstdint>

#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace ui {

// The package ------------------------------------------------------------------

View* nearestCommonAncestor(View* a, View* b) {
    if (!a) return b;
    if (!b) return a;
    // The usual cases (a view and its parent, two siblings) without walking
    // up to the root.
    if (a == b || a == b->superview()) return a;
    if (b == a->superview()) return b;
    if (a->superview() && a->superview() == b->superview()) return a->superview();
    for (View* v = a; v; v = v->superview())
        if (b == v || b->isDescendantOf(v)) return v;
    return nullptr;
}

ConstraintPtr activate(const ConstraintPtr& constraint) {
    View* holder = nearestCommonAncestor(constraint->firstItem(), constraint->secondItem());
    if (!holder) {
        foundation::print("Constraint between views without a common ancestor ignored: " + constraint->description());
        return constraint;
    }
    // An identical rule is already there: hand that one back.
    if (auto same = holder->activeIdenticalConstraint(*constraint)) return same;
    holder->addConstraint(constraint);
    return constraint;
}

namespace {
using A = LayoutAttribute;

ConstraintPtr rule(View& v, A a, View* other, A b, double constant, double multiplier = 1) {
    return activate(Constraint::make(&v, a, other, b, multiplier, constant));
}

A attributeOf(Edge e) {
    switch (e) {
        case Edge::Left: return A::Left;
        case Edge::Right: return A::Right;
        case Edge::Top: return A::Top;
        case Edge::Bottom: return A::Bottom;
    }
    return A::Left;
}

// The parent forms need a superview; without one the rule is made but not
// added (a programming error, reported on the console).
View* parentOf(View& v) {
    if (!v.superview()) foundation::print("Layout rule for a " + v.className() + " without a superview ignored");
    return v.superview();
}

ConstraintPtr parentRule(View& v, A a, double constant) {
    View* parent = parentOf(v);
    if (!parent) return Constraint::make(&v, a, nullptr, a, 1, constant);
    return rule(v, a, parent, a, constant);
}
}  // namespace

ConstraintPtr setWidth(View& view, double width) { return activate(Constraint::make(&view, A::Width, width)); }
ConstraintPtr setHeight(View& view, double height) { return activate(Constraint::make(&view, A::Height, height)); }
std::vector<ConstraintPtr> setSize(View& view, Size size) {
    return {setWidth(view, size.width), setHeight(view, size.height)};
}

ConstraintPtr centerHorizontallyInParent(View& view, double offset) {
    return parentRule(view, A::CenterX, offset);
}
ConstraintPtr centerVerticallyInParent(View& view, double offset) {
    return parentRule(view, A::CenterY, offset);
}
std::vector<ConstraintPtr> centerInParent(View& view, double dx, double dy) {
    return {centerHorizontallyInParent(view, dx), centerVerticallyInParent(view, dy)};
}

ConstraintPtr alignToParent(View& view, Edge edge, double inset) {
    const bool far = edge == Edge::Right || edge == Edge::Bottom;
    return parentRule(view, attributeOf(edge), far ? -inset : inset);
}

ConstraintPtr alignEdge(View& view, Edge edge, View& other, double offset) {
    return rule(view, attributeOf(edge), &other, attributeOf(edge), offset);
}

ConstraintPtr placeAbove(View& view, View& other, double margin) { return rule(view, A::Bottom, &other, A::Top, -margin); }
ConstraintPtr placeBelow(View& view, View& other, double margin) { return rule(view, A::Top, &other, A::Bottom, margin); }
ConstraintPtr placeLeftOf(View& view, View& other, double margin) { return rule(view, A::Right, &other, A::Left, -margin); }
ConstraintPtr placeRightOf(View& view, View& other, double margin) { return rule(view, A::Left, &other, A::Right, margin); }

ConstraintPtr centerVerticallyOn(View& view, View& other, double offset) {
    return rule(view, A::CenterY, &other, A::CenterY, offset);
}
ConstraintPtr centerHorizontallyOn(View& view, View& other, double offset) {
    return rule(view, A::CenterX, &other, A::CenterX, offset);
}

std::vector<ConstraintPtr> fillParent(View& view, EdgeInsets insets) {
    return {alignToParent(view, Edge::Top, insets.top), alignToParent(view, Edge::Left, insets.left),
            alignToParent(view, Edge::Bottom, insets.bottom), alignToParent(view, Edge::Right, insets.right)};
}

ConstraintPtr matchWidth(View& view, View& other, double multiplier, double constant) {
    return rule(view, A::Width, &other, A::Width, constant, multiplier);
}
ConstraintPtr matchHeight(View& view, View& other, double multiplier, double constant) {
    return rule(view, A::Height, &other, A::Height, constant, multiplier);
}

// The solver -------------------------------------------------------------------
//
// Per axis, every view has a position p (its low edge in the root's
// coordinates) and a size s. Rules turn known values into relations on the
// other side; a view with its size and one position relation, or two
// different position relations, is placed. Sizes the rules leave open come
// from intrinsic sizes, then from the current frames.

namespace {

enum class Kind : std::uint8_t { Min, Max, Mid, Size };

Kind kindOf(A a) {
    switch (a) {
        case A::Left: case A::Top: return Kind::Min;
        case A::Right: case A::Bottom: return Kind::Max;
        case A::CenterX: case A::CenterY: return Kind::Mid;
        default: return Kind::Size;
    }
}

constexpr double kTolerance = 0.01;

// A rule with its views as positions in the solve's list, looked up once.
struct Rule {
    std::uint32_t fi = 0, si = 0;
    Kind fk = Kind::Size, sk = Kind::Size;
    bool hasSecond = false;
    double multiplier = 1, constant = 0;
};

// A value the solve may not know yet, in 8 bytes (not knowing is NaN):
// the per-view arrays stay small, which counts once a large tree no longer
// fits in the cache.
class Slot {
public:
    Slot() = default;
    Slot(double v) : v_(v) {}
    Slot(std::nullopt_t) {}
    explicit operator bool() const { return v_ == v_; }
    double operator*() const { return v_; }
    operator std::optional<double>() const {
        if (*this) return v_;
        return std::nullopt;
    }

private:
    double v_ = std::numeric_limits<double>::quiet_NaN();
};
using Values = std::vector<Slot>;

// What one axis needs while it solves. Kept from one solve to the next
// (see Scratch): a pass over a large tree then reuses warm memory instead
// of allocating, and faulting in, several fresh arrays per view count.
struct AxisBuffers {
    bool prepared = false;  // the lists below match the rules
    Values p, s;
    std::vector<std::uint8_t> sizeRuled, placeRuled, kinds, queued;
    std::vector<std::uint32_t> touchStart, childStart, childList, fill, queue;
    std::vector<std::uint32_t> touchList;  // rule positions
    struct Relation { Kind kind; double value; std::uint32_t rule; };
    std::vector<Relation> rel;
};

struct Scratch {
    // The compiled tree below stays valid while the root and the layout
    // structure stay the same: a re-layout then reads no view's rules.
    const View* root = nullptr;
    std::uint64_t structure = 0;
    std::vector<View*> views;  // top-down
    std::vector<std::uint32_t> parents;  // position of each view's superview
    std::vector<std::uint8_t> fixed;
    std::vector<Rule> rules[2];  // horizontal, vertical
    std::vector<const Constraint*> owners[2];  // the constraint of each rule
    Values widths;
    AxisBuffers axes[2];
    // The frames the last solve left each view with, and the frame epoch
    // after it: while no frame has changed since, a view whose new frame
    // equals its last one needs no visit (no view memory touched).
    std::vector<Rect> frames;
    std::uint64_t framesAt = 0;
    bool busy = false;
};

struct Axis {
    bool horizontal;
    View* root;
    const std::vector<View*>& views;
    const std::vector<std::uint32_t>& parentOf;
    const std::vector<std::uint8_t>& fixed;
    const std::vector<Rule>& rules;
    const std::vector<const Constraint*>& owners;
    const Values* widths = nullptr;  // by position, from the horizontal pass
    AxisBuffers& b;
    Values& p;
    Values& s;
    View* badView = nullptr;  // the view whose rules contradict

    Axis(bool h, View* r, Scratch& sc, AxisBuffers& buffers, const Values* w)
        : horizontal(h), root(r), views(sc.views), parentOf(sc.parents), fixed(sc.fixed), rules(sc.rules[h ? 0 : 1]), owners(sc.owners[h ? 0 : 1]),
          widths(w), b(buffers), p(buffers.p), s(buffers.s) {}

    double frameMin(View* v) const { return horizontal ? v->frame().x() : v->frame().y(); }
    double frameSize(View* v) const { return horizontal ? v->frame().width() : v->frame().height(); }

    std::optional<double> value(std::size_t i, Kind k) const {
        switch (k) {
            case Kind::Min: return static_cast<std::optional<double>>(p[i]);
            case Kind::Size: return static_cast<std::optional<double>>(s[i]);
            case Kind::Max: if (p[i] && s[i]) return *p[i] + *s[i]; return std::nullopt;
            case Kind::Mid: if (p[i] && s[i]) return *p[i] + *s[i] / 2; return std::nullopt;
        }
        return std::nullopt;
    }

    double intrinsic(std::size_t i) const {
        View* v = views[i];
        if (horizontal) return v->intrinsicContentSize().width;
        double w = v->frame().width();
        if (widths && (*widths)[i]) w = *(*widths)[i];
        return v->intrinsicContentSizeForWidth(w).height;
    }

    using Relation = AxisBuffers::Relation;

    std::uint32_t position(const Rule* r) const { return static_cast<std::uint32_t>(r - rules.data()); }

    // What follows from the rules alone: which sizes and places they give,
    // and who reads whom.
    void prepare() {
        const std::size_t n = views.size();
        auto& sizeRuled = b.sizeRuled;
        auto& placeRuled = b.placeRuled;
        auto& kinds = b.kinds;
        sizeRuled.assign(n, 0);
        placeRuled.assign(n, 0);
        kinds.assign(n, 0);
        for (const Rule& r : rules) {
            auto mark = [&](std::size_t i, Kind k) {
                if (k == Kind::Size) sizeRuled[i] = 1;
                else { placeRuled[i] = 1; kinds[i] |= static_cast<std::uint8_t>(1u << static_cast<int>(k)); }
            };
            mark(r.fi, r.fk);
            if (r.hasSecond) mark(r.si, r.sk);
        }
        for (std::size_t i = 0; i < n; ++i)
            if (std::popcount(static_cast<unsigned>(kinds[i])) >= 2) sizeRuled[i] = 1;

        // Rules by the views they touch, and each view's children: a value
        // that becomes known wakes only the views that read it, so a chain
        // of rules settles in one sweep along it.
        // Both kept flat (offsets into one array per view), which matters
        // once the views no longer fit in the cache.
        auto& touchStart = b.touchStart;
        auto& childStart = b.childStart;
        touchStart.assign(n + 1, 0);
        childStart.assign(n + 1, 0);
        for (const Rule& r : rules) {
            // The root (0) is never woken: its values are given.
            ++touchStart[r.fi + 1];
            if (r.hasSecond && r.si != r.fi && r.si != 0) ++touchStart[r.si + 1];
        }
        for (std::size_t i = 1; i < n; ++i) ++childStart[parentOf[i] + 1];
        for (std::size_t i = 0; i < n; ++i) {
            touchStart[i + 1] += touchStart[i];
            childStart[i + 1] += childStart[i];
        }
        auto& touchList = b.touchList;
        auto& childList = b.childList;
        touchList.resize(touchStart[n]);
        childList.resize(childStart[n]);
        {
            auto& fill = b.fill;
            fill.assign(touchStart.begin(), touchStart.end() - 1);
            for (const Rule& r : rules) {
                const auto k = static_cast<std::uint32_t>(&r - rules.data());
                touchList[fill[r.fi]++] = k;
                if (r.hasSecond && r.si != r.fi && r.si != 0) touchList[fill[r.si]++] = k;
            }
            fill.assign(childStart.begin(), childStart.end() - 1);
            for (std::size_t i = 1; i < n; ++i) childList[fill[parentOf[i]]++] = static_cast<std::uint32_t>(i);
        }
        b.prepared = true;
    }


    // Returns the rule to drop when the rules contradict each other.
    const Constraint* solve() {
        const std::size_t n = views.size();
        p.assign(n, std::nullopt);
        s.assign(n, std::nullopt);
        p[0] = 0;
        s[0] = frameSize(root);
        if (!b.prepared) prepare();
        const auto& sizeRuled = b.sizeRuled;
        const auto& placeRuled = b.placeRuled;
        const auto& touchStart = b.touchStart;
        const auto& childStart = b.childStart;
        const auto& touchList = b.touchList;
        const auto& childList = b.childList;
        struct Span {
            struct It {
                const std::uint32_t* at;
                const Rule* base;
                const Rule* operator*() const { return base + *at; }
                It& operator++() {
                    ++at;
                    return *this;
                }
                bool operator!=(const It& o) const { return at != o.at; }
            };
            const std::uint32_t *b, *e;
            const Rule* base;
            It begin() const { return {b, base}; }
            It end() const { return {e, base}; }
        };
        auto touching = [&](std::size_t i) {
            return Span{touchList.data() + touchStart[i], touchList.data() + touchStart[i + 1], rules.data()};
        };

        auto& queue = b.queue;
        auto& queued = b.queued;
        queue.clear();
        // Every view is visited once in order first (as if queued), then
        // those woken again.
        queued.assign(n, 1);
        queued[0] = 0;
        std::size_t sweep = 1;
        std::size_t head = 0;
        auto enqueue = [&](std::size_t i) {
            if (i == 0 || queued[i]) return;
            queued[i] = 1;
            queue.push_back(static_cast<std::uint32_t>(i));
        };
        // Views whose values may follow from `i`'s: the first items of its
        // rules; second items only while their side is open (a known side
        // takes nothing from the first); `i` itself only through a rule on
        // itself (its other rules do not read its own values).
        auto wake = [&](std::size_t i) {
            for (const Rule* r : touching(i)) {
                if (r->fi != i || (r->hasSecond && r->si == i)) enqueue(r->fi);
                if (r->hasSecond && r->si != i && !value(r->si, r->sk)) enqueue(r->si);
            }
            for (std::size_t k = childStart[i]; k < childStart[i + 1]; ++k) enqueue(childList[k]);
        };

        auto& rel = b.rel;
        // Settles every value the rules give; the rule to drop on a contradiction.
        auto propagate = [&]() -> const Constraint* {
            while (sweep < n || head < queue.size()) {
                const std::size_t i = sweep < n ? sweep++ : queue[head++];
                queued[i] = 0;
                if (head > 4096 && head * 2 > queue.size()) {
                    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
                    head = 0;
                }
                bool changed = false;
                if (fixed[i]) {
                    const std::size_t parent = parentOf[i];
                    if (!s[i]) { s[i] = frameSize(views[i]); changed = true; }
                    if (!p[i] && p[parent]) { p[i] = *p[parent] + frameMin(views[i]); changed = true; }
                    if (changed) wake(i);
                    continue;
                }
                rel.clear();
                for (const Rule* r : touching(i)) {
                    const std::size_t fi = r->fi;
                    const Kind fk = r->fk;
                    std::optional<double> rhs = 0.0;
                    std::size_t si = 0;
                    Kind sk = Kind::Size;
                    if (r->hasSecond) {
                        si = r->si;
                        sk = r->sk;
                        rhs = value(si, sk);
                    }
                    if (rhs) {
                        if (fi == i) rel.push_back({fk, r->multiplier * *rhs + r->constant, position(r)});
                    } else if (si == i) {
                        if (auto lhs = value(fi, fk); lhs && r->multiplier != 0)
                            rel.push_back({sk, (*lhs - r->constant) / r->multiplier, position(r)});
                    }
                }
                if (rel.empty()) continue;
                if (const Constraint* bad = apply(i, rel, changed)) {
                    badView = views[i];
                    return bad;
                }
                if (changed) wake(i);
            }
            return nullptr;
        };

        for (int guard = 0; guard < 100000; ++guard) {
            if (const Constraint* bad = propagate()) return bad;
            bool changed = false;
            auto set = [&](std::size_t i) {
                changed = true;
                wake(i);
                enqueue(i);
            };
            // Stuck: sizes no rule can give come from intrinsic sizes.
            for (std::size_t i = 1; i < n; ++i) {
                if (s[i] || sizeRuled[i]) continue;
                const double m = intrinsic(i);
                if (m != NoIntrinsicMetric) { s[i] = m; set(i); }
            }
            if (changed) continue;
            for (std::size_t i = 1; i < n; ++i)
                if (!s[i] && !sizeRuled[i]) { s[i] = frameSize(views[i]); set(i); }
            if (changed) continue;
            for (std::size_t i = 1; i < n; ++i) {
                const std::size_t parent = parentOf[i];
                if (!p[i] && !placeRuled[i] && p[parent]) { p[i] = *p[parent] + frameMin(views[i]); set(i); }
            }
            if (changed) continue;
            // Under-determined: take the first open value from the frame.
            for (std::size_t i = 1; i < n && !changed; ++i) {
                if (!s[i]) {
                    const double m = intrinsic(i);
                    s[i] = m != NoIntrinsicMetric ? m : frameSize(views[i]);
                    set(i);
                } else if (!p[i]) {
                    const std::size_t parent = parentOf[i];
                    if (p[parent]) { p[i] = *p[parent] + frameMin(views[i]); set(i); }
                }
            }
            if (!changed) break;
        }
        return nullptr;
    }

    const Constraint* apply(std::size_t i, const std::vector<Relation>& rels, bool& changed) {
        auto conflict = [&](const Relation& r) -> const Constraint* { return owners[r.rule]; };
        for (auto& r : rels) {
            if (r.kind != Kind::Size) continue;
            if (!s[i]) { s[i] = r.value; changed = true; }
            else if (std::fabs(*s[i] - r.value) > kTolerance) return conflict(r);
        }
        if (!s[i]) {
            // Two different edges give the size.
            std::optional<double> lo, hi, mid;
            for (auto& r : rels) {
                if (r.kind == Kind::Min) lo = r.value;
                if (r.kind == Kind::Max) hi = r.value;
                if (r.kind == Kind::Mid) mid = r.value;
            }
            if (lo && hi) s[i] = *hi - *lo;
            else if (lo && mid) s[i] = 2 * (*mid - *lo);
            else if (hi && mid) s[i] = 2 * (*hi - *mid);
            if (s[i]) changed = true;
        }
        if (!s[i]) return nullptr;
        for (auto& r : rels) {
            double pos;
            switch (r.kind) {
                case Kind::Min: pos = r.value; break;
                case Kind::Max: pos = r.value - *s[i]; break;
                case Kind::Mid: pos = r.value - *s[i] / 2; break;
                default: continue;
            }
            if (!p[i]) { p[i] = pos; changed = true; }
            else if (std::fabs(*p[i] - pos) > kTolerance) return conflict(r);
        }
        return nullptr;
    }
};

// The rule to drop when `bad` cannot hold with the others: the oldest other
// rule that places the same view on the same axis.
const Constraint* olderRival(const std::vector<const Constraint*>& rules, const Constraint* bad, View* v) {
    const Constraint* oldest = nullptr;
    int mine = 0;
    for (const Constraint* c : rules) {
        if (c->firstItem() != v && c->secondItem() != v) continue;
        ++mine;
        if (!oldest || c->sequenceNumber() < oldest->sequenceNumber()) oldest = c;
    }
    return mine < 2 ? bad : oldest;
}

std::uint64_t nextSolve() {
    static std::uint64_t solve = 0;
    return ++solve;
}

}  // namespace

void View::gatherForSolve(std::vector<View*>& views, std::vector<std::uint32_t>& parents, std::uint64_t solve,
                          std::uint32_t parent) {
    // Top-down, children in order, without recursing (a deep tree would
    // walk a stack as deep as itself).
    thread_local std::vector<std::pair<View*, std::uint32_t>> pending;
    const std::size_t base = pending.size();
    pending.emplace_back(this, parent);
    while (pending.size() > base) {
        // Four steps ahead: a turn here costs little next to a load.
        if (pending.size() - base > 4 * detail::kAhead) {
            const View* next = pending[pending.size() - 1 - 4 * detail::kAhead].first;
            detail::prefetch(&next->solveStamp_);
            detail::prefetch(&next->subviews_);
        }
        auto [v, up] = pending.back();
        pending.pop_back();
        v->prefetchFirstSubview();
        const auto at = static_cast<std::uint32_t>(views.size());
        v->solveStamp_ = solve;
        v->solveIndex_ = at;
        views.push_back(v);
        parents.push_back(up);
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it) pending.emplace_back(it->get(), at);
    }
}

void View::solveConstraints() {
    // One set of buffers serves every solve on this thread; a solve started
    // from inside another (an intrinsic size that lays out) gets its own.
    thread_local Scratch shared;
    std::optional<Scratch> own;
    Scratch& sc = shared.busy ? own.emplace() : shared;
    sc.busy = true;
    struct Release {
        Scratch& sc;
        ~Release() { sc.busy = false; }
    } release{sc};

    std::vector<View*>& views = sc.views;
    if (sc.root != this || sc.structure != detail::layoutStructure()) {
        const std::uint64_t solve = nextSolve();
        views.clear();
        sc.parents.clear();
        gatherForSolve(views, sc.parents, solve, 0);
        const auto inSolve = [solve](const View* v) { return v->solveStamp_ == solve; };
        for (int axis = 0; axis < 2; ++axis) {
            sc.rules[axis].clear();
            sc.owners[axis].clear();
        }
        const std::size_t count = views.size();
        sc.fixed.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Views four steps ahead (most hold no rules: a turn costs
            // little), then the first rules of nearer ones.
            if (i + 4 * detail::kAhead < count) {
                const View* later = views[i + 4 * detail::kAhead];
                detail::prefetch(&later->translatesAutoresizing_);
                detail::prefetch(&later->constraints_);
            }
            if (i + detail::kAhead < count)
                // (the first few: most views hold no more)
                for (const auto& rule : views[i + detail::kAhead]->constraints_) {
                    if (&rule - views[i + detail::kAhead]->constraints_.data() == 4) break;
                    detail::prefetch(&rule->first_);
                    detail::prefetch(&rule->constant_);
                }
            View* v = views[i];
            sc.fixed[i] = i > 0 && v->translatesAutoresizing_ ? 1 : 0;
            const auto& held = v->constraints_;
            for (std::size_t k = 0; k < held.size(); ++k) {
                // Rules four steps ahead, then the views they name two steps ahead.
                if (k + 4 * detail::kAhead < held.size()) {
                    const Constraint* later = held[k + 4 * detail::kAhead].get();
                    detail::prefetch(&later->first_);
                    detail::prefetch(&later->constant_);
                }
                if (k + 2 * detail::kAhead < held.size())
                    if (const View* named = held[k + 2 * detail::kAhead]->first_) detail::prefetch(&named->solveStamp_);
                const auto& c = held[k];
                View* a = c->firstItem();
                View* b = c->secondItem();
                if (!a || (b == nullptr && c->secondAttribute() != A::NotAnAttribute)) continue;
                if (!inSolve(a) || (b && !inSolve(b))) continue;
                if (a == this) continue;  // the root keeps its frame
                Rule r;
                r.fi = a->solveIndex_;
                r.fk = kindOf(c->firstAttribute());
                r.hasSecond = b != nullptr;
                if (b) {
                    r.si = b->solveIndex_;
                    r.sk = kindOf(c->secondAttribute());
                }
                r.multiplier = c->multiplier();
                r.constant = c->constant();
                const int axis = isHorizontal(c->firstAttribute()) ? 0 : 1;
                sc.rules[axis].push_back(r);
                sc.owners[axis].push_back(c.get());
            }
        }
        sc.axes[0].prepared = sc.axes[1].prepared = false;
        const double unknown = std::numeric_limits<double>::quiet_NaN();
        sc.frames.assign(views.size(), Rect{unknown, unknown, unknown, unknown});
        sc.framesAt = 0;
        sc.root = this;
        sc.structure = detail::layoutStructure();
    }
    if (sc.rules[0].empty() && sc.rules[1].empty()) return;
    const std::size_t n = views.size();

    Values& widths = sc.widths;
    widths.assign(n, std::nullopt);
    bool solved = false;
    for (int attempt = 0; attempt < 64 && !solved; ++attempt) {
        solved = true;
        for (int axis = 0; axis < 2; ++axis) {
            Axis ax(axis == 0, this, sc, sc.axes[axis], &widths);
            if (const Constraint* bad = ax.solve()) {
                auto& rules = sc.rules[axis];
                const Constraint* drop = olderRival(sc.owners[axis], bad, ax.badView);
                foundation::print("Unable to simultaneously satisfy constraints: breaking " + drop->description());
                // Its holder may own the last reference.
                ConstraintPtr keep;
                if (View* holder = drop->owner())
                    for (auto& c : holder->constraints_)
                        if (c.get() == drop) keep = c;
                const_cast<Constraint*>(drop)->deactivate();
                auto& owners = sc.owners[axis];
                std::size_t kept = 0;
                for (std::size_t k = 0; k < rules.size(); ++k)
                    if (owners[k] != drop) {
                        rules[kept] = rules[k];
                        owners[kept++] = owners[k];
                    }
                rules.resize(kept);
                owners.resize(kept);
                sc.axes[axis].prepared = false;
                solved = false;
                break;
            }
            if (ax.horizontal)
                for (std::size_t i = 0; i < n; ++i)
                    if (ax.s[i]) widths[i] = *ax.s[i];
        }
    }
    if (!solved) return;
    const Values &px = sc.axes[0].p, &sx = sc.axes[0].s, &py = sc.axes[1].p, &sy = sc.axes[1].s;
    const auto& parents = sc.parents;
    const bool unmoved = sc.framesAt == detail::frameEpoch();
    // Views to visit have their memory asked for well ahead of time (a
    // turn costs little next to a load, more so on a busy machine).
    constexpr std::size_t ahead = 4 * detail::kAhead;
    for (std::size_t i = 1; i < n; ++i) {
        if (!unmoved && i + ahead < n) {
            const View* next = views[i + ahead];
            detail::prefetchOwned(next, 136);
            detail::prefetch(&next->frame_);
        }
        if (sc.fixed[i]) continue;
        const std::size_t parent = parents[i];
        if (!px[i] || !sx[i] || !py[i] || !sy[i] || !px[parent] || !py[parent]) continue;
        const Rect frame{*px[i] - *px[parent], *py[i] - *py[parent], *sx[i], *sy[i]};
        if (unmoved && frame == sc.frames[i]) continue;
        views[i]->setFrame(frame);
        sc.frames[i] = views[i]->frame_;
    }
    sc.framesAt = detail::frameEpoch();
}

}  // namespace ui
