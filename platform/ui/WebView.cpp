#include "ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>

#include <cairo.h>

#include "foundation/CivilDays.h"
#include "ui/AlertController.h"
#include "ui/DatePicker.h"
#include "ui/Draw.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "web/PageProcess.h"
#include "web/Wire.h"

namespace ui {

namespace wire = web::wire;

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

Rect unite(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// The last picture the page process drew, where it lies on the page.
class PageView : public View {
public:
    std::shared_ptr<const wire::Shown> picture;
    ~PageView() override { drop(); }
    void show(std::shared_ptr<const wire::Shown> next) {
        if (next == picture) return;
        drop();
        picture = std::move(next);
    }
    void draw(DrawContext& context) const override {
        if (!picture || picture->pixelsWide == 0 || picture->pixelsHigh == 0) return;
        if (!surface_) {
            // The frame's rows, read in place.
            auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(picture->pixels.data()));
            surface_ = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(picture->pixelsWide),
                                                           static_cast<int>(picture->pixelsHigh),
                                                           static_cast<int>(picture->pixelsWide) * 4);
        }
        cairo_t* cr = context.cairo();
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, bounds().width(), bounds().height());
        cairo_clip(cr);
        cairo_scale(cr, bounds().width() / picture->pixelsWide, bounds().height() / picture->pixelsHigh);
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    bool drawsContent() const override { return picture != nullptr; }
    std::string className() const override { return "WebPage"; }

private:
    void drop() {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
    mutable cairo_surface_t* surface_ = nullptr;
};

// The page moves as the page process scrolls it: a finger's drag and a
// swipe go there (to the box under the finger first) and the offset
// follows what the page reports; a touch that ends without moving is a tap,
// one held still is a long press (it selects the word there).
class PageScrollView : public ScrollView {
public:
    static constexpr double kHoldSeconds = 0.5;
    WebView* owner = nullptr;
    ~PageScrollView() override { stopHold(); }
    std::string className() const override { return "WebScrollView"; }
    void touchesBegan(Point p) override {
        start_ = last_ = p;
        moved_ = held_ = false;
        stopHold();
        hold_ = foundation::RunLoop::main().schedule(kHoldSeconds, [this] {
            hold_ = 0;
            held_ = true;
            if (owner) owner->holdAt(start_);
        });
    }
    void touchesMoved(Point p) override {
        if (held_ || (!moved_ && std::hypot(p.x - start_.x, p.y - start_.y) < 10)) return;
        stopHold();
        if (owner) owner->swipeAt(start_, last_.x - p.x, last_.y - p.y, moved_);
        moved_ = true;
        last_ = p;
    }
    void touchesEnded(Point p) override {
        stopHold();
        if (!moved_ && !held_ && owner) owner->tapAt(p);
        moved_ = held_ = false;
    }
    void touchesCancelled() override {
        stopHold();
        moved_ = held_ = false;
    }
    void userScroll(Point target) override {
        if (!owner || !isScrollEnabled()) return;
        const Rect area = owner->visibleArea();
        const Point offset = contentOffset();
        owner->swipeAt({offset.x + area.midX(), offset.y + area.midY()}, target.x - offset.x, target.y - offset.y);
    }
    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        if (owner) owner->setNeedsLayout();
    }

private:
    void stopHold() {
        if (hold_) foundation::RunLoop::main().cancel(hold_);
        hold_ = 0;
    }
    Point start_, last_;
    bool moved_ = false, held_ = false;
    foundation::TimerId hold_ = 0;
};

// Runs of white space as single spaces, none at the ends.
std::string collapse(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The host (and port) of an address: what a page's dialog is titled with,
// so that a page cannot pass its words off as the app's.
std::string hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    std::string authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - scheme - 3);
    const auto at = authority.rfind('@');
    return at == std::string::npos ? authority : authority.substr(at + 1);
}

// A dialog's title: the page's host, or, for a frame of another origin,
// that it comes from a page embedded in it (at its host, when known).
std::string dialogTitle(const std::string& page, const std::string& from) {
    const std::string host = hostOf(page), frame = hostOf(from);
    if (from.empty() || frame == host) return host;
    return frame.empty() ? "An embedded page on this page" : "An embedded page at " + frame;
}

}  // namespace

WebView::WebView() { setUp(); }

WebView::WebView(const Rect& frame) : View(frame) { setUp(); }

void WebView::setUp() {
    setBackgroundColor(Color::white());
    auto scroll = std::make_shared<PageScrollView>();
    scroll->owner = this;
    scroll->setFrame(bounds());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll_ = scroll;
    content_ = std::make_shared<PageView>();
    scroll_->addSubview(content_);
    addSubview(scroll_);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    addSubview(spinner_);
    failure_ = std::make_shared<Label>();
    failure_->setText(kFailureText);
    failure_->setTextColor(Color{0.4, 0.4, 0.4, 1});
    failure_->setTextAlignment(TextAlignment::Center);
    failure_->setNumberOfLines(0);
    failure_->setHidden(true);
    addSubview(failure_);
    notice_ = std::make_shared<Label>();
    notice_->setText(kCannotOpenText);
    notice_->setTextColor(Color::white());
    notice_->setBackgroundColor(Color{0.2, 0.2, 0.2, 0.9});
    notice_->setTextAlignment(TextAlignment::Center);
    notice_->setNumberOfLines(0);
    notice_->setHidden(true);
    addSubview(notice_);
}

WebView::~WebView() {
    cancelRelease();
    for (foundation::TimerId timer : {noticeTimer_, watchdog_, replyTimer_})
        if (timer) foundation::RunLoop::main().cancel(timer);
    if (auto* scroll = dynamic_cast<PageScrollView*>(scroll_.get())) scroll->owner = nullptr;
    dropAsks();
    process_.reset();
}

void WebView::loadRequest(const net::URLRequest& request) {
    request_ = request;
    ++loads_;
    showNotice(false);
    released_ = false;
    restoreScroll_.reset();
    // The page asked is left: its pickers and dialogs go with it.
    dropAsks();
    dialogTimes_.clear();
    dialogsStopped_ = false;
    // Its dialogs are counted for it from now: one that comes before a frame
    // has named the page is not counted, or stopped, anew by that frame.
    dialogPage_ = request.url.substr(0, request.url.find('#'));
    startLoad(request.url);
    loadSent_ = sent_;
}

