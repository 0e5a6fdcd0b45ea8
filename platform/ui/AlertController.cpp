/*
 * Builds an alert's box from its title, message, text fields, optional content view and actions,
 * and sizes it so it never outgrows the screen. Adding a field, action or content after the view
 * has loaded rebuilds the whole box through loadView. The alert is shown either by modal
 * presentation, where tapping an action dismisses it and the handler runs in the completion, or
 * inside a host view through showIn. In-view alerts are tracked in a static list of weak pointers,
 * so shownInViewOf can find the newest one in a window. acted_ lets only the first tap take
 * effect.
 */
#include "ui/AlertController.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

namespace ui {

namespace {

constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPadding = 20;
const Color kActionBlue = Color::rgba(0, 122 / 255.0, 1, 1);
const Color kDestructiveRed = Color::rgba(1, 59 / 255.0, 48 / 255.0, 1);
const Color kSeparator = Color::black().withAlpha(0.2);
// The tags let layoutContainer find the labels again after loadView has rebuilt them.
constexpr int kTitleTag = 1, kMessageTag = 2, kMessageScrollTag = 3;
// Space kept free between the box and the screen's top and bottom edges.
constexpr double kScreenMargin = 20;
// The most of the text area a title takes when there is a message too.
constexpr double kTitleShare = 0.4;
constexpr double kFieldHeight = 28;

}  // namespace

AlertController::AlertController(const std::string& title, const std::string& message, AlertControllerStyle style)
    : message_(message), style_(style) {
    setTitle(title);
    modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    // buttons_ and actions_ are parallel, because loadView makes one button per action in order;
    // the sender's index picks the action.
    defineAction("actionButtonTapped:", [this](foundation::Object* sender) {
        for (std::size_t i = 0; i < buttons_.size() && i < actions_.size(); ++i)
            if (buttons_[i].get() == sender) {
                // Holds a reference so the action stays alive through the tap.
                auto action = actions_[i];
                tapAction(*action);
                return;
            }
    });
}

AlertController::~AlertController() = default;

void AlertController::addAction(AlertActionPtr action) {
    if (!action) return;
    actions_.push_back(std::move(action));
    if (isViewLoaded()) loadView();
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    // An action-sheet style alert ignores text fields without any notice.
    if (style_ != AlertControllerStyle::Alert) return;
    auto field = std::make_shared<TextField>();
    field->setBackgroundColor(Color::white());
    field->layer().borderWidth = 0.5;
    field->layer().borderColor = kSeparator;
    if (configure) configure(*field);
    textFields_.push_back(std::move(field));
    if (isViewLoaded()) loadView();
}

void AlertController::setContentView(ViewPtr view) {
    // The old content leaves the box before it is replaced.
    if (content_) content_->removeFromSuperview();
    content_ = std::move(view);
    if (isViewLoaded()) loadView();
}

std::vector<std::string> AlertController::actionTitles() const {
    std::vector<std::string> titles;
    for (const auto& a : actions_) titles.push_back(a->title());
    return titles;
}

// Null when the view has not loaded or the action is not one of this alert's.
Button* AlertController::buttonForAction(const AlertAction* action) const {
    for (std::size_t i = 0; i < actions_.size() && i < buttons_.size(); ++i)
        if (actions_[i].get() == action) return buttons_[i].get();
    return nullptr;
}

// Takes the first enabled action with that title, so a disabled duplicate is skipped; false when
// there is none.
bool AlertController::tapAction(const std::string& title) {
    for (const auto& a : actions_)
        if (a->title() == title && a->isEnabled()) {
            auto keep = a;
            tapAction(*keep);
            return true;
        }
    return false;
}

void AlertController::tapAction(AlertAction& action) {
    // Once acted_ is set, every later tap is ignored, even on another action; a disabled action
    // leaves acted_ untouched.
    if (acted_ || !action.isEnabled()) return;
    acted_ = true;
    std::shared_ptr<AlertAction> keep;
    for (const auto& a : actions_)
        if (a.get() == &action) keep = a;
    if (!keep) return;
    // Inside a view, self keeps the controller alive while close detaches it, and the handler runs
    // at once.
    if (inView_) {
        auto self = shared_from_this();
        close();
        if (keep->handler()) keep->handler()(*keep);
        return;
    }
    // When presented, the handler waits for the dismissal to finish, so a test must move the clock
    // before checking it.
    dismissViewControllerAnimated(true, [keep]() {
        if (keep->handler()) keep->handler()(*keep);
    });
}

namespace {
// Alerts shown inside a view, newest last.
std::vector<std::weak_ptr<ViewController>>& inViewAlerts() {
    // Weak entries keep no alert alive; showIn and close prune the expired ones.
    static std::vector<std::weak_ptr<ViewController>> alerts;
    return alerts;
}
}  // namespace

// view() loads the box if needed. Registering last makes this alert the newest for shownInViewOf.
void AlertController::showIn(View& host, const Rect& area) {
    auto root = view();
    inView_ = true;
    root->setFrame(area);
    host.addSubview(root);
    layoutContainer();
    auto& alerts = inViewAlerts();
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(), [](const auto& a) { return a.expired(); }), alerts.end());
    alerts.push_back(weak_from_this());
}

