#include "ui/Layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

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

enum class Kind { Min, Max, Mid, Size };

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
    std::size_t fi = 0, si = 0;
    bool hasSecond = false;
    bool horizontal = false;
    Kind fk = Kind::Size, sk = Kind::Size;
    double multiplier = 1, constant = 0;
    const Constraint* constraint = nullptr;
};

struct Axis {
    bool horizontal;
    View* root;
    const std::vector<View*>* viewList = nullptr;  // top-down
    const std::vector<std::size_t>* parents = nullptr;  // position of each view's superview
    std::vector<Rule> rules;
    std::vector<std::optional<double>> p, s;
    const std::vector<bool>* fixedViews = nullptr;
    const std::vector<std::optional<double>>* widths = nullptr;  // by position, from the horizontal pass
    View* badView = nullptr;  // the view whose rules contradict

    double frameMin(View* v) const { return horizontal ? v->frame().x() : v->frame().y(); }
    double frameSize(View* v) const { return horizontal ? v->frame().width() : v->frame().height(); }

    std::optional<double> value(std::size_t i, Kind k) const {
        switch (k) {
            case Kind::Min: return p[i];
            case Kind::Size: return s[i];
            case Kind::Max: if (p[i] && s[i]) return *p[i] + *s[i]; return std::nullopt;
            case Kind::Mid: if (p[i] && s[i]) return *p[i] + *s[i] / 2; return std::nullopt;
        }
        return std::nullopt;
    }

    double intrinsic(std::size_t i) const {
        View* v = (*viewList)[i];
        if (horizontal) return v->intrinsicContentSize().width;
        double w = v->frame().width();
        if (widths && (*widths)[i]) w = *(*widths)[i];
        return v->intrinsicContentSizeForWidth(w).height;
    }

    struct Relation { Kind kind; double value; const Constraint* rule; };

