#pragma once
// The drawing layer behind every view, and free-standing layers (shape layers
// of animated icons) added as sublayers. The view keeps its own frame; its
// layer carries corner radius, border and sublayers.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "ui/BasicAnimation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

class View;
class DrawContext;

class Layer : public foundation::Object, public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    Layer(const Layer&) = default;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer() = default;

    // Border and corners (drawn by the renderer for a view's own layer).
    double cornerRadius = 0;
    double borderWidth = 0;
    std::optional<Color> borderColor;
    bool masksToBounds = false;

    // Free-standing layers: geometry in the superlayer's coordinates.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds = {};
    Point position = {};            // of the anchor point
    Point anchorPoint = {0.5, 0.5};
    double opacity = 1;
    bool hidden = false;
    Transform3D transform = {};
    std::optional<Color> backgroundColor;

    // Draws this layer's own content in its bounds coordinates (shape layers
    // override it); the renderer handles geometry, opacity and sublayers.
    virtual void draw(DrawContext&) const {}

    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    // The view this layer backs, if any.
    View* owningView() const { return view_; }

    // Per-property implicit animation: false (a null action) switches it off.
    // Changes never animate implicitly here; the table is kept as set.
    std::map<std::string, bool> actions;

    // Explicit animations by key. The layer keeps its own copy; a zero
    // beginTime becomes the current media time. A key already in use is
    // replaced. Finished animations that are removed on completion drop out.
    void addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<const BasicAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // Model values by key path ("opacity", "transform", "backgroundColor",
    // "cornerRadius", "borderWidth", "borderColor", and the shape layer's
    // own); none for a key path the layer does not have.
    virtual std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const;
    virtual bool setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);
    // What is on screen at media time `time`: the model value with the
    // layer's animations of that key path applied in the order added.
    std::optional<AnimationValue> presentationValue(const std::string& keyPath, double time) const;
    double presentationDouble(const std::string& keyPath, double time) const;
    // A detached copy (no sublayers, no animations) holding the values on
    // screen at `time`.
    std::shared_ptr<Layer> presentationLayer(double time) const;

protected:
    virtual std::shared_ptr<Layer> clone() const { return std::make_shared<Layer>(*this); }

private:
    friend class View;
    void pruneFinished(double now) const;
    mutable std::vector<std::pair<std::string, std::shared_ptr<BasicAnimation>>> animations_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* view_ = nullptr;
};

}  // namespace ui
