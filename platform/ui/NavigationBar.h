#pragma once
// The bar at the top of a navigation controller: 44 points high below the
// 20-point status bar, its background reaching up under the status bar. It
// shows the top item's title (or title view) and items, and a back button
// to the item below unless hidden or replaced by a left item.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/View.h"

namespace ui {

class NavigationItem;
class Label;
class Button;

struct TitleTextAttributes {
    std::shared_ptr<Font> font;              // null: bold system font 17
    std::optional<Color> foregroundColor;    // none: black
};

// Values set here apply to every bar made afterwards.
struct NavigationBarAppearance {
    std::optional<Color> tintColor;
    std::optional<Color> barTintColor;
    std::optional<TitleTextAttributes> titleTextAttributes;
    std::optional<bool> translucent;
};

class NavigationBar : public View {
public:
    static constexpr double Height = 44;
    static constexpr double StatusBarHeight = 20;

    NavigationBar();
    ~NavigationBar() override;

    static NavigationBarAppearance& appearance();
    static void resetAppearance();

    // Background; none: the platform's light grey.
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TitleTextAttributes& attributes);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

    // The items shown: `top` and the one below it (for the back button).
    void setItems(NavigationItem* top, NavigationItem* below);
    NavigationItem* topItem() const { return top_; }
    NavigationItem* backItem() const { return below_; }
    // What the back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views shown now (null when absent or hidden).
    View* titleView() const;
    Label* titleLabel() const;
    Button* backButton() const;
    View* leftView() const;
    View* rightView() const;
    // The back button's text for the current items ("Back" without a title below).
    std::string backTitle() const;

    void layoutSubviews() override;
    void tintColorDidChange() override;
    std::string className() const override { return "NavigationBar"; }

private:
    // Gives the back button `title` and the width it needs; returns it.
    static double fitBackTitle(Button& back, const std::string& title);
    void rebuild();
    ViewPtr makeItemView(NavigationItem* owner, bool left);
    void backTapped();

    std::optional<Color> barTint_;
    TitleTextAttributes titleAttributes_;
    bool translucent_ = true;
    NavigationItem* top_ = nullptr;
    NavigationItem* below_ = nullptr;
    std::function<void()> backAction_;
    ViewPtr background_;
    ViewPtr hairline_;
    ViewPtr titleView_;   // custom title view or titleLabel_
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    ViewPtr left_, right_;
    bool rebuilding_ = false;
};

using NavigationBarPtr = std::shared_ptr<NavigationBar>;

}  // namespace ui