void WebView::startLoad(const std::string& url) {
    failed_ = cutShort_ = stoppedSilent_ = silentFailure_ = false;
    // A new load's server is given its own minute, from when the page
    // process takes it.
    if (replyTimer_) foundation::RunLoop::main().cancel(replyTimer_);
    replyTimer_ = 0;
    timing_ = false;
    if (!ensureProcess()) {
        failed_ = true;
        loading_ = false;
        setNeedsLayout();
        return;
    }
    loading_ = true;
    spinner_->startAnimating();
    const Rect area = visibleArea();
    const double w = area.width() > 0 ? area.width() : Screen::main().bounds().width();
    const double h = area.height() > 0 ? area.height() : Screen::main().bounds().height();
    sizeSent_[0] = w;
    sizeSent_[1] = h;
    wire::Writer out;
    out.str(url);
    out.f64(w);
    out.f64(h);
    send(static_cast<int>(wire::Kind::Load), out.bytes());
    setNeedsLayout();
}

bool WebView::ensureProcess() {
    if (process_) return true;
    std::weak_ptr<View> weak = weak_from_this();
    web::PageProcess::Callbacks callbacks;
    callbacks.shown = [weak](std::shared_ptr<const wire::Shown> shown) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->shown(std::move(shown));
    };
    callbacks.ended = [weak](int) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->processEnded();
    };
    callbacks.ask = [weak](const wire::Ask& ask) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->asked(ask);
    };
    std::string error;
    process_ = web::PageProcess::start(Screen::main().scale(), std::move(callbacks), error);
    if (!process_) foundation::print("web view: " + error);
    sent_ = answered_ = loadSent_ = 0;
    refused_ = 0;
    lastAsk_ = 0;
    heardAt_ = foundation::clock().now();
    heardReal_ = std::chrono::steady_clock::now();
    heardFrames_ = process_ ? process_->framesHeard() : 0;
    ++processes_;
    return process_ != nullptr;
}

std::uint64_t WebView::send(int kind, const std::string& body) {
    if (!process_) return 0;
    if (answered_ >= sent_) awaitedSince_ = foundation::clock().now();
    wire::Writer out;
    out.u64(++sent_);
    out.bytes() += body;
    process_->send(static_cast<wire::Kind>(kind), std::move(out.bytes()));
    armWatchdog();
    return sent_;
}

// While an answer is awaited the process is sent a heartbeat now and then,
// which it answers from its own main loop however long its engine works:
// only a process that answers nothing, not even those, is taken as hung.
void WebView::armWatchdog() {
    if (watchdog_ || !process_ || answered_ >= sent_) return;
    const double deadline = std::max(heardAt_, awaitedSince_) + kAnswerLimit;
    const double wait = std::clamp(deadline - foundation::clock().now(), 0.0, kBeatSeconds);
    std::weak_ptr<View> weak = weak_from_this();
    watchdog_ = foundation::RunLoop::main().schedule(wait, [weak] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->watchdog_ = 0;
        if (!self->process_ || self->answered_ >= self->sent_) return;
        // Read from it since the last look (its reader counts each frame,
        // however long this thread took to come here).
        self->noteHeard();
        // Silent all that time while an answer is awaited: the page hangs
        // its process.
        if (foundation::clock().now() >= std::max(self->heardAt_, self->awaitedSince_) + kAnswerLimit) {
            self->endProcess();
            self->processEnded();
            return;
        }
        self->process_->beat();
        self->armWatchdog();
    });
}

void WebView::noteHeard() {
    const std::uint64_t frames = process_->framesHeard();
    if (frames == heardFrames_) return;
    heardFrames_ = frames;
    heardAt_ = foundation::clock().now();
    heardReal_ = std::chrono::steady_clock::now();
}

// A load whose server goes silent (it never answers, or stops after a part
// of the page) ends as a phone's web view times out its request, rather
// than spinning for ever; silence is what the load receives, not the time it
// takes, so a slow page whose parts keep coming goes on.
void WebView::watchReply() {
    if (!loading_) {
        if (replyTimer_) foundation::RunLoop::main().cancel(replyTimer_);
        replyTimer_ = 0;
        timing_ = false;
        return;
    }
    if (!timing_) {
        timing_ = true;
        receivedAt_ = foundation::clock().now();
    }
    // The page waits for the person: nothing of its load is taken meanwhile.
    if (!pageDialogs_.empty()) {
        if (replyTimer_) foundation::RunLoop::main().cancel(replyTimer_);
        replyTimer_ = 0;
        return;
    }
    if (replyTimer_) return;
    std::weak_ptr<View> weak = weak_from_this();
    const double wait = std::max(0.0, receivedAt_ + kReplyLimit - foundation::clock().now());
    replyTimer_ = foundation::RunLoop::main().schedule(wait, [weak] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->replyTimer_ = 0;
        if (!self->process_ || !self->loading_ || !self->pageDialogs_.empty()) return;
        // Something came meanwhile: timed from then.
        if (foundation::clock().now() < self->receivedAt_ + kReplyLimit) return self->watchReply();
        self->stoppedSilent_ = true;
        self->send(static_cast<int>(wire::Kind::Stop), std::string());
    });
}

void WebView::keepSpareProcess() { web::PageProcess::keepSpare(Screen::main().scale()); }

void WebView::endProcess() {
    // A page whose process is gone asks nothing any more.
    dropAsks();
    process_.reset();
    for (foundation::TimerId* timer : {&watchdog_, &replyTimer_}) {
        if (*timer) foundation::RunLoop::main().cancel(*timer);
        *timer = 0;
    }
}

void WebView::processEnded() {
    // A crash, a runaway or a memory blow-up of the page: its process is
    // gone, and the view says the page could not be shown.
    endProcess();
    shown_.reset();
    static_cast<PageView*>(content_.get())->show(nullptr);
    loading_ = false;
    failed_ = true;
    cutShort_ = false;
    spinner_->stopAnimating();
    if (isFirstResponder()) resignFirstResponder();
    setNeedsLayout();
}

