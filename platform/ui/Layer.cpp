#include "ui/Layer.h"

#include <algorithm>

namespace ui {

Rect Layer::frame() const {
    return {position.x - anchorPoint.x * bounds.width(), position.y - anchorPoint.y * bounds.height(),
            bounds.width(), bounds.height()};
}

void Layer::setFrame(const Rect& f) {
    bounds = {bounds.x(), bounds.y(), f.width(), f.height()};
    position = {f.x() + anchorPoint.x * f.width(), f.y() + anchorPoint.y * f.height()};
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    auto keep = layer;
    layer->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
}

}  // namespace ui
