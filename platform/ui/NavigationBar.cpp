/*
 * Builds and lays out a navigation bar's contents from a top item and the item below it. setItems
 * installs a change handler on the top item, so any change to it calls rebuild, which drops the
 * title, item and back views, recreates them (custom views as they are, the rest as drawn buttons)
 * and lays them out at once. layoutSubviews pins the left and right items to the margins, picks
 * the back button's text by what fits beside the centred title, then centres the title, narrowed
 * to fit between the item edges. A shared appearance record seeds each new bar's colours, title
 * attributes and translucency, only when the bar is constructed.
 */
#include "ui/NavigationBar.h"

#include <algorithm>

#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

namespace ui {

namespace {

// Gap between the bar's edges and its items and between items and title; also the x of the
// chevron's tip.
constexpr double kMargin = 8;
constexpr double kChevronWidth = 18;
const Color kDefaultBarColor = Color::rgba(0.97, 0.97, 0.97, 1);

// A bar button drawn by the bar: a title, a cross (the Stop item) or the
// back chevron before its title.
class BarItemButton : public Button {
public:
    enum class Glyph { None, Cross, Chevron };
    explicit BarItemButton(Glyph glyph) : Button(ButtonType::System), glyph_(glyph) {}
    // Reports content whenever a glyph is set, not only when Button itself would, so a glyph with
    // no title is still drawn.
    bool drawsContent() const override { return glyph_ != Glyph::None || Button::drawsContent(); }
    void draw(DrawContext& context) const override {
        Button::draw(context);
        const Color color = currentTitleColor();
        const Rect b = bounds();
        if (glyph_ == Glyph::Cross) {
            // The cross is two 1.5-point diagonals, 14 points across, centred in the bounds.
            const double s = 7, cx = b.midX(), cy = b.midY();
            context.strokeLine({cx - s, cy - s}, {cx + s, cy + s}, color, 1.5);
            context.strokeLine({cx - s, cy + s}, {cx + s, cy - s}, color, 1.5);
        } else if (glyph_ == Glyph::Chevron) {
            // The tip sits at x = 8 on the vertical centre and the arms reach 7 to the right and
            // 10 up and down, so the chevron spans x 8 to 15, inside the 18 points the back
            // button's content inset reserves.
            const double x = kMargin, cy = b.midY();
            context.strokeLine({x + 7, cy - 10}, {x, cy}, color, 2.5);
            context.strokeLine({x, cy}, {x + 7, cy + 10}, color, 2.5);
        }
    }
    std::string className() const override { return "BarButton"; }

private:
    Glyph glyph_;
};

}  // namespace

NavigationBarAppearance& NavigationBar::appearance() {
    // One record shared by every bar, made on first use.
    static NavigationBarAppearance proxy;
    return proxy;
}

// Bars already made keep the values they took when they were constructed.
void NavigationBar::resetAppearance() { appearance() = NavigationBarAppearance{}; }

// Placed 20 down, below the status bar, at full screen width and 44 high; the background and
// hairline get their frames in layoutSubviews.
NavigationBar::NavigationBar() : View(Rect{0, StatusBarHeight, Screen::main().bounds().width(), Height}) {
    background_ = std::make_shared<View>();
    background_->setUserInteractionEnabled(false);
    hairline_ = std::make_shared<View>();
    hairline_->setUserInteractionEnabled(false);
    hairline_->setBackgroundColor(Color::black().withAlpha(0.3));
    addSubview(background_);
    addSubview(hairline_);
    // Made once and reused; rebuild adds it as a subview only when no custom title view is set.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);

    const NavigationBarAppearance& look = appearance();
    // Only fields the appearance sets are applied; the rest keep the bar's defaults.
    if (look.tintColor) setTintColor(look.tintColor);
    barTint_ = look.barTintColor;
    if (look.titleTextAttributes) titleAttributes_ = *look.titleTextAttributes;
    if (look.translucent) translucent_ = *look.translucent;
    background_->setBackgroundColor(barTint_.value_or(kDefaultBarColor));
}

NavigationBar::~NavigationBar() {
    // Clears the top item's handler so the item keeps no callback bound to this bar.
    if (top_) top_->setChangeHandler({});
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    background_->setBackgroundColor(barTint_.value_or(kDefaultBarColor));
}

void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& attributes) {
    titleAttributes_ = attributes;
    rebuild();
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    // Translucency changes where the container places its content, not the bar's own layout, so
    // the superview is asked to lay out.
    if (superview()) superview()->setNeedsLayout();
}

void NavigationBar::setItems(NavigationItem* top, NavigationItem* below) {
    // Only a replaced item loses its handler; the item below never gets one, so changes to it show
    // only at the next rebuild.
    if (top_ && top_ != top) top_->setChangeHandler({});
    top_ = top;
    below_ = below;
    if (top_) {
        foundation::Weak<NavigationBar> self(this);
        // The handler holds the bar weakly, so the item does not keep the bar alive.
        top_->setChangeHandler([self]() {
            if (NavigationBar* bar = self.get()) bar->rebuild();
        });
    }
    rebuild();
}