void AlertController::setArea(const Rect& area) {
    // Does nothing unless the alert is shown in a view, loaded, and given a new area.
    if (!inView_ || !viewIfLoaded() || viewIfLoaded()->frame() == area) return;
    viewIfLoaded()->setFrame(area);
    layoutContainer();
}

void AlertController::close() {
    if (!inView_) return;
    inView_ = false;
    // Closing also ends tapping: a later tapAction is ignored.
    acted_ = true;
    if (View* root = viewIfLoaded()) root->removeFromSuperview();
    auto& alerts = inViewAlerts();
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                [this](const auto& a) { return a.expired() || a.lock().get() == this; }),
                 alerts.end());
}

// Walks newest first and returns only an alert still in view in that window; the pointer does not
// own it.
AlertController* AlertController::shownInViewOf(const Window& window) {
    auto& alerts = inViewAlerts();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        // Every entry was pushed by showIn from an AlertController, so the cast holds.
        auto alert = std::static_pointer_cast<AlertController>(it->lock());
        if (alert && alert->inView_ && alert->viewIfLoaded() && alert->viewIfLoaded()->window() == &window)
            return alert.get();
    }
    return nullptr;
}

void AlertController::loadView() {
    // Rebuilt whole when actions are added after loading.
    ViewPtr root = viewIfLoaded() ? view() : nullptr;
    if (!root) {
        ViewController::loadView();
        root = viewIfLoaded() ? view() : nullptr;
        if (!root) return;
        root->setBackgroundColor(Color::black().withAlpha(0.4));
    }
    // The old box, with its labels and buttons, is thrown away, and everything is rebuilt from the
    // current state.
    if (box_) box_->removeFromSuperview();
    buttons_.clear();

    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97));
    box_->layer().cornerRadius = 13;
    box_->setClipsToBounds(true);
    root->addSubview(box_);

    auto titleLabel = std::make_shared<Label>();
    titleLabel->setTag(kTitleTag);
    titleLabel->setText(title());
    titleLabel->setFont(Font::boldSystemFont(17));
    titleLabel->setTextAlignment(TextAlignment::Center);
    titleLabel->setNumberOfLines(0);
    box_->addSubview(titleLabel);

    // The message scrolls inside the box when it is taller than the room
    // the screen leaves it: the title and the buttons always stay in view.
    auto messageScroll = std::make_shared<ScrollView>();
    messageScroll->setTag(kMessageScrollTag);
    messageScroll->setShowsHorizontalScrollIndicator(false);
    box_->addSubview(messageScroll);
    auto messageLabel = std::make_shared<Label>();
    messageLabel->setTag(kMessageTag);
    messageLabel->setText(message_);
    messageLabel->setFont(Font::systemFont(13));
    messageLabel->setTextAlignment(TextAlignment::Center);
    messageLabel->setNumberOfLines(0);
    messageScroll->addSubview(messageLabel);

    // The existing fields and content view move into the new box, so configured text survives a
    // rebuild.
    for (const auto& field : textFields_) box_->addSubview(field);
    if (content_) box_->addSubview(content_);
    for (const auto& action : actions_) {
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(action->title());
        button->setTitleColor(action->style() == AlertActionStyle::Destructive ? kDestructiveRed : kActionBlue);
        button->setTitleColor(Color::gray().withAlpha(0.5), ControlState::Disabled);
        if (Label* label = button->titleLabel())
            label->setFont(action->style() == AlertActionStyle::Cancel ? Font::boldSystemFont(17) : Font::systemFont(17));
        button->setEnabled(action->isEnabled());
        // Taps come back through the named action defined in the constructor.
        button->addTarget(this, "actionButtonTapped:", ControlEvents::TouchUpInside);
        box_->addSubview(button);
        buttons_.push_back(button);
    }
    layoutContainer();
}