void WebView::shown(std::shared_ptr<const wire::Shown> shown) {
    if (!process_ || shown->seq > sent_) return;
    heardFrames_ = process_->framesHeard();
    heardAt_ = foundation::clock().now();
    heardReal_ = std::chrono::steady_clock::now();
    // A spare's warm-up frame, before it took this view's first request.
    if (shown->seq == 0) return;
    answered_ = std::max(answered_, shown->seq);
    if (shown->received != received_) {
        received_ = shown->received;
        receivedAt_ = foundation::clock().now();
    }
    auto* page = static_cast<PageView*>(content_.get());
    if (!shown->samePixels) page->show(shown->pixelsWide > 0 ? shown : nullptr);
    shown_ = std::move(shown);
    const bool settled = answered_ >= sent_;
    if (settled) {
        loading_ = (shown_->flags & wire::kLoading) != 0;
        failed_ = (shown_->flags & wire::kFailed) != 0;
        cutShort_ = failed_ && (shown_->flags & wire::kCutShort) != 0;
        // A link's next page whose server fell silent leaves the page before
        // shown, and the engine calls the stop no failure: it is one, said
        // below the page that stays, until another load begins.
        if (loading_) silentFailure_ = false;
        else if (stoppedSilent_ && !failed_ && shown_->pixelsWide > 0) silentFailure_ = true;
        stoppedSilent_ = stoppedSilent_ && loading_;
        if (silentFailure_) failed_ = cutShort_ = true;
        watchReply();
    }
    if (loading_) spinner_->startAnimating();
    else spinner_->stopAnimating();
    if (!shown_->url.empty() && shown_->url != "about:blank") {
        url_ = shown_->url;
        // Another page: its dialogs are its own, counted and stopped anew. A
        // frame sent before the page process took the load shows the page before.
        const std::string document = url_.substr(0, url_.find('#'));
        if (document != dialogPage_ && shown_->seq >= loadSent_) {
            dialogPage_ = document;
            dialogTimes_.clear();
            dialogsStopped_ = false;
        }
    }
    // This view's first page shows: a spare is started for the next view
    // now, so that it does not slow this page's start.
    if (settled && !loading_ && !renewed_) {
        renewed_ = true;
        web::PageProcess::renewSpare(Screen::main().scale());
    }
    if (shown_->refused > refused_) showNotice(true);
    refused_ = shown_->refused;
    // A field that took the focus from a tap takes the typing; one that
    // lost it gives it back.
    const bool focus = (shown_->flags & wire::kFocus) != 0;
    if (settled && focus && tapped_ && !isFirstResponder()) becomeFirstResponder();
    else if (settled && !focus && isFirstResponder()) resignFirstResponder();
    if (settled) tapped_ = false;
    if (settled && restoreScroll_ && !loading_) {
        wire::Writer out;
        out.f64(restoreScroll_->x);
        out.f64(restoreScroll_->y);
        restoreScroll_.reset();
        send(static_cast<int>(wire::Kind::ScrollTo), out.bytes());
    }
    setNeedsLayout();
}

void WebView::asked(const wire::Ask& ask) {
    if (!process_) return;
    if (ask.type == wire::Ask::Type::Closed) {
        // The page went on: its question is no longer asked, and no answer goes.
        waitingAsks_.erase(std::remove_if(waitingAsks_.begin(), waitingAsks_.end(),
                                          [&](const wire::Ask& a) { return a.id == ask.id; }),
                           waitingAsks_.end());
        if (dialog_ && dialogId_ == ask.id) {
            closeDialog();
            showNextAsk();
        }
        dialogEnded(ask.id);
        return;
    }
    if (ask.type == wire::Ask::Type::Options) {
        // The page changed the options of a list asked before: the list
        // shows them as they are now.
        if (dialog_ && dialogId_ == ask.id) {
            if (dialogUpdate_) dialogUpdate_(ask);
            return;
        }
        for (auto& waiting : waitingAsks_)
            if (waiting.id == ask.id) {
                waiting = ask;
                return;
            }
        // Its list was answered or closed before these options came.
        if (ask.id <= lastAsk_) return;
    }
    lastAsk_ = std::max(lastAsk_, ask.id);
    const bool dialog = ask.type == wire::Ask::Type::Alert || ask.type == wire::Ask::Type::Confirm ||
                        ask.type == wire::Ask::Type::Prompt;
    if (dialog && dialogsStopped_) {
        answerDismissed(ask);
        return;
    }
    if (dialog) {
        pageDialogs_.insert(ask.id);
        watchReply();
    }
    waitingAsks_.push_back(ask);
    showNextAsk();
}

namespace {

std::string answerBody(std::uint32_t id, std::uint32_t value, const std::string& text) {
    wire::Writer out;
    out.u32(id);
    out.u32(value);
    out.str(text);
    return std::move(out.bytes());
}

std::string choiceBody(const wire::Choice& choice) {
    wire::Writer out;
    choice.write(out);
    return std::move(out.bytes());
}

std::string cancelledBody(std::uint32_t id) {
    wire::Choice choice;
    choice.id = id;
    choice.cancelled = true;
    return choiceBody(choice);
}

}  // namespace

void WebView::answerDismissed(const wire::Ask& ask) {
    dialogEnded(ask.id);
    if (!process_) return;
    if (ask.type == wire::Ask::Type::Options) {
        send(static_cast<int>(wire::Kind::Choose), cancelledBody(ask.id));
        return;
    }
    send(static_cast<int>(wire::Kind::Answer), answerBody(ask.id, ask.type == wire::Ask::Type::Alert ? 1 : 0, ""));
}

void WebView::dialogEnded(std::uint32_t id) {
    if (pageDialogs_.erase(id) == 0 || !pageDialogs_.empty()) return;
    // Whatever came for the load while the page waited is taken from now.
    if (timing_) receivedAt_ = foundation::clock().now();
    watchReply();
}

void WebView::showNextAsk() {
    // One at a time, and only on screen: off it the page waits.
    while (!dialog_ && !waitingAsks_.empty() && window() && process_) {
        const wire::Ask ask = std::move(waitingAsks_.front());
        waitingAsks_.pop_front();
        showAsk(ask);
    }
}

void WebView::closeDialog() {
    if (dialog_) dialog_->close();
    dialog_.reset();
    dialogId_ = 0;
    dialogDismissed_ = nullptr;
    dialogUpdate_ = nullptr;
}

void WebView::dropAsks() {
    closeDialog();
    waitingAsks_.clear();
    pageDialogs_.clear();
}

namespace {

// A select's options as a list that scrolls: option-group labels shown but
// not chosen, disabled options shown but refused, the current one marked; a
// multiple select's rows tick and untick.
class OptionList : public TableView, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kMostRowsShown = 8.5;
    std::vector<wire::Ask::Option> options;
    bool multiple = false;
    std::function<void(std::size_t)> chosen;
    std::vector<bool> inGroup;
    // Above the rows, where the list opens: how many of the select's options
    // the list holds, when not all; wrapped, never cut.
    std::string note;
    static constexpr double kNoteInset = 15, kNoteMargin = 8;
    // The rows the user ticked or unticked, by their options' keys: kept
    // when the page changes its options meanwhile.
    std::map<std::uint32_t, bool> ticks;