// These accessors return null for a view that is no longer a subview of this bar; titleLabel also
// needs the label to be the current title view.
View* NavigationBar::titleView() const { return titleView_ && titleView_->superview() == this ? titleView_.get() : nullptr; }
Label* NavigationBar::titleLabel() const {
    return titleView_ == titleLabel_ && titleLabel_->superview() == this ? titleLabel_.get() : nullptr;
}
Button* NavigationBar::backButton() const {
    return backButton_ && backButton_->superview() == this ? backButton_.get() : nullptr;
}
View* NavigationBar::leftView() const { return left_ && left_->superview() == this ? left_.get() : nullptr; }
View* NavigationBar::rightView() const { return right_ && right_->superview() == this ? right_.get() : nullptr; }

std::string NavigationBar::backTitle() const {
    // The back text is the item below's back item title, else its title, else "Back"; with no item
    // below it is empty.
    if (!below_) return "";
    if (BarButtonItemPtr back = below_->backBarButtonItem(); back && !back->title().empty()) return back->title();
    if (!below_->title().empty()) return below_->title();
    return "Back";
}

void NavigationBar::backTapped() {
    if (backAction_) {
        // Copied first so the callable stays alive if running it resets or replaces backAction_.
        auto action = backAction_;
        action();
    }
}

ViewPtr NavigationBar::makeItemView(NavigationItem* owner, bool left) {
    BarButtonItemPtr item = left ? owner->leftBarButtonItem() : owner->rightBarButtonItem();
    if (!item) return nullptr;
    // A custom view is used as it is, taking the item's accessibility label only if it has none of
    // its own.
    if (ViewPtr custom = item->customView()) {
        if (custom->accessibilityLabel.empty()) custom->accessibilityLabel = item->accessibilityLabel;
        item->setShownView(custom.get());
        return custom;
    }
    // The Stop item draws a cross, is 30 wide and is never bold.
    const bool cross = item->systemItem() == BarButtonSystemItem::Stop;
    auto button = std::make_shared<BarItemButton>(cross ? BarItemButton::Glyph::Cross : BarItemButton::Glyph::None);
    const bool bold = item->style() == BarButtonItemStyle::Done && !cross;
    button->setTitle(item->title());
    if (item->image()) button->setImage(item->image());
    button->setTitleColor(item->tintColor.value_or(tintColor()));
    // Disabled titles use the same colour at 30% alpha.
    button->setTitleColor(item->tintColor.value_or(tintColor()).withAlpha(0.3), ControlState::Disabled);
    if (Label* label = button->titleLabel()) label->setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    button->setEnabled(item->isEnabled());
    button->accessibilityLabel = item->accessibilityLabel;
    // Taps go to the item itself as its "barButtonItemTapped" action.
    button->addTarget(item.get(), "barButtonItemTapped", ControlEvents::TouchUpInside);
    Size size = button->intrinsicContentSize();
    // Width is the title's width plus 8, at least the image width plus 8, and never under 30: a
    // 20-point title gives 28, raised to 30; a 60-point one gives 68.
    double width = cross ? 30 : std::max(size.width, 0.0) + 8;
    if (item->image() && !cross) width = std::max(width, item->image()->size().width + 8);
    // Placed at the origin; layoutSubviews moves it into position.
    button->setFrame({0, 0, std::max(width, 30.0), Height});
    item->setShownView(button.get());
    return button;
}

