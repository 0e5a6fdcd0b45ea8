#pragma once
// The drawing layer behind every view, and free-standing layers (shape layers
// of animated icons) added as sublayers. The view keeps its own frame; its
// layer carries corner radius, border and sublayers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

class View;
class DrawContext;

class Layer : public foundation::Object, public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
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

private:
    friend class View;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* view_ = nullptr;
};

}  // namespace ui