    // The page's options as they are now.
    void update(std::vector<wire::Ask::Option> now) {
        options = std::move(now);
        for (auto& option : options)
            if (auto it = ticks.find(option.key); it != ticks.end() && option.enabled && !option.groupLabel)
                option.selected = it->second;
        setUp();
        reloadData();
    }
    // A multiple list's rows ticked, each by its option's key and label.
    wire::Choice ticked(std::uint32_t id) const {
        wire::Choice choice;
        choice.id = id;
        for (const auto& option : options)
            if (option.selected && option.enabled && !option.groupLabel && !option.gone)
                choice.rows.emplace_back(option.key, option.label);
        return choice;
    }

    OptionList() : TableView(Rect{}, TableViewStyle::Plain) {}
    void setUp() {
        // Options under a group's label are set in from it.
        bool group = false;
        inGroup.clear();
        for (const auto& option : options) {
            group = group || option.groupLabel;
            inGroup.push_back(group && !option.groupLabel);
        }
        registerClass<TableViewCell>("option");
        setRowHeight(kRowHeight);
        setDataSource(this);
        setDelegate(this);
    }
    // Where the list opens: at a row just found gone (the person looks for
    // what they tapped), else at the current choice.
    std::optional<std::size_t> current() const {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].gone) return i;
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].selected && !options[i].groupLabel) return i;
        return std::nullopt;
    }
    int tableViewNumberOfRowsInSection(TableView*, int) override { return static_cast<int>(options.size()); }
    std::shared_ptr<Label> noteLabel() const {
        auto label = std::make_shared<Label>();
        label->setText(note);
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::gray());
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        return label;
    }
    double noteWidth() const { return std::max(40.0, (bounds().width() > 0 ? bounds().width() : 270) - 2 * kNoteInset); }
    ViewPtr tableViewViewForHeaderInSection(TableView*, int) override {
        if (note.empty()) return nullptr;
        auto box = std::make_shared<View>();
        box->setBackgroundColor(Color::rgba(0.97, 0.97, 0.97, 1));
        auto label = noteLabel();
        label->setFrame({kNoteInset, kNoteMargin, noteWidth(), label->textSize(noteWidth()).height});
        box->addSubview(label);
        return box;
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView*, int) override {
        if (note.empty()) return 0.0;
        return noteLabel()->textSize(noteWidth()).height + 2 * kNoteMargin;
    }
    // The note wraps at the list's width: measured again when it changes.
    void layoutSubviews() override {
        if (!note.empty() && bounds().width() > 0 && bounds().width() != notedWidth_) {
            notedWidth_ = bounds().width();
            reloadData();
        }
        TableView::layoutSubviews();
    }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& ip) override {
        auto cell = table->dequeueReusableCell("option", ip);
        if (!cell || ip.row < 0 || ip.row >= static_cast<int>(options.size())) return cell;
        const auto& option = options[static_cast<std::size_t>(ip.row)];
        Label& label = *cell->textLabel();
        label.setText(option.gone ? option.label + WebView::kGoneSuffix : option.label);
        cell->indentationLevel = inGroup[static_cast<std::size_t>(ip.row)] ? 2 : 0;
        label.setFont(option.groupLabel ? Font::boldSystemFont(15) : Font::systemFont(17));
        label.setTextColor(option.groupLabel ? Color::gray() : option.enabled ? Color::black() : Color{0.6, 0.6, 0.6, 1});
        const bool choosable = option.enabled && !option.groupLabel && !option.gone;
        cell->setAccessoryType(option.selected && !option.groupLabel && !option.gone ? TableViewCellAccessoryType::Checkmark
                                                                                     : TableViewCellAccessoryType::None);
        cell->setSelectionStyle(choosable ? TableViewCellSelectionStyle::Default : TableViewCellSelectionStyle::None);
        return cell;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        if (ip.row < 0 || ip.row >= static_cast<int>(options.size())) return std::nullopt;
        const auto& option = options[static_cast<std::size_t>(ip.row)];
        if (option.groupLabel || !option.enabled || option.gone) return std::nullopt;
        return ip;
    }
    void tableViewDidSelectRowAtIndexPath(TableView* table, const IndexPath& ip) override {
        if (!multiple) {
            if (chosen) chosen(static_cast<std::size_t>(ip.row));
            return;
        }
        auto& option = options[static_cast<std::size_t>(ip.row)];
        option.selected = !option.selected;
        ticks[option.key] = option.selected;
        table->deselectRow(ip, false);
        if (auto cell = table->cellForRowAtIndexPath(ip))
            cell->setAccessoryType(option.selected ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
    }
    Size intrinsicContentSize() const override {
        return {320, std::min(static_cast<double>(options.size()), kMostRowsShown) * kRowHeight};
    }
    std::string className() const override { return "WebOptionList"; }

private:
    double notedWidth_ = 0;
};

// A list that holds fewer of the select's options than it has says so.
std::string listNote(const wire::Ask& ask) {
    // The first options it holds: not groups' labels, rows gone, or those chosen past them.
    const auto listed = static_cast<std::uint32_t>(std::count_if(ask.options.begin(), ask.options.end(), [](const wire::Ask::Option& o) {
        return !o.groupLabel && !o.gone && !o.past;
    }));
    if (ask.count <= listed) return "";
    // Thousands set apart, as the phone's locale writes them.
    const auto number = [](std::uint32_t n) {
        std::string out;
        for (;;) {
            const unsigned group = n % 1000;
            n /= 1000;
            char part[8];
            if (n > 0) std::snprintf(part, sizeof part, ",%03u", group);
            else std::snprintf(part, sizeof part, "%u", group);
            out = part + out;
            if (n == 0) return out;
        }
    };
    return "Showing the first " + number(listed) + " of " + number(ask.count) + " options.";
}

using foundation::daysFromCivil;

wire::Day civilFromDays(long n) {
    const foundation::CivilDay civil = foundation::civilFromDays(n);
    return {static_cast<int>(civil.year), civil.month, civil.day};
}

