/*
 * A layer keeps its geometry as position, anchorPoint and bounds size, and derives its frame from
 * them. Parents own their sublayers through shared pointers, and each child holds a plain back
 * pointer to its parent. Animations are kept as key and copy pairs. A presentation value starts
 * from the model value, and every matching animation still running is applied over it in list
 * order. Finished animations marked removedOnCompletion are dropped lazily, whenever keys or
 * animations are read.
 */
#include "ui/Layer.h"

#include <algorithm>

namespace ui {

// Example: position (100, 50), anchor (0.5, 0.5) and size 40x20 give frame {80, 40, 40, 20}.
Rect Layer::frame() const {
    return {position.x - anchorPoint.x * bounds.width(), position.y - anchorPoint.y * bounds.height(),
            bounds.width(), bounds.height()};
}

void Layer::setFrame(const Rect& f) {
    // The bounds origin is kept and only the size changes; the position is the inverse of frame()
    // for the current anchor.
    bounds = {bounds.x(), bounds.y(), f.width(), f.height()};
    position = {f.x() + anchorPoint.x * f.width(), f.y() + anchorPoint.y * f.height()};
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // keep holds the layer while it leaves its old parent, which may be this layer.
    auto keep = layer;
    layer->removeFromSuperlayer();
    // The clamp runs after the removal: moving index 0 of three sublayers to index 3 lands it at
    // 2.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // No member is used after the erase, since dropping the parent's reference can destroy this
    // layer.
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
}

}  // namespace ui

#include "ui/MediaTiming.h"

namespace ui {

void Layer::addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key) {
    if (!animation) return;
    // The caller's animation is copied, so later edits to it do not reach the layer.
    auto copy = std::make_shared<BasicAnimation>(*animation);
    // A beginTime of 0 means start now.
    if (copy->beginTime == 0) copy->beginTime = currentMediaTime();
    // A key holds one animation; the newest goes to the end and is applied last.
    removeAnimationForKey(key);
    animations_.emplace_back(key, std::move(copy));
}

void Layer::removeAnimationForKey(const std::string& key) {
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                     [&](const auto& entry) { return entry.first == key; }),
                      animations_.end());
}

void Layer::removeAllAnimations() { animations_.clear(); }

void Layer::pruneFinished(double now) const {
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                     [&](const auto& entry) {
                                         // Animations not marked removedOnCompletion stay after
                                         // finishing and keep shaping presentation values.
                                         return entry.second->removedOnCompletion && entry.second->hasFinished(now);
                                     }),
                      animations_.end());
}

std::shared_ptr<const BasicAnimation> Layer::animationForKey(const std::string& key) const {
    pruneFinished(currentMediaTime());
    for (const auto& [k, animation] : animations_)
        if (k == key) return animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    pruneFinished(currentMediaTime());
    std::vector<std::string> keys;
    for (const auto& entry : animations_) keys.push_back(entry.first);
    return keys;
}

std::optional<AnimationValue> Layer::valueForKeyPath(const std::string& keyPath) const {
    if (keyPath == "opacity") return opacity;
    if (keyPath == "transform") return transform;
    if (keyPath == "cornerRadius") return cornerRadius;
    if (keyPath == "borderWidth") return borderWidth;
    // Unset colours read as clear and as black, so animating an unset background starts from
    // clear.
    if (keyPath == "backgroundColor") return backgroundColor.value_or(Color::clear());
    if (keyPath == "borderColor") return borderColor.value_or(Color::black());
    return std::nullopt;
}

bool Layer::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value) {
    // Doubles apply only to opacity, cornerRadius and borderWidth; any other path returns false
    // and leaves the layer unchanged.
    if (auto d = std::get_if<double>(&value)) {
        if (keyPath == "opacity") opacity = *d;
        else if (keyPath == "cornerRadius") cornerRadius = *d;
        else if (keyPath == "borderWidth") borderWidth = *d;
        else return false;
        return true;
    }
    if (auto t = std::get_if<Transform3D>(&value)) {
        if (keyPath != "transform") return false;
        transform = *t;
        return true;
    }
    // Any value that is neither a double nor a transform is read as a Color.
    const Color& c = std::get<Color>(value);
    if (keyPath == "backgroundColor") backgroundColor = c;
    else if (keyPath == "borderColor") borderColor = c;
    else return false;
    return true;
}

std::optional<AnimationValue> Layer::presentationValue(const std::string& keyPath, double time) const {
    auto value = valueForKeyPath(keyPath);
    if (!value) return std::nullopt;
    const AnimationValue model = *value;
    for (const auto& [key, animation] : animations_) {
        if (animation->keyPath != keyPath) continue;
        if (animation->removedOnCompletion && animation->hasFinished(time)) continue;
        // Each animation gets the model value, not the previous animation's result; a later match
        // overrides an earlier one, and nullopt keeps the value so far.
        if (auto shown = animation->valueAt(time, model)) value = shown;
    }
    return value;
}

double Layer::presentationDouble(const std::string& keyPath, double time) const {
    const auto value = presentationValue(keyPath, time);
    // Unknown paths and non-double values both give 0.
    if (!value) return 0;
    if (auto d = std::get_if<double>(&*value)) return *d;
    return 0;
}

std::shared_ptr<Layer> Layer::presentationLayer(double time) const {
    // The clone is cut loose from tree, view and animations, then each animated path is set to its
    // value at `time`; a path animated twice is set twice to the same value.
    auto copy = clone();
    copy->sublayers_.clear();
    copy->superlayer_ = nullptr;
    copy->view_ = nullptr;
    copy->animations_.clear();
    for (const auto& entry : animations_) {
        const std::string& path = entry.second->keyPath;
        if (auto value = presentationValue(path, time)) copy->setValueForKeyPath(path, *value);
    }
    return copy;
}

}  // namespace ui
