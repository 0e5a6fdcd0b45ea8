#pragma once
// The view: a rectangle in its superview with subviews, drawn by the renderer
// and laid out by frames or by constraints (ui/Layout.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/Accessibility.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;
class Constraint;
class DrawContext;
using ViewPtr = std::shared_ptr<View>;

// Something that can hold the keyboard focus.
class Responder : public foundation::Object {
public:
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// Use with intrinsicContentSize: this axis has no size of its own.
constexpr double NoIntrinsicMetric = -1;

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Hierarchy. A view owns its subviews; the superview link is non-owning.
    View* superview() const { return superview_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    // Adding a view that is already a subview brings it to the front.
    void addSubview(const ViewPtr& view);
    void insertSubview(const ViewPtr& view, std::size_t index);
    void insertSubviewBelow(const ViewPtr& view, const View* sibling);
    void insertSubviewAbove(const ViewPtr& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* ancestor) const;
    View* viewWithTag(int tag);
    virtual Window* window() const;
    ViewPtr sharedSelf() { return shared_from_this(); }

    // Geometry. The frame is in the superview's coordinates, the bounds in
    // the view's own; a transform changes drawing and hit testing, not frame.
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBounds(const Rect& bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point center);
    AffineTransform transform() const { return looks_ ? looks_->transform : AffineTransform{}; }
    void setTransform(const AffineTransform& t);
    Point convertPoint(Point p, const View* to) const;    // to == nullptr: window coordinates
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;

    // Appearance.
    std::optional<Color> backgroundColor() const { return looks_ ? looks_->backgroundColor : std::nullopt; }
    virtual void setBackgroundColor(std::optional<Color> color);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool clipsToBounds() const { return layer_ && layer_->masksToBounds; }
    void setClipsToBounds(bool clips) {
        if (clips || layer_) layer().masksToBounds = clips;
    }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // Inherited from the superview when not set.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    virtual void tintColorDidChange() {}
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    // Made when first asked for: most views never touch theirs.
    Layer& layer() const {
        if (!layer_) makeLayer();
        return *layer_;
    }
    std::shared_ptr<Layer> layerPtr() const {
        if (!layer_) makeLayer();
        return layer_;
    }

    // Sizing and layout.
    virtual Size intrinsicContentSize() const { return {NoIntrinsicMetric, NoIntrinsicMetric}; }
    // The intrinsic size once the layout has fixed the width (multi-line
    // text grows in height at a narrower width).
    virtual Size intrinsicContentSizeForWidth(double) const { return intrinsicContentSize(); }
    void invalidateIntrinsicContentSize();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    // On (the default): the frame is the view's own and constraints leave it alone.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on);

    // Constraints held by this view (the layout package adds them to the
    // nearest common ancestor). An identical constraint counts once; one that
    // contradicts an older one replaces it with a console warning.
    void addConstraint(const std::shared_ptr<Constraint>& constraint);
    void removeConstraint(const Constraint* constraint);
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }
    // The active constraint identical to `constraint` (same items, attributes,
    // multiplier and constant), wherever it is held; null when none.
    std::shared_ptr<Constraint> activeIdenticalConstraint(const Constraint& constraint) const;

    // Gestures and touches. Hit testing skips hidden views, alpha < 0.01 and
    // views with interaction off; point in this view's bounds coordinates.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const;
    // Touch delivery from the window (points in this view's coordinates).
    virtual void touchesBegan(Point) {}
    virtual void touchesMoved(Point) {}
    virtual void touchesEnded(Point) {}
    virtual void touchesCancelled() {}

    // Hierarchy notices.
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window*) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}

    // Draws the view's own content (not background, border or subviews,
    // which the renderer does) in its bounds coordinates.
    virtual void draw(DrawContext&) const {}
    // False while draw() puts nothing on screen, so that the renderer may
    // take the view for its background and border alone. A subclass that
    // draws is taken to draw unless it says otherwise.
    virtual bool drawsContent() const;
    // The text a person reads on this view itself (label text, button title,
    // field text); the test driver finds views by it.
    virtual std::string accessibilityText() const { return {}; }
    // The elements a screen reader reaches inside this view when it is a
    // container of its own; none: the view is one element, its text.
    virtual std::vector<AccessibilityElement> accessibilityElements() const { return {}; }

    // A short class name for tests and diagnostics ("Label", "Button", ...).
    virtual std::string className() const { return "View"; }
    std::string accessibilityIdentifier;
    // What a screen reader says for a view that shows no text of its own (an
    // icon button: "Back", "Close", "Menu"); empty: its text.
    std::string accessibilityLabel;
    std::string spokenLabel() const { return accessibilityLabel.empty() ? accessibilityText() : accessibilityLabel; }

    // Solves the constraints of this subtree (window coordinates) and
    // sets the frames of the views they place; layoutIfNeeded calls it.
    void solveConstraints();