void AlertController::layoutContainer() {
    View* root = viewIfLoaded();
    if (!root || !box_) return;
    const Rect b = root->bounds();
    // An action sheet spans the screen less 10 on each side.
    const double width = style_ == AlertControllerStyle::Alert ? kAlertWidth : b.width() - 20;
    const double textWidth = width - 2 * kPadding;
    auto* titleLabel = dynamic_cast<Label*>(box_->viewWithTag(kTitleTag));
    auto* messageScroll = dynamic_cast<ScrollView*>(box_->viewWithTag(kMessageScrollTag));
    auto* messageLabel = messageScroll ? dynamic_cast<Label*>(messageScroll->viewWithTag(kMessageTag)) : nullptr;
    const bool hasTitle = titleLabel && !titleLabel->text().empty();
    const bool hasMessage = messageLabel && !messageLabel->text().empty();
    const double titleHeight = hasTitle ? titleLabel->textSize(textWidth).height : 0;
    const double messageHeight = hasMessage ? messageLabel->textSize(textWidth).height : 0;

    // The box never grows past the screen, whatever its text: the buttons
    // take their room first, then the title (a share of what is left when a
    // message follows it), and the message scrolls in the rest.
    // Two actions share a row when both titles fit half of it.
    const auto fitsHalf = [&](const std::shared_ptr<Button>& button) {
        Label* label = button->titleLabel();
        // A button without a label counts as fitting.
        return !label || label->textSize(width).width <= width / 2 - 16;
    };
    const bool sideBySide = buttons_.size() == 2 && style_ == AlertControllerStyle::Alert &&
                            fitsHalf(buttons_[0]) && fitsHalf(buttons_[1]);
    const double buttonsHeight = kButtonHeight * (sideBySide ? 1.0 : static_cast<double>(buttons_.size()));
    const double boxRoom = b.height() - 2 * kScreenMargin;
    const double fieldsHeight = (kFieldHeight + 8) * static_cast<double>(textFields_.size());
    const double contentHeight =
        content_ ? std::clamp(content_->intrinsicContentSize().height, 0.0, std::max(0.0, boxRoom - buttonsHeight - 2 * kPadding))
                 : 0;
    const double gaps =
        kPadding + (kPadding - 4) + (hasTitle ? 4 : 0) + (hasMessage ? 4 : 0) + fieldsHeight + contentHeight;
    const double textRoom = std::max(0.0, boxRoom - buttonsHeight - gaps);
    // For example, on a 568-point screen with a 20-point title, a 1000-point message and two
    // side-by-side buttons: boxRoom 528, gaps 44, textRoom 440, title 20, message 420, box height
    // 528, top 20.
    const double shownTitle = std::min(titleHeight, hasMessage ? std::max(textRoom * kTitleShare, textRoom - messageHeight)
                                                               : textRoom);
    const double shownMessage = std::min(messageHeight, std::max(0.0, textRoom - shownTitle));

    double y = kPadding;
    if (titleLabel) {
        titleLabel->setHidden(!hasTitle);
        if (hasTitle) {
            titleLabel->setFrame({kPadding, y, textWidth, shownTitle});
            y += shownTitle + 4;
        }
    }
    if (messageScroll) {
        messageScroll->setHidden(!hasMessage);
        if (hasMessage) {
            messageScroll->setFrame({kPadding, y, textWidth, shownMessage});
            // The label keeps its full height inside the scroll view; the content size lets the
            // rest be scrolled into view.
            messageLabel->setFrame({0, 0, textWidth, messageHeight});
            messageScroll->setContentSize({textWidth, messageHeight});
            // Only a message that does not fit takes drags.
            messageScroll->setScrollEnabled(messageHeight > shownMessage);
            y += shownMessage + 4;
        }
    }
    for (auto& field : textFields_) {
        y += 4;
        // Each field is 8 points wider than the text column and centred on it.
        field->setFrame({kPadding - 4, y, textWidth + 8, kFieldHeight});
        y += kFieldHeight + 4;
    }
    if (content_) {
        content_->setFrame({0, y, width, contentHeight});
        y += contentHeight;
    }
    y += kPadding - 4;

    // Two actions sit side by side, others one under another.
    std::vector<ViewPtr> separators;
    // Separators tagged -1 are removed first, so repeated layouts do not stack lines.
    for (const ViewPtr& v : box_->subviews())
        if (v->tag() == -1) separators.push_back(v);
    for (const ViewPtr& v : separators) v->removeFromSuperview();
    auto separator = [&](const Rect& r) {
        auto line = std::make_shared<View>(r);
        line->setTag(-1);
        line->setBackgroundColor(kSeparator);
        line->setUserInteractionEnabled(false);
        box_->addSubview(line);
    };
    if (sideBySide) {
        separator({0, y, width, 0.5});
        buttons_[0]->setFrame({0, y, width / 2, kButtonHeight});
        buttons_[1]->setFrame({width / 2, y, width / 2, kButtonHeight});
        separator({width / 2, y, 0.5, kButtonHeight});
        y += kButtonHeight;
    } else {
        for (auto& button : buttons_) {
            separator({0, y, width, 0.5});
            button->setFrame({0, y, width, kButtonHeight});
            y += kButtonHeight;
        }
    }
    const double x = (b.width() - width) / 2;
    // An alert is centred vertically; an action sheet sits 10 points above the bottom.
    const double top = style_ == AlertControllerStyle::Alert ? (b.height() - y) / 2 : b.height() - 10 - y;
    box_->setFrame({x, top, width, y});
}

}  // namespace ui
