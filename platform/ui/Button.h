/*
 * Declares a control that keeps a title, title color, image and background image for each control
 * state, each in its own map keyed by the state's raw integer value. The set/forState pairs fill
 * and read those maps through lookup, and the current accessors return the value shown for the
 * present state. Content insets change the intrinsic size and the layout, while title and image
 * insets only move parts within the layout. The title label and image view are owned by the
 * button, which hands out raw pointers to them.
 */
#pragma once
// A control with a title and images per state.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    // Builds the button directly inside a shared_ptr, so callers get the ownership form the
    // ButtonPtr alias uses.
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom) {
        return std::make_shared<Button>(type);
    }

    ButtonType buttonType() const { return type_; }

    // Per-state values; a state without its own falls back to Normal.
    void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
    std::optional<std::string> titleForState(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state = ControlState::Normal);
    std::optional<Color> titleColorForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

    // What shows for the current state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    // Content insets are part of the intrinsic size, so the cached size is invalidated here as
    // well as the layout; the title and image inset setters below only request a new layout.
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; invalidateIntrinsicContentSize(); setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
    // Public flag read by the button's own code, with no setter side effects: changing it does not
    // refresh what is already shown.
    bool adjustsImageWhenHighlighted = true;

    // Where title and image go within the bounds.
    Rect titleRectForContentRect(const Rect& content) const;
    Rect imageRectForContentRect(const Rect& content) const;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(DrawContext& context) const override;
    // The button draws itself only when the current state resolves to a background image;
    // otherwise nothing is drawn for it in draw().
    bool drawsContent() const override { return currentBackgroundImage() != nullptr; }
    void tintColorDidChange() override;
    // Reads the title for the current state, so the spoken text follows state changes without
    // being stored separately.
    std::string accessibilityText() const override { return currentTitle(); }
    std::string className() const override { return "Button"; }

protected:
    void stateDidChange() override;

private:
    void init();
    void attachPart(const ViewPtr& part);
    void refresh();
    // Each distinct state value is its own map key; values that differ are never merged here, so
    // any fallback has to happen in lookup.
    static std::uint32_t key(ControlState s) { return static_cast<std::uint32_t>(s); }
    template <class M>
    static auto lookup(const M& map, ControlState state) -> typename M::mapped_type;

    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::map<std::uint32_t, std::string> titles_;
    std::map<std::uint32_t, Color> titleColors_;
    std::map<std::uint32_t, std::shared_ptr<Image>> images_;
    std::map<std::uint32_t, std::shared_ptr<Image>> backgroundImages_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace ui