void NavigationBar::rebuild() {
    // A call made while a rebuild is running is ignored; the running one finishes the job.
    if (rebuilding_) return;
    rebuilding_ = true;
    for (ViewPtr* v : {&titleView_, &left_, &right_}) {
        // Only views still inside this bar are removed, but every reference is dropped.
        if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
        v->reset();
    }
    if (backButton_) backButton_->removeFromSuperview();
    backButton_.reset();

    if (top_) {
        if (ViewPtr custom = top_->titleView()) {
            titleView_ = custom;
        } else {
            titleLabel_->setText(top_->title());
            titleLabel_->setFont(titleAttributes_.font ? titleAttributes_.font : Font::boldSystemFont(17));
            titleLabel_->setTextColor(titleAttributes_.foregroundColor.value_or(Color::black()));
            titleView_ = titleLabel_;
        }
        addSubview(titleView_);
        // A left item takes the back button's place; the back button needs an item below and a top
        // item that does not hide it.
        left_ = makeItemView(top_, true);
        if (left_) {
            addSubview(left_);
        } else if (below_ && !top_->hidesBackButton()) {
            auto back = std::make_shared<BarItemButton>(BarItemButton::Glyph::Chevron);
            back->setTitle(backTitle());
            back->setTitleColor(tintColor());
            if (Label* label = back->titleLabel()) label->setFont(Font::systemFont(17));
            // The 26-point left inset (margin 8 plus chevron 18) keeps the title clear of the
            // drawn chevron.
            back->setContentEdgeInsets({0, kMargin + kChevronWidth, 0, 0});
            foundation::Weak<NavigationBar> self(this);
            // The action is defined on the button and targeted at itself; it reaches the bar
            // through a weak reference.
            back->defineAction("back", [self](foundation::Object*) {
                if (NavigationBar* bar = self.get()) bar->backTapped();
            });
            back->addTarget(back.get(), "back", ControlEvents::TouchUpInside);
            // Gives the full title its width here; layoutSubviews may shorten it.
            fitBackTitle(*back, back->currentTitle());
            backButton_ = back;
            addSubview(backButton_);
        }
        right_ = makeItemView(top_, false);
        if (right_) addSubview(right_);
    }
    rebuilding_ = false;
    setNeedsLayout();
    // Laid out at once so the new views have their frames when rebuild returns.
    layoutSubviews();
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    // The background runs from y = -20 to 44, under the status bar; the hairline is a 0.5-point
    // line just below the bar's bottom edge.
    background_->setFrame({0, -StatusBarHeight, w, Height + StatusBarHeight});
    hairline_->setFrame({0, Height, w, 0.5});

    // Uses the frame size, replacing any dimension of zero or less with the intrinsic one when
    // that is positive.
    auto itemSize = [](View& v) {
        Size s = v.frame().size;
        if (s.width <= 0 || s.height <= 0) {
            Size i = v.intrinsicContentSize();
            if (s.width <= 0 && i.width > 0) s.width = i.width;
            if (s.height <= 0 && i.height > 0) s.height = i.height;
        }
        return s;
    };
    // The inner limits the title may reach; the items below move them inward.
    double leftEdge = kMargin, rightEdge = w - kMargin;
    if (left_ && left_->superview() == this) {
        const Size s = itemSize(*left_);
        left_->setFrame({kMargin, (Height - s.height) / 2, s.width, s.height});
        leftEdge = left_->frame().maxX() + kMargin;
    }
    if (right_ && right_->superview() == this) {
        const Size s = itemSize(*right_);
        right_->setFrame({w - kMargin - s.width, (Height - s.height) / 2, s.width, s.height});
        rightEdge = right_->frame().minX() - kMargin;
    }
    if (backButton_ && backButton_->superview() == this) {
        // As the platform does: the previous screen's title when it fits
        // beside the centred title, else "Back", else the chevron alone.
        double titleWidth = 0;
        if (titleView_ && titleView_->superview() == this) {
            const double widest = titleView_ == titleLabel_ ? titleLabel_->intrinsicContentSize().width
                                                            : itemSize(*titleView_).width;
            // The label's full text width, or the custom view's width, capped at twice the
            // distance from the centre to the right limit, the most a centred title can take.
            titleWidth = std::min(widest, std::max(0.0, 2 * (rightEdge - w / 2)));
        }
        // Room left of the centred title: with a 320 bar and a 100-point title, (320 - 100) / 2 -
        // 8 = 102.
        const double room = (w - titleWidth) / 2 - kMargin;
        const std::string full = backTitle();
        std::string chosen;
        // Each try sets the button's title; if neither fits, chosen stays empty and the chevron
        // shows alone.
        for (const std::string& candidate : {full, std::string("Back")})
            if (fitBackTitle(*backButton_, candidate) <= room) {
                chosen = candidate;
                break;
            }
        fitBackTitle(*backButton_, chosen);
        // The button starts at x = 0 and its width already includes the margin, so none is added.
        leftEdge = backButton_->frame().maxX();
    }
    if (titleView_ && titleView_->superview() == this) {
        Size s = titleView_ == titleLabel_ ? titleLabel_->intrinsicContentSize() : itemSize(*titleView_);
        if (titleView_ == titleLabel_) s.height = Height;
        // Centred on the bar, narrowed to fit between the items.
        const double room = std::max(0.0, 2 * std::min(w / 2 - leftEdge, rightEdge - w / 2));
        const double width = std::min(s.width, room);
        titleView_->setFrame({(w - width) / 2, (Height - s.height) / 2, width, s.height});
    }
}

double NavigationBar::fitBackTitle(Button& back, const std::string& title) {
    if (back.currentTitle() != title) back.setTitle(title);
    // The chevron alone still says where it leads.
    back.accessibilityLabel = title.empty() ? "Back" : "";
    const Size size = back.intrinsicContentSize();
    // An empty title gives 8 + 18 + 12 = 38; otherwise the intrinsic width, at least 8 + 18 + 20 =
    // 46.
    const double width = title.empty() ? kMargin + kChevronWidth + 12 : std::max(size.width, kMargin + kChevronWidth + 20);
    back.setFrame({0, 0, width, Height});
    return width;
}

void NavigationBar::tintColorDidChange() {
    // Buttons take the tint only when built, so a tint change rebuilds them.
    rebuild();
}

}  // namespace ui