// The Monday of an ISO week (days since 1970), and the ISO week a day is in.
long mondayOfWeek(int year, int week) {
    const long jan4 = daysFromCivil(year, 1, 4);
    const long weekday = ((jan4 + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday: Monday is 0
    return jan4 - weekday + 7L * (week - 1);
}

std::string isoWeek(const wire::Day& day) {
    const long n = daysFromCivil(day.year, day.month, day.day);
    const long thursday = n - ((n + 3) % 7 + 7) % 7 + 3;
    const wire::Day t = civilFromDays(thursday);
    const long week = (thursday - daysFromCivil(t.year, 1, 1)) / 7 + 1;
    char out[40];
    std::snprintf(out, sizeof out, "%04d-W%02ld", t.year, week);
    return out;
}

int digitsAt(const std::string& text, std::size_t from, std::size_t n) {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// A field's value or bound, as its type writes it, as an instant in the
// device's zone: the start of what it names, or (`end`) its last minute.
std::optional<foundation::Date> fieldDate(const std::string& field, const std::string& text, bool end) {
    wire::Day day;
    wire::TimeOfDay time{end ? 23 : 0, end ? 59 : 0};
    wire::Day last;
    if (field == "datetime-local") {
        if (!wire::readDateTime(text, day, time) && !(text.size() == 10 && wire::Day::read(text, day))) return std::nullopt;
        last = day;
    } else if (field == "time") {
        if (!wire::TimeOfDay::read(text, time)) return std::nullopt;
        const auto today = foundation::Calendar().components(foundation::Date::now());
        day = last = {today.year.value_or(2000), today.month.value_or(1), today.day.value_or(1)};
    } else if (field == "month") {
        if (text.size() != 7 || !wire::Day::read(text + "-01", day)) return std::nullopt;
        last = civilFromDays(daysFromCivil(day.month == 12 ? day.year + 1 : day.year, day.month % 12 + 1, 1) - 1);
    } else if (field == "week") {
        const int year = digitsAt(text, 0, 4), week = digitsAt(text, 6, 2);
        if (text.size() != 8 || text[4] != '-' || text[5] != 'W' || year < 1 || week < 1 || week > 53) return std::nullopt;
        const long monday = mondayOfWeek(year, week);
        day = civilFromDays(monday);
        last = civilFromDays(monday + 6);
    } else {
        if (text.size() != 10 || !wire::Day::read(text, day)) return std::nullopt;
        last = day;
    }
    const wire::Day& at = end ? last : day;
    foundation::DateComponents parts;
    parts.year = at.year;
    parts.month = at.month;
    parts.day = at.day;
    parts.hour = time.hour;
    parts.minute = time.minute;
    return foundation::Calendar().date(parts);
}

// The wheels' date as the field's type writes it.
std::string fieldText(const std::string& field, foundation::Date date) {
    const auto parts = foundation::Calendar().components(date);
    const wire::Day day{parts.year.value_or(0), parts.month.value_or(0), parts.day.value_or(0)};
    const wire::TimeOfDay time{parts.hour.value_or(0), parts.minute.value_or(0)};
    if (field == "datetime-local") return day.text() + "T" + time.text();
    if (field == "time") return time.text();
    if (field == "month") return day.text().substr(0, 7);
    if (field == "week") return isoWeek(day);
    return day.text();
}

// A field's value as the number its step counts in: days (date), seconds
// (time, of the day; date and time, since 1970 as the wall clock reads),
// months or weeks since 1970.
std::optional<long long> fieldNumber(const std::string& field, const std::string& text) {
    wire::Day day;
    wire::TimeOfDay time;
    if (field == "time") {
        if (!wire::TimeOfDay::read(text, time)) return std::nullopt;
        return time.hour * 3600LL + time.minute * 60LL;
    }
    if (field == "datetime-local") {
        if (!wire::readDateTime(text, day, time)) return std::nullopt;
        return daysFromCivil(day.year, day.month, day.day) * 86400LL + time.hour * 3600LL + time.minute * 60LL;
    }
    if (field == "month") {
        if (text.size() != 7 || !wire::Day::read(text + "-01", day)) return std::nullopt;
        return (day.year - 1970) * 12LL + day.month - 1;
    }
    if (field == "week") {
        const int year = digitsAt(text, 0, 4), week = digitsAt(text, 6, 2);
        if (text.size() != 8 || text[4] != '-' || text[5] != 'W' || year < 1 || week < 1 || week > 53) return std::nullopt;
        return (mondayOfWeek(year, week) + 3) / 7;  // 1970's first Monday is 29 December 1969
    }
    if (text.size() != 10 || !wire::Day::read(text, day)) return std::nullopt;
    return daysFromCivil(day.year, day.month, day.day);
}

std::string fieldValue(const std::string& field, long long n) {
    const auto floorDiv = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    if (field == "time" || field == "datetime-local") {
        const long long days = floorDiv(n, 86400), rest = n - days * 86400;
        const wire::TimeOfDay time{static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60)};
        if (field == "time") return time.text();
        return civilFromDays(static_cast<long>(days)).text() + "T" + time.text();
    }
    if (field == "month") {
        char out[48];
        std::snprintf(out, sizeof out, "%04lld-%02lld", 1970 + floorDiv(n, 12), n - floorDiv(n, 12) * 12 + 1);
        return out;
    }
    if (field == "week") return isoWeek(civilFromDays(static_cast<long>(n * 7 - 3)));
    return civilFromDays(static_cast<long>(n)).text();
}

// How a field's step counts, as the page's own check counts it: the values
// base + k * every, in the number fieldNumber gives, based on its min, else
// its value attribute, else the type's own base (1970's). Of a time, those
// the wheels show (whole minutes) only.
struct FieldSteps {
    long long every = 1, base = 0;
};
FieldSteps fieldSteps(const std::string& field, const wire::Ask& ask) {
    const bool seconds = field == "time" || field == "datetime-local";
    FieldSteps out;
    out.every = seconds ? 60 : 1;
    char* end = nullptr;
    const double given = ask.step.empty() ? 0 : std::strtod(ask.step.c_str(), &end);
    const bool any = ask.step.size() == 3 && std::tolower(static_cast<unsigned char>(ask.step[0])) == 'a' &&
                     std::tolower(static_cast<unsigned char>(ask.step[1])) == 'n' &&
                     std::tolower(static_cast<unsigned char>(ask.step[2])) == 'y';
    if (!any && given > 0 && end && *end == '\0' && given < 1e9) {
        if (!seconds) out.every = std::max(1LL, std::llround(given));
        else if (given == std::floor(given)) out.every = static_cast<long long>(given);
    }
    if (!any) {
        if (auto lo = fieldNumber(field, ask.min)) out.base = *lo;
        else if (auto value = fieldNumber(field, ask.base)) out.base = *value;
    }
    if (seconds) {
        // Whole minutes on the step: every lcm(step, 60) from the first.
        const long long g = std::gcd(out.every, 60LL);
        const auto mod60 = [](long long v) { return (v % 60 + 60) % 60; };
        long long j = 0;
        while (j < 60 / g && mod60(out.base + j * out.every) != 0) ++j;
        if (j < 60 / g) {
            out.base += j * out.every;
            out.every = out.every / g * 60;
        } else {
            out = FieldSteps{60, 0};  // none in whole minutes: the wheels' own
        }
    }
    return out;
}

// The allowed value nearest `text`: within min and max, on the field's step.
std::string allowedValue(const std::string& field, const std::string& text, const wire::Ask& ask) {
    auto n = fieldNumber(field, text);
    if (!n) return text;
    const auto lo = fieldNumber(field, ask.min), hi = fieldNumber(field, ask.max);
    const bool bounded = !lo || !hi || *lo <= *hi;
    if (bounded && lo) *n = std::max(*n, *lo);
    if (bounded && hi) *n = std::min(*n, *hi);
    const FieldSteps steps = fieldSteps(field, ask);
    const long long every = steps.every;
    const double k = std::round(static_cast<double>(*n - steps.base) / static_cast<double>(every));
    long long v = steps.base + static_cast<long long>(k) * every;
    if (bounded && hi && v > *hi) v -= every;
    if (bounded && lo && v < *lo) v += every;
    // A time stays within its day.
    if (field == "time" && v < 0) v += every * ((-v + every - 1) / every);
    if (field == "time" && v >= 86400) v -= every * ((v - 86400) / every + 1);
    return fieldValue(field, v);
}

}  // namespace

void WebView::showAsk(const wire::Ask& ask) {
    std::weak_ptr<View> weak = weak_from_this();
    const unsigned process = processes_;
    const std::uint32_t id = ask.id;
    // The answer goes to the process that asked, if it still runs and still
    // asks; the next question then shows.
    auto reply = [weak, process, id](int kind, const std::string& body) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->dialogId_ != id) return;
        self->closeDialog();
        if (self->process_ && self->processes_ == process) self->send(kind, body);
        self->dialogEnded(id);
        self->showNextAsk();
    };
    const int choose = static_cast<int>(wire::Kind::Choose), answer = static_cast<int>(wire::Kind::Answer);
    std::shared_ptr<AlertController> alert;
    std::shared_ptr<OptionList> list;
    if (ask.type == wire::Ask::Type::Options) {
        alert = AlertController::make("", "", AlertControllerStyle::ActionSheet);
        list = std::make_shared<OptionList>();
        list->note = listNote(ask);
        list->options = ask.options;
        list->multiple = ask.multiple;
        list->setUp();
        // A row chosen names the option it was drawn from, and its label:
        // one the page has since taken away or changed is chosen no more.
        std::weak_ptr<OptionList> weakList = list;
        list->chosen = [reply, choose, weakList, id](std::size_t i) {
            auto shown = weakList.lock();
            if (!shown || i >= shown->options.size()) return;
            wire::Choice choice;
            choice.id = id;
            choice.rows.emplace_back(shown->options[i].key, shown->options[i].label);
            reply(choose, choiceBody(choice));
        };
        alert->setContentView(list);
        if (ask.multiple)
            alert->addAction(AlertAction::make(kDoneTitle, AlertActionStyle::Default, [reply, choose, weakList, id](AlertAction&) {
                if (auto shown = weakList.lock()) reply(choose, choiceBody(shown->ticked(id)));
            }));
        alert->addAction(AlertAction::make(kCancelTitle, AlertActionStyle::Cancel, [reply, choose, id](AlertAction&) {
            reply(choose, cancelledBody(id));
        }));
        dialogDismissed_ = [reply, choose, id] { reply(choose, cancelledBody(id)); };
        std::weak_ptr<AlertController> weakAlert = alert;
        dialogUpdate_ = [weakList, weakAlert](const wire::Ask& now) {
            auto shown = weakList.lock();
            auto box = weakAlert.lock();
            if (!shown || !box) return;
            shown->note = listNote(now);
            shown->update(now.options);
            // As tall as its rows now, within the screen.
            shown->invalidateIntrinsicContentSize();
            box->view()->setNeedsLayout();
        };
    } else if (ask.type == wire::Ask::Type::Date) {
        // The phone's own wheels, on the field's value (else the day the
        // engine shows), within its bounds; a date-and-time field's with
        // the time too, in the device's zone; a time field's the time alone.
        alert = AlertController::make("", "", AlertControllerStyle::ActionSheet);
        auto picker = std::make_shared<DatePicker>();
        const std::string field = ask.field.empty() ? "date" : ask.field;
        const bool withTime = field == "datetime-local" || field == "time";
        picker->setDatePickerMode(field == "time"             ? DatePickerMode::Time
                                  : field == "datetime-local" ? DatePickerMode::DateAndTime
                                                              : DatePickerMode::Date);
        picker->setMinimumDate(fieldDate(field, ask.min, false));
        picker->setMaximumDate(fieldDate(field, ask.max, true));
        // The wheels offer the values the field's step allows (a month or a
        // week is the one of the day chosen).
        const FieldSteps steps = fieldSteps(field, ask);
        if (field == "time") picker->setStep(steps.every, (steps.base % steps.every + steps.every) % steps.every);
        else if (field == "datetime-local" || field == "date") picker->setStep(steps.every, steps.base);
        // On the field's value, else the day the engine shows (else now),
        // moved to the nearest value the field allows: Done at once tells
        // the page a value it accepts.
        std::string start = ask.value;
        if (!fieldNumber(field, start)) {
            const auto now = foundation::Calendar().components(foundation::Date::now());
            wire::Day today{now.year.value_or(2000), now.month.value_or(1), now.day.value_or(1)};
            wire::Day::read(ask.defaultText, today);
            const wire::TimeOfDay time{now.hour.value_or(0), now.minute.value_or(0)};
            if (auto at = fieldDate("datetime-local", today.text() + "T" + time.text(), false)) start = fieldText(field, *at);
        }
        if (auto value = fieldDate(field, allowedValue(field, start, ask), false)) {
            if (!withTime) *value = foundation::Date(value->timeIntervalSince1970() + 12 * 3600.0);
            picker->setDate(*value);
        }
        alert->setContentView(picker);
        alert->addAction(AlertAction::make(kDoneTitle, AlertActionStyle::Default, [reply, answer, picker, field, id](AlertAction&) {
            reply(answer, answerBody(id, 1, fieldText(field, picker->date())));
        }));
        alert->addAction(AlertAction::make(kCancelTitle, AlertActionStyle::Cancel, [reply, answer, id](AlertAction&) {
            reply(answer, answerBody(id, 0, ""));
        }));
        dialogDismissed_ = [reply, answer, id] { reply(answer, answerBody(id, 0, "")); };
    } else {
        alert = AlertController::make(dialogTitle(!url_.empty() ? url_ : request_ ? request_->url : "", ask.origin), ask.message);
        if (ask.type != wire::Ask::Type::Alert)
            alert->addAction(AlertAction::make(kCancelTitle, AlertActionStyle::Cancel, [reply, answer, id](AlertAction&) {
                reply(answer, answerBody(id, 0, ""));
            }));
        std::shared_ptr<TextField> field;
        if (ask.type == wire::Ask::Type::Prompt) {
            alert->addTextField([&](TextField& f) { f.setText(ask.defaultText); });
            field = alert->textFields().front();
        }
        alert->addAction(AlertAction::make(kOKTitle, AlertActionStyle::Default, [reply, answer, field, id](AlertAction&) {
            reply(answer, answerBody(id, 1, field ? field->text() : ""));
        }));
        const std::uint32_t dismissed = ask.type == wire::Ask::Type::Alert ? 1 : 0;
        dialogDismissed_ = [reply, answer, dismissed, id] { reply(answer, answerBody(id, dismissed, "")); };
        // A page that asks again and again: from the third dialog of a run
        // on, the user may stop its dialogs, as a phone's browser offers.
        const double now = foundation::clock().now();
        if (!dialogTimes_.empty() && now - dialogTimes_.back() > kDialogRunSeconds) dialogTimes_.clear();
        dialogTimes_.push_back(now);
        if (dialogTimes_.size() > kDialogsBeforeOffer)
            alert->addAction(AlertAction::make(kStopDialogsTitle, AlertActionStyle::Default,
                                               [weak, reply, answer, dismissed, id](AlertAction&) {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
                    self->dialogsStopped_ = true;
                    // Those waiting are answered as they come.
                    std::deque<wire::Ask> keep, waiting;
                    waiting.swap(self->waitingAsks_);
                    reply(answer, answerBody(id, dismissed, ""));
                    for (auto& a : waiting) {
                        if (a.type == wire::Ask::Type::Options || a.type == wire::Ask::Type::Date) keep.push_back(a);
                        else self->answerDismissed(a);
                    }
                    for (auto& a : keep) self->waitingAsks_.push_back(a);
                    self->showNextAsk();
                }
            }));
    }
    dialog_ = alert;
    dialogId_ = id;
    // Over the page's part of the view, not the window: the bar and the
    // screen's menu stay in reach.
    alert->showIn(*this, visibleArea());
    if (list) {
        list->layoutIfNeeded();
        if (auto current = list->current())
            list->scrollToRowAtIndexPath(IndexPath::forRow(static_cast<int>(*current), 0), TableViewScrollPosition::Middle,
                                         false);
    }
}