private:
    void attach(const ViewPtr& view, std::size_t index);
    void layoutTree();
    // Lays out this view when it needs it, then its subviews. `held` keeps
    // the subviews being walked alive (layoutSubviews may remove them); one
    // buffer serves the whole walk instead of a copy of each child list.
    void layoutPass(std::vector<ViewPtr>& held, bool& any);
    // Lists this subtree top-down for a solve, stamping each view with the
    // solve and its position (the solver's view-to-position lookup).
    void gatherForSolve(std::vector<View*>& views, std::vector<std::uint32_t>& parents, std::uint64_t solve,
                        std::uint32_t parent);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);

    // What walks over a whole tree (layout, solve, teardown) read comes
    // first, within the first few cache lines of the view.
    View* superview_ = nullptr;
    // The window above this view, kept as views move (window() is asked
    // often, and walking up costs the depth of the tree).
    Window* window_ = nullptr;
    void cacheWindow(Window* window);
    std::vector<ViewPtr> subviews_;
    // The first subview when last looked, only ever used to ask for its
    // memory ahead of a walk down (never read through: it may be stale).
    View* firstSubviewHint_ = nullptr;
    void noteSubviews() { firstSubviewHint_ = subviews_.empty() ? nullptr : subviews_.front().get(); }
    // The view kDeepAhead levels down along first subviews when last looked,
    // used alike: a walk down a deep tree then has memory on its way for
    // several levels at once instead of one pointer chased per level.
    View* deepHint_ = nullptr;
    const void* deepList_ = nullptr;  // the subviews of the view one level above it
    void noteDeepHint();
    void prefetchFirstSubview() const;
    bool needsLayout_ = true;
    // Some view below needs layout: a pass walks only the marked branches.
    bool descendantNeedsLayout_ = false;
    void markNeedsLayout();
    bool translatesAutoresizing_ = true;
    std::uint32_t solveIndex_ = 0;
    std::uint64_t solveStamp_ = 0;
    std::vector<std::shared_ptr<Constraint>> constraints_;
    // Heads of the lists of living rules naming this view as their first
    // and as their second item (linked through the rules, see Constraint).
    // An identical or rival rule can only be among the first list, so adding
    // one never scans the window.
    friend class Constraint;
    Constraint* namedFirst_ = nullptr;
    Constraint* namedSecond_ = nullptr;
    // Clears this view out of every rule naming it.
    void forgetNamingConstraints();
    Rect frame_;
    Point boundsOrigin_;
    double alpha_ = 1;
    bool hidden_ = false;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    mutable std::shared_ptr<Layer> layer_;
    void makeLayer() const;
    // Hands the subviews to the teardown list (see ~View).
    void releaseSubviews();
    // What most views never set, kept apart and made when first set: the
    // views of a large tree then take fewer cache lines and pages.
    struct Looks {
        AffineTransform transform;
        std::optional<Color> backgroundColor;
        std::optional<Color> tintColor;
        std::vector<std::shared_ptr<GestureRecognizer>> gestures;
    };
    std::unique_ptr<Looks> looks_;
    Looks& looks();
    const std::optional<Color>& ownTint() const;
};

namespace detail {
// Loops over many views or rules ask for memory this many items ahead: a
// large tree no longer fits in the cache, and each item is a pointer away.
inline constexpr std::size_t kAhead = 8;
// Down a deep tree, levels ahead (a level costs little once in the cache).
inline constexpr std::size_t kDeepAhead = 16;
inline void prefetch(const void* p) { __builtin_prefetch(p); }
// The first `size` bytes of an object made by make_shared, with its
// reference counts just before it.
inline void prefetchOwned(const void* p, std::size_t size = 128) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (std::uintptr_t a = at - 16; a < at + size; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
    __builtin_prefetch(reinterpret_cast<const void*>(at + size - 1));
}
// Changes whenever something may move a layout (windows skip clean passes).
std::uint64_t& layoutGeneration();
// Changes whenever the views or rules a solve reads change (a view added,
// removed, reordered or gone; a rule added, removed or given a new
// constant): the solver keeps its compiled rules until then.
std::uint64_t& layoutStructure();
// Changes whenever a view's frame changes.
std::uint64_t& frameEpoch();
}  // namespace detail

}  // namespace ui
