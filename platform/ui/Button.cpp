/*
 * A control showing an optional image followed by a title, with per-state titles, title colours,
 * images and background images held in maps keyed by control state. Each setter stores or erases
 * an entry and calls refresh, as do changes of state and tint. refresh pushes the current values
 * into the child label and image view, asking for layout only on a real change. layoutSubviews
 * places image and title side by side within the content insets by the content alignments. draw
 * stretches the background image over the bounds.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cmath>

#include "ui/Draw.h"

namespace ui {

Button::Button(ButtonType type) : type_(type) { init(); }

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) { init(); }

void Button::init() {
    imageView_ = std::make_shared<ImageView>();
    titleLabel_ = std::make_shared<Label>();
    // System buttons use a 15-point font and others an 18-point font.
    titleLabel_->setFont(Font::systemFont(type_ == ButtonType::System ? 15 : 18));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    imageView_->setContentMode(ContentMode::Center);
    imageView_->setHidden(true);
    titleLabel_->setHidden(true);
    // The parts are ours to place: no rules, no own layout.
    attachPart(imageView_);
    attachPart(titleLabel_);
    // Brings the hidden parts in line with the empty maps.
    refresh();
}

void Button::attachPart(const ViewPtr& part) {
    // Added before anyone can hold the button in a hierarchy; no notices needed.
    addSubview(part);
}

// Tries the exact combined state first, then Disabled, Highlighted and Selected, each only if the
// state has that flag, then Normal, and finally an empty value. Highlighted|Selected with entries
// for Selected and Normal gives the Selected one.
template <class M>
auto Button::lookup(const M& map, ControlState state) -> typename M::mapped_type {
    auto it = map.find(key(state));
    if (it != map.end()) return it->second;
    const auto s = key(state);
    if (s & key(ControlState::Disabled)) {
        if (auto d = map.find(key(ControlState::Disabled)); d != map.end()) return d->second;
    }
    if (s & key(ControlState::Highlighted)) {
        if (auto h = map.find(key(ControlState::Highlighted)); h != map.end()) return h->second;
    }
    if (s & key(ControlState::Selected)) {
        if (auto sel = map.find(key(ControlState::Selected)); sel != map.end()) return sel->second;
    }
    if (auto n = map.find(key(ControlState::Normal)); n != map.end()) return n->second;
    return {};
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    if (title) titles_[key(state)] = *title;
    else titles_.erase(key(state));
    refresh();
}

// Only the exact state and then Normal, unlike lookup. titleForState(Highlighted|Selected) can
// therefore differ from currentTitle.
std::optional<std::string> Button::titleForState(ControlState state) const {
    auto it = titles_.find(key(state));
    if (it != titles_.end()) return it->second;
    if (state != ControlState::Normal) {
        if (auto n = titles_.find(key(ControlState::Normal)); n != titles_.end()) return n->second;
    }
    return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    if (color) titleColors_[key(state)] = *color;
    else titleColors_.erase(key(state));
    refresh();
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
    auto it = titleColors_.find(key(state));
    if (it != titleColors_.end()) return it->second;
    if (auto n = titleColors_.find(key(ControlState::Normal)); n != titleColors_.end()) return n->second;
    return std::nullopt;
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) images_[key(state)] = std::move(image);
    else images_.erase(key(state));
    refresh();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    auto it = images_.find(key(state));
    if (it != images_.end()) return it->second;
    if (auto n = images_.find(key(ControlState::Normal)); n != images_.end()) return n->second;
    return nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) backgroundImages_[key(state)] = std::move(image);
    else backgroundImages_.erase(key(state));
    refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
    auto it = backgroundImages_.find(key(state));
    if (it != backgroundImages_.end()) return it->second;
    if (auto n = backgroundImages_.find(key(ControlState::Normal)); n != backgroundImages_.end()) return n->second;
    return nullptr;
}

std::string Button::currentTitle() const {
    std::string t = lookup(titles_, state());
    return t;
}

// Matches lookup's order up to Normal. A System button without a flag-specific colour then uses
// its tint or Normal colour instead.
Color Button::currentTitleColor() const {
    auto it = titleColors_.find(key(state()));
    if (it == titleColors_.end() && (key(state()) & key(ControlState::Disabled)))
        it = titleColors_.find(key(ControlState::Disabled));
    if (it == titleColors_.end() && (key(state()) & key(ControlState::Highlighted)))
        it = titleColors_.find(key(ControlState::Highlighted));
    if (it == titleColors_.end() && (key(state()) & key(ControlState::Selected)))
        it = titleColors_.find(key(ControlState::Selected));
    if (it != titleColors_.end()) return it->second;
    if (type_ == ButtonType::System) {
        // System buttons take the tint; pressed or disabled ones fade.
        if (!isEnabled()) return Color::white(0.5, 0.6);
        Color tint = tintColor();
        if (auto n = titleColors_.find(key(ControlState::Normal)); n != titleColors_.end()) tint = n->second;
        // A tint with alpha 1 shows alpha 0.2 while highlighted.
        return isHighlighted() ? tint.withAlpha(tint.a * 0.2) : tint;
    }
    if (auto n = titleColors_.find(key(ControlState::Normal)); n != titleColors_.end()) return n->second;
    return Color::white();
}

std::shared_ptr<Image> Button::currentImage() const { return lookup(images_, state()); }

std::shared_ptr<Image> Button::currentBackgroundImage() const { return lookup(backgroundImages_, state()); }

void Button::refresh() {
    const std::string title = currentTitle();
    // Compared before setText overwrites the label's text.
    const bool titleChanged = title != titleLabel_->text();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setHidden(title.empty());
    auto image = currentImage();
    const bool imageChanged = image != imageView_->image();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // Only a real change asks for another layout pass (owners may set the
    // same title from layoutSubviews).
    if (titleChanged || imageChanged) {
        invalidateIntrinsicContentSize();
        setNeedsLayout();
    }
}

void Button::stateDidChange() { refresh(); }

void Button::tintColorDidChange() { refresh(); }

namespace {
// Mode 1 aligns to the start, mode 2 to the end, and anything else centres. With min 0, max 100
// and size 40, centring gives 30.
double alignStart(double min, double max, double size, int mode) {
    switch (mode) {
        case 1: return min;                      // left / top
        case 2: return max - size;               // right / bottom
        default: return (min + max - size) / 2;  // centre, fill
    }
}
int hMode(ContentHorizontalAlignment a) {
    return a == ContentHorizontalAlignment::Left ? 1 : a == ContentHorizontalAlignment::Right ? 2 : 0;
}
int vMode(ContentVerticalAlignment a) {
    return a == ContentVerticalAlignment::Top ? 1 : a == ContentVerticalAlignment::Bottom ? 2 : 0;
}
// Insets move the rect: by the leading inset at the start, by minus the trailing inset at the end,
// and by half their difference when centred. Left 4 and right 2 centred shift by 1.
double shift(double lead, double trail, int mode) { return mode == 1 ? lead : mode == 2 ? -trail : (lead - trail) / 2; }
}  // namespace

// Image and title are aligned as one group of width iw + tw, with the image first. Without an
// image this gives a zero-size rect at the centre.
Rect Button::imageRectForContentRect(const Rect& content) const {
    auto image = currentImage();
    if (!image) return {content.midX(), content.midY(), 0, 0};
    const Size title = currentTitle().empty() ? Size{} : titleLabel_->textSize(0);
    const double iw = std::min(image->size().width, content.width());
    const double ih = std::min(image->size().height, content.height());
    // The title gets only the width the image leaves.
    const double tw = std::min(title.width, std::max(0.0, content.width() - iw));
    const int hm = hMode(contentHorizontalAlignment());
    const int vm = vMode(contentVerticalAlignment());
    const double x = alignStart(content.minX(), content.maxX(), iw + tw, hm);
    const double y = alignStart(content.minY(), content.maxY(), ih, vm);
    return {x + shift(imageInsets_.left, imageInsets_.right, hm), y + shift(imageInsets_.top, imageInsets_.bottom, vm), iw, ih};
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    const Size title = currentTitle().empty() ? Size{} : titleLabel_->textSize(0);
    auto image = currentImage();
    const double iw = image ? std::min(image->size().width, content.width()) : 0;
    const int hm = hMode(contentHorizontalAlignment());
    const int vm = vMode(contentVerticalAlignment());
    double tw = std::min(title.width, std::max(0.0, content.width() - iw));
    // Fill stretches the title over the remaining width. The group then spans the whole content,
    // so centring puts it at the left edge.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) tw = std::max(0.0, content.width() - iw);
    double th = std::min(title.height, content.height());
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill) th = content.height();
    // The title starts just after the image's slot in the group.
    const double x = alignStart(content.minX(), content.maxX(), iw + tw, hm) + iw;
    const double y = alignStart(content.minY(), content.maxY(), th, vm);
    return {x + shift(titleInsets_.left, titleInsets_.right, hm), y + shift(titleInsets_.top, titleInsets_.bottom, vm), tw, th};
}

// The image and title insets are not counted, only the content insets.
Size Button::intrinsicContentSize() const {
    const Size title = currentTitle().empty() ? Size{} : titleLabel_->textSize(0);
    auto image = currentImage();
    const Size img = image ? image->size() : Size{};
    double w = title.width + img.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(title.height, img.height) + contentInsets_.top + contentInsets_.bottom;
    // A button with no title and no image still measures at least 30 by 34.
    if (title.width == 0 && !image) {
        // An empty button still has a touchable size.
        w = std::max(w, 30.0);
        h = std::max(h, 34.0);
    }
    return {w, h};
}

// The proposed size is ignored.
Size Button::sizeThatFits(Size) const { return intrinsicContentSize(); }

void Button::layoutSubviews() {
    // Both rect methods receive this same content rect.
    const Rect content = bounds().inset(contentInsets_);
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

void Button::draw(DrawContext& context) const {
    // The background image is stretched over the whole bounds, ignoring the insets.
    if (auto bg = currentBackgroundImage()) context.drawImage(*bg, bounds(), ContentMode::ScaleToFill);
}

}  // namespace ui