pid_t WebView::processId() const { return process_ ? process_->pid() : -1; }

bool WebView::isLoading() const { return loading_; }

bool WebView::isBusy() const { return process_ && (loading_ || answered_ < sent_); }

bool WebView::showsPage() const { return static_cast<PageView*>(content_.get())->picture != nullptr; }

Rect WebView::visibleArea() const {
    const EdgeInsets inset = scroll_->contentInset();
    const double high = bounds().height();
    const double top = std::clamp(inset.top, 0.0, high);
    double bottom = std::clamp(inset.bottom, 0.0, high - top);
    // A page cut short ends above the bar that says so.
    if (failed_ && cutShort_) bottom = std::min(high - top, bottom + kFailureBarHeight);
    return {0, top, bounds().width(), high - top - bottom};
}

void WebView::tapAt(Point contentPoint) {
    if (!shown_) return;
    wire::Writer out;
    out.f64(contentPoint.x - shown_->scrollX);
    out.f64(contentPoint.y - shown_->scrollY);
    tapped_ = true;
    // The user's own tap: dialogs after it start a new run.
    dialogTimes_.clear();
    send(static_cast<int>(wire::Kind::Tap), out.bytes());
}

void WebView::holdAt(Point contentPoint) {
    if (!shown_) return;
    wire::Writer out;
    out.f64(contentPoint.x - shown_->scrollX);
    out.f64(contentPoint.y - shown_->scrollY);
    send(static_cast<int>(wire::Kind::Hold), out.bytes());
}

