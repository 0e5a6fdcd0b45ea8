#pragma once
// The spinning busy wheel.
#include <memory>
#include <optional>

#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(const Rect& frame);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour: set, or the style's (white, or grey for Gray).
    Color color() const;
    void setColor(std::optional<Color> color);
    // On (the default): hidden whenever it is not animating.
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size intrinsicContentSize() const override;
    void draw(DrawContext& context) const override;
    std::string className() const override { return "ActivityIndicatorView"; }

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

using ActivityIndicatorViewPtr = std::shared_ptr<ActivityIndicatorView>;

}  // namespace ui