    // Returns the rule to drop when the rules contradict each other.
    const Constraint* solve() {
        const std::vector<View*>& views = *viewList;
        const std::vector<bool>& fixed = *fixedViews;
        const std::size_t n = views.size();
        p.assign(n, std::nullopt);
        s.assign(n, std::nullopt);
        p[0] = 0;
        s[0] = frameSize(root);
        std::vector<bool> sizeRuled(n, false), placeRuled(n, false);
        std::vector<int> kinds(n, 0);
        for (const Rule& r : rules) {
            auto mark = [&](std::size_t i, Kind k) {
                if (k == Kind::Size) sizeRuled[i] = true;
                else { placeRuled[i] = true; kinds[i] |= 1 << static_cast<int>(k); }
            };
            mark(r.fi, r.fk);
            if (r.hasSecond) mark(r.si, r.sk);
        }
        for (std::size_t i = 0; i < n; ++i)
            if (std::popcount(static_cast<unsigned>(kinds[i])) >= 2) sizeRuled[i] = true;

        // Rules by the views they touch, and each view's children: a value
        // that becomes known wakes only the views that read it, so a chain
        // of rules settles in one sweep along it.
        // Both kept flat (offsets into one array per view), which matters
        // once the views no longer fit in the cache.
        std::vector<std::size_t> touchStart(n + 1, 0), childStart(n + 1, 0);
        for (const Rule& r : rules) {
            ++touchStart[r.fi + 1];
            if (r.hasSecond && r.si != r.fi) ++touchStart[r.si + 1];
        }
        const std::vector<std::size_t>& parentOf = *parents;
        for (std::size_t i = 1; i < n; ++i) ++childStart[parentOf[i] + 1];
        for (std::size_t i = 0; i < n; ++i) {
            touchStart[i + 1] += touchStart[i];
            childStart[i + 1] += childStart[i];
        }
        std::vector<const Rule*> touchList(touchStart[n]);
        std::vector<std::size_t> childList(childStart[n]);
        {
            std::vector<std::size_t> fill(touchStart.begin(), touchStart.end() - 1);
            for (const Rule& r : rules) {
                touchList[fill[r.fi]++] = &r;
                if (r.hasSecond && r.si != r.fi) touchList[fill[r.si]++] = &r;
            }
            std::vector<std::size_t> fillChild(childStart.begin(), childStart.end() - 1);
            for (std::size_t i = 1; i < n; ++i) childList[fillChild[parentOf[i]]++] = i;
        }
        struct Span {
            const Rule* const* b;
            const Rule* const* e;
            const Rule* const* begin() const { return b; }
            const Rule* const* end() const { return e; }
        };
        auto touching = [&](std::size_t i) { return Span{touchList.data() + touchStart[i], touchList.data() + touchStart[i + 1]}; };

        std::vector<std::size_t> queue;
        std::vector<bool> queued(n, false);
        std::size_t head = 0;
        auto enqueue = [&](std::size_t i) {
            if (i == 0 || queued[i]) return;
            queued[i] = true;
            queue.push_back(i);
        };
        // Views whose values may follow from `i`'s.
        auto wake = [&](std::size_t i) {
            for (const Rule* r : touching(i)) {
                enqueue(r->fi);
                if (r->hasSecond) enqueue(r->si);
            }
            for (std::size_t k = childStart[i]; k < childStart[i + 1]; ++k) enqueue(childList[k]);
        };
        for (std::size_t i = 1; i < n; ++i) enqueue(i);

        std::vector<Relation> rel;
        // Settles every value the rules give; the rule to drop on a contradiction.
        auto propagate = [&]() -> const Constraint* {
            while (head < queue.size()) {
                const std::size_t i = queue[head++];
                queued[i] = false;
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
                        if (fi == i) rel.push_back({fk, r->multiplier * *rhs + r->constant, r->constraint});
                    } else if (si == i) {
                        if (auto lhs = value(fi, fk); lhs && r->multiplier != 0)
                            rel.push_back({sk, (*lhs - r->constant) / r->multiplier, r->constraint});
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
        auto conflict = [&](const Relation& r) -> const Constraint* { return r.rule; };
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

void gather(View* v, std::vector<View*>& views) {
    views.push_back(v);
    for (auto& s : v->subviews()) gather(s.get(), views);
}

// The rule to drop when `bad` cannot hold with the others: the oldest other
// rule that places the same view on the same axis.
Constraint* olderRival(const std::vector<ConstraintPtr>& rules, const Constraint* bad, View* v) {
    std::vector<Constraint*> mine;
    for (auto& r : rules)
        if (r->firstItem() == v || r->secondItem() == v) mine.push_back(r.get());
    if (mine.size() < 2) return const_cast<Constraint*>(bad);
    std::sort(mine.begin(), mine.end(), [](Constraint* a, Constraint* b) { return a->sequenceNumber() < b->sequenceNumber(); });
    return mine.front();
}

}  // namespace

void View::solveConstraints() {
    std::vector<View*> views;
    gather(this, views);
    std::unordered_map<const View*, std::size_t> index;
    index.reserve(views.size() * 2);
    for (std::size_t i = 0; i < views.size(); ++i) index[views[i]] = i;

    std::vector<ConstraintPtr> all;
    std::vector<Rule> compiled;
    for (View* v : views)
        for (auto& c : v->constraints()) {
            View* a = c->firstItem();
            View* b = c->secondItem();
            if (!a || (c->secondItem() == nullptr && c->secondAttribute() != A::NotAnAttribute)) continue;
            auto ai = index.find(a);
            if (ai == index.end()) continue;
            auto bi = b ? index.find(b) : index.end();
            if (b && bi == index.end()) continue;
            if (a == this) continue;  // the root keeps its frame
            all.push_back(c);
            Rule r;
            r.fi = ai->second;
            r.fk = kindOf(c->firstAttribute());
            r.horizontal = isHorizontal(c->firstAttribute());
            r.hasSecond = b != nullptr;
            if (b) {
                r.si = bi->second;
                r.sk = kindOf(c->secondAttribute());
            }
            r.multiplier = c->multiplier();
            r.constant = c->constant();
            r.constraint = c.get();
            compiled.push_back(r);
        }
    if (all.empty()) return;

    std::vector<bool> fixed(views.size());
    std::vector<std::size_t> parents(views.size(), 0);
    for (std::size_t i = 1; i < views.size(); ++i) {
        fixed[i] = views[i]->translatesAutoresizingMaskIntoConstraints();
        parents[i] = index.at(views[i]->superview());
    }

    std::vector<std::optional<double>> widths(views.size());
    std::optional<std::vector<std::optional<double>>> px, sx, py, sy;
    for (int attempt = 0; attempt < 64; ++attempt) {
        bool again = false;
        for (int axis = 0; axis < 2 && !again; ++axis) {
            Axis ax;
            ax.horizontal = axis == 0;
            ax.root = this;
            ax.viewList = &views;
            ax.parents = &parents;
            ax.fixedViews = &fixed;
            ax.widths = &widths;
            for (std::size_t k = 0; k < compiled.size(); ++k)
                if (compiled[k].horizontal == ax.horizontal) ax.rules.push_back(compiled[k]);
            if (const Constraint* bad = ax.solve()) {
                std::vector<ConstraintPtr> axisRules;
                for (std::size_t k = 0; k < all.size(); ++k)
                    if (compiled[k].horizontal == ax.horizontal) axisRules.push_back(all[k]);
                Constraint* drop = olderRival(axisRules, bad, ax.badView);
                foundation::print("Unable to simultaneously satisfy constraints: breaking " + drop->description());
                drop->deactivate();
                for (std::size_t k = 0; k < all.size();) {
                    if (all[k].get() == drop) {
                        all.erase(all.begin() + static_cast<std::ptrdiff_t>(k));
                        compiled.erase(compiled.begin() + static_cast<std::ptrdiff_t>(k));
                    } else {
                        ++k;
                    }
                }
                again = true;
                break;
            }
            if (ax.horizontal) {
                for (std::size_t i = 0; i < views.size(); ++i)
                    if (ax.s[i]) widths[i] = *ax.s[i];
                px = ax.p;
                sx = ax.s;
            } else {
                py = ax.p;
                sy = ax.s;
            }
        }
        if (!again) break;
        px.reset();
    }
    if (!px || !py) return;
    for (std::size_t i = 1; i < views.size(); ++i) {
        if (fixed[i]) continue;
        const std::size_t parent = parents[i];
        if (!(*px)[i] || !(*sx)[i] || !(*py)[i] || !(*sy)[i] || !(*px)[parent] || !(*py)[parent]) continue;
        views[i]->setFrame({*(*px)[i] - *(*px)[parent], *(*py)[i] - *(*py)[parent], *(*sx)[i], *(*sy)[i]});
    }
}

}  // namespace ui