void WebView::swipeAt(Point contentPoint, double dx, double dy, bool more) {
    if (!shown_ || (dx == 0 && dy == 0)) return;
    wire::Writer out;
    out.f64(contentPoint.x - shown_->scrollX);
    out.f64(contentPoint.y - shown_->scrollY);
    out.f64(dx);
    out.f64(dy);
    out.u32(more ? 1 : 0);
    send(static_cast<int>(wire::Kind::Scroll), out.bytes());
}

bool WebView::swipeSideways(double dx) {
    if (!shown_) return false;
    const Rect area = visibleArea();
    const Point offset = scroll_->contentOffset();
    swipeAt({offset.x + area.midX(), offset.y + area.midY()}, dx, 0);
    return true;
}

void WebView::insertText(const std::string& text) {
    if (!isFirstResponder() || text.empty()) return;
    wire::Writer out;
    out.str(text);
    send(static_cast<int>(wire::Kind::Type), out.bytes());
}

void WebView::pressReturn() {
    if (isFirstResponder()) send(static_cast<int>(wire::Kind::Return), {});
}

bool WebView::becomeFirstResponder() {
    return beginEditing(this, [] { return true; }, [] {});
}

bool WebView::resignFirstResponder() {
    return endEditing(this, [] { return true; }, [] {});
}

bool WebView::isFirstResponder() const { return holdsFirstResponder(this); }

void WebView::showNotice(bool shown) {
    if (noticeTimer_) foundation::RunLoop::main().cancel(noticeTimer_);
    noticeTimer_ = 0;
    notice_->setHidden(!shown);
    if (!shown) return;
    std::weak_ptr<View> weak = weak_from_this();
    noticeTimer_ = foundation::RunLoop::main().schedule(kNoticeSeconds, [weak] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->noticeTimer_ = 0;
        self->notice_->setHidden(true);
    });
}

void WebView::cancelRelease() {
    if (releaseTimer_) foundation::RunLoop::main().cancel(releaseTimer_);
    releaseTimer_ = 0;
}

void WebView::didMoveToWindow() {
    View::didMoveToWindow();
    if (!window()) {
        if (isFirstResponder()) endEditingOnLeavingWindow(this, nullptr);
        // Leaving the screen ends the page's picker or dialog shown, as
        // dismissed; what it asks next waits for the screen's return.
        if (dialog_ && dialogDismissed_) {
            auto dismissed = dialogDismissed_;
            dismissed();
        }
        closeDialog();
        // Off screen a few seconds (a push and a pop in between keep it),
        // the page process goes, as a phone takes a hidden web view's; the
        // page is loaded again in a new one on return, where it was scrolled to.
        if (process_ && !releaseTimer_) {
            std::weak_ptr<View> weak = weak_from_this();
            releaseTimer_ = foundation::RunLoop::main().schedule(kReleaseDelay, [weak] {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self) return;
                self->releaseTimer_ = 0;
                if (self->window() || !self->process_) return;
                if (self->shown_) self->restoreScroll_ = Point{self->shown_->scrollX, self->shown_->scrollY};
                self->endProcess();
                self->released_ = true;
                self->loading_ = false;
                self->spinner_->stopAnimating();
            });
        }
        return;
    }
    cancelRelease();
    showNextAsk();
    if (released_) {
        released_ = false;
        const std::string again = !url_.empty() ? url_ : request_ ? request_->url : "";
        if (!again.empty()) startLoad(again);
    }
}

void WebView::fit() {
    const Rect area = visibleArea();
    if (process_ && area.width() > 0 && area.height() > 0 &&
        (std::abs(area.width() - sizeSent_[0]) > 0.5 || std::abs(area.height() - sizeSent_[1]) > 0.5)) {
        sizeSent_[0] = area.width();
        sizeSent_[1] = area.height();
        wire::Writer out;
        out.f64(area.width());
        out.f64(area.height());
        send(static_cast<int>(wire::Kind::Resize), out.bytes());
    }
    auto* page = static_cast<PageView*>(content_.get());
    const double scale = Screen::main().scale();
    if (page->picture) {
        const auto& p = *page->picture;
        page->setFrame({p.scrollX, p.scrollY, p.pixelsWide / scale, p.pixelsHigh / scale});
    }
    if (!shown_) {
        scroll_->setContentSize({0, 0});
        return;
    }
    scroll_->setContentSize({std::max(shown_->pageWidth, area.width()), std::max(shown_->pageHeight, area.height())});
    // Where the page is scrolled, once it has answered all it was sent.
    if (answered_ >= sent_) {
        const EdgeInsets inset = scroll_->contentInset();
        const Point at{shown_->scrollX - inset.left, shown_->scrollY - std::clamp(inset.top, 0.0, bounds().height())};
        if (scroll_->contentOffset() != at) scroll_->setContentOffset(at);
    }
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (scroll_->frame() != bounds()) scroll_->setFrame({0, 0, bounds().width(), bounds().height()});
    const Size spinner = spinner_->intrinsicContentSize();
    spinner_->setFrame({(bounds().width() - spinner.width) / 2, std::min(bounds().height() / 2, 120.0) - spinner.height / 2,
                        spinner.width, spinner.height});
    if (failed_ && cutShort_) {
        const Rect area = visibleArea();
        failure_->setFrame({0, area.maxY(), bounds().width(), kFailureBarHeight});
        failure_->setBackgroundColor(Color{0.93, 0.93, 0.93, 1});
    } else {
        failure_->setFrame({20, std::min(bounds().height() / 2, 120.0) - 30, std::max(0.0, bounds().width() - 40), 60});
        failure_->setBackgroundColor(Color::clear());
    }
    failure_->setHidden(!failed_);
    // Above the bottom edge, clear of a bar inset over it.
    const double noticeHigh = 44;
    const double bottom = bounds().height() - scroll_->contentInset().bottom - 16;
    notice_->setFrame({16, std::max(0.0, bottom - noticeHigh), std::max(0.0, bounds().width() - 32), noticeHigh});
    if (dialog_) dialog_->setArea(visibleArea());
    fit();
}

Rect WebView::wordFrame(std::size_t i) const {
    const auto& w = shown_->words[i];
    const Rect area = visibleArea();
    return {area.x() + w.x, area.y() + w.y, w.width, w.height};
}

std::string WebView::accessibilityText() const {
    std::string out;
    // A picker or dialog of the page covers its part of the view: no finger
    // or reader reaches the page under it.
    if (!shown_ || (failed_ && !cutShort_) || dialog_) return out;
    const Rect area = visibleArea();
    for (std::size_t i = 0; i < shown_->words.size(); ++i) {
        if (!wordFrame(i).intersects(area)) continue;
        if (!out.empty()) out += ' ';
        out += shown_->words[i].text;
    }
    return out;
}

std::vector<AccessibilityElement> WebView::accessibilityElements() const {
    std::vector<AccessibilityElement> out;
    if (!shown_ || (failed_ && !cutShort_) || dialog_) return out;
    const Rect area = visibleArea();
    // Consecutive words of one heading, link or run of text are one element.
    std::uint32_t group = 0;
    bool open = false;
    for (std::size_t i = 0; i < shown_->words.size(); ++i) {
        const auto& word = shown_->words[i];
        const Rect frame = intersect(wordFrame(i), area);
        if (frame.isEmpty()) {
            open = false;
            continue;
        }
        if (!open || word.group != group) {
            const auto& g = shown_->groups[word.group];
            AccessibilityElement element;
            element.role = g.role == wire::Group::Role::Link      ? AccessibilityRole::Link
                           : g.role == wire::Group::Role::Heading ? AccessibilityRole::Heading
                                                                  : AccessibilityRole::StaticText;
            element.headingLevel = static_cast<int>(g.level);
            element.url = g.url;
            element.frame = frame;
            out.push_back(std::move(element));
            group = word.group;
            open = true;
        } else {
            out.back().label += ' ';
            out.back().frame = unite(out.back().frame, frame);
        }
        out.back().label += word.text;
    }
    return out;
}

std::optional<Rect> WebView::frameOfText(const std::string& text) const {
    const std::string wanted = collapse(text);
    if (wanted.empty() || !shown_ || (failed_ && !cutShort_) || dialog_) return std::nullopt;
    const Rect area = visibleArea();
    std::string shown;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // (offset in the text, word index)
    for (std::size_t i = 0; i < shown_->words.size(); ++i) {
        if (!wordFrame(i).intersects(area)) continue;
        if (!shown.empty()) shown += ' ';
        spans.emplace_back(shown.size(), i);
        shown += collapse(shown_->words[i].text);
    }
    const auto at = shown.find(wanted);
    if (at == std::string::npos) return std::nullopt;
    // The word the match starts in, and the others on its line.
    auto it = std::upper_bound(spans.begin(), spans.end(), std::make_pair(at, std::size_t(-1)));
    if (it == spans.begin()) return std::nullopt;
    --it;
    Rect frame = wordFrame(it->second);
    const auto endAt = at + wanted.size();
    for (auto next = it + 1; next != spans.end() && next->first < endAt; ++next) {
        const Rect f = wordFrame(next->second);
        if (std::abs(f.minY() - frame.minY()) > 1) break;
        frame = unite(frame, f);
    }
    frame = intersect(frame, area);
    if (frame.isEmpty()) return std::nullopt;
    return frame;
}

}  // namespace ui
