#pragma once
// A web page view. Pages are loaded, scripted, laid out and drawn by a
// browser engine in a page process of the view's own (trevalyne-web, see
// web/PageProcess.h), taken at the first load (the spare one kept warm, else
// a new one), at the view's size and the screen's scale; the view shows the
// frames it sends, and the page's visible words with them. Links and forms are followed by the engine; taps, typing
// and swipes go to the page as a finger and keys would. A page that fails
// to load changes nothing (an empty view says it could not be shown); a
// reply the engine does not show (a download, a file of another kind) is
// refused and a note says so; a select's options show in a scrolling list
// of the app's (following the page's options while it shows; a multiple
// one's rows tick), a date field's calendar as the app's wheels, and a page's
// alert, confirm and prompt in the app's alerts (titled with the page's
// host), each over the view's own area (the bar stays in reach), whose
// answers go back to the page that asked, if it still asks; a page
// that prints goes on, and one that opens a window opens it here; a page that crashes, hangs or eats memory ends
// its process alone, and the view says the page could not be shown. A view
// out of its window gives its process back after a few seconds, and loads
// its page again in a new one when it is back.
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "web/Wire.h"

namespace web {
class PageProcess;
}  // namespace web

namespace ui {

class AlertController;

class WebView : public View {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    // Loads the page (a plain request: the engine's own headers only); a
    // newer load wins over an older one.
    void loadRequest(const net::URLRequest& request);
    // The last request loaded, if any.
    const std::optional<net::URLRequest>& request() const { return request_; }
    int loadCount() const { return loads_; }
    bool scalesPageToFit = false;

    // The scroll view the page moves in (its insets place the page below a bar).
    ScrollView& scrollView() const { return *scroll_; }
    // The address of the page shown (after redirects), "" while none is.
    const std::string& url() const { return url_; }
    bool isLoading() const;
    // A load is on its way and the page process has it: its silence is
    // timed (kReplyLimit on the clock from receivedAt()). Not while the page
    // waits for the person to answer its dialog.
    bool awaitsReply() const { return replyTimer_ != 0; }
    // On the clock: when the load on its way last received anything, as
    // last heard (or when the page process took it, if nothing came since).
    double receivedAt() const { return receivedAt_; }
    // A load, a tap, typing or a swipe the page process has not answered yet.
    bool isBusy() const;
    // Something sent the page process has not answered yet (its silence is
    // timed, kAnswerLimit).
    bool awaitsAnswer() const { return process_ && answered_ < sent_; }
    // Whether a frame of a page shows.
    bool showsPage() const;
    // Where the first visible occurrence of `text` on the page lies (its
    // first line), in this view's coordinates.
    std::optional<Rect> frameOfText(const std::string& text) const;

    // The page's visible text: the words inside the view now.
    std::string accessibilityText() const override;
    // The visible part's headings, links and runs of other text, each an
    // element of its own.
    std::vector<AccessibilityElement> accessibilityElements() const override;
    const ActivityIndicatorView& activityIndicator() const { return *spinner_; }
    // The line shown over an empty view when a page could not be shown; for
    // a page cut short, a bar under what came of it (which stays shown and
    // read, laid out above the bar).
    const Label& failureLabel() const { return *failure_; }
    static constexpr double kFailureBarHeight = 44;
    static constexpr const char* kFailureText = "This page could not be shown.";
    // The note shown for a while over a page when a load brought something
    // the view cannot show.
    const Label& noticeLabel() const { return *notice_; }
    static constexpr const char* kCannotOpenText = "This file cannot be opened here.";
    // The buttons of the page's pickers and dialogs.
    static constexpr const char* kOKTitle = "OK";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kDoneTitle = "Done";
    // After a list's row whose option the page took away (with none made
    // anew in its place): the row was tapped, nothing was chosen.
    static constexpr const char* kGoneSuffix = " (gone)";
    // What the third of a page's dialogs in a run (and each after it) also
    // offers: the page's further dialogs are then answered at once as
    // dismissed (an alert's OK, a confirm's Cancel, a prompt's null), until
    // another page shows.
    static constexpr const char* kStopDialogsTitle = "Don't Allow More Dialogs";
    // Dialogs of a page at most this far apart (seconds on the clock), with
    // no tap on the page between them, make a run.
    static constexpr double kDialogRunSeconds = 10;
    static constexpr std::size_t kDialogsBeforeOffer = 2;
    // The page's picker or dialog, shown over the view's visible area (the
    // navigation bar and the rest of the screen stay in reach), if any.
    AlertController* pageDialog() const { return dialog_.get(); }
    static constexpr double kNoticeSeconds = 4;
    // Seconds on the clock a view out of its window keeps its page process.
    static constexpr double kReleaseDelay = 3;
    // Seconds on the clock the page process may stay silent while the view
    // awaits its answer (counted from the last thing it sent, or from the
    // first thing it was sent since, whichever is later; what the view sends
    // meanwhile does not count); past them it is ended as one that hangs.
    // Meanwhile it is sent a heartbeat each kBeatSeconds, which a living
    // process answers however long its page takes.
    static constexpr double kAnswerLimit = 60;
    static constexpr double kBeatSeconds = 2;
    // Seconds on the clock a load on its way may receive nothing at all
    // (its server silent, from the start or after a part of the page); past
    // them the load ends, and a view whose page had not all come says it
    // could not be shown. However slowly its parts come, it goes on. Time a
    // page's dialog waits for the person does not count (the engine takes
    // nothing of the load meanwhile): the silence counts anew from the answer.
    static constexpr double kReplyLimit = 60;
    // When the page process last sent anything (or was started), in real
    // time: a page still loading that was heard from lately makes progress.
    std::chrono::steady_clock::time_point lastHeard() const { return heardReal_; }
    // Keeps a page process started ahead for the next web view (see
    // web::PageProcess::keepSpare), at the screen's scale.
    static void keepSpareProcess();
    // The page process's id, -1 while none runs.
    pid_t processId() const;

    // A finger's swipe sideways by `dx` points (left: positive) over the
    // middle of the page: the box there that scrolls sideways, else the
    // page; false when no page shows.
    bool swipeSideways(double dx);
    // Typing into the page's field with the focus (the view is first
    // responder while one has it).
    void insertText(const std::string& text);
    void pressReturn();
    bool canBecomeFirstResponder() const override { return window() != nullptr; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    std::string className() const override { return "WebView"; }
    void layoutSubviews() override;
    void didMoveToWindow() override;
    bool drawsContent() const override { return false; }

    // Internal, from the page's scroll view: a tap, a long press and a
    // swipe at a point of the scroll view's content.
    void tapAt(Point contentPoint);
    void holdAt(Point contentPoint);
    // `more`: the rest of a drag, which moves what its start moved.
    void swipeAt(Point contentPoint, double dx, double dy, bool more = false);
    // The part of the view the page shows in: below a bar the scroll view is
    // inset for at its top, above one at its foot (this view's coordinates).
    Rect visibleArea() const;

private:
    void setUp();
    bool ensureProcess();
    std::uint64_t send(int kind, const std::string& body);
    void shown(std::shared_ptr<const web::wire::Shown> shown);
    void asked(const web::wire::Ask& ask);
    void showAsk(const web::wire::Ask& ask);
    void showNextAsk();
    // Takes the shown picker or dialog away, answering nothing.
    void closeDialog();
    // Ends the page's questions: the shown one and those waiting.
    void dropAsks();
    void answerDismissed(const web::wire::Ask& ask);
    // A page's dialog no longer waits: its load's silence counts anew.
    void dialogEnded(std::uint32_t id);
    void processEnded();
    void endProcess();
    void startLoad(const std::string& url);
    void fit();
    void showNotice(bool shown);
    void cancelRelease();
    void armWatchdog();
    void noteHeard();
    void watchReply();
    Rect wordFrame(std::size_t word) const;

    std::optional<net::URLRequest> request_;
    int loads_ = 0;
    std::string url_;
    std::unique_ptr<web::PageProcess> process_;
    std::shared_ptr<const web::wire::Shown> shown_;
    std::shared_ptr<View> content_;
    std::uint64_t sent_ = 0;       // the last sequence number sent
    std::uint64_t answered_ = 0;   // the last the process answered
    std::uint32_t refused_ = 0;    // refusals seen
    unsigned processes_ = 0;       // page processes started: an answer goes to the one that asked
    bool loading_ = false;
    bool failed_ = false;
    bool cutShort_ = false;        // failed, its page shown as far as it came
    bool released_ = false;        // the process was given back off screen
    bool syncing_ = false;
    bool tapped_ = false;          // a tap since the last frame: a field may take the focus
    double sizeSent_[2] = {0, 0};
    std::optional<Point> restoreScroll_;
    foundation::TimerId releaseTimer_ = 0;
    foundation::TimerId noticeTimer_ = 0;
    foundation::TimerId watchdog_ = 0;
    foundation::TimerId replyTimer_ = 0;  // while a load is on its way
    bool timing_ = false;          // the load on its way is timed
    bool stoppedSilent_ = false;   // stopped by the view, its server silent a minute
    bool silentFailure_ = false;   // so stopped, the page before left shown
    std::uint64_t received_ = 0;   // what the page process last said its loads received
    double receivedAt_ = 0;        // on the clock: when that last grew
    double heardAt_ = 0;           // on the clock: the process last sent anything
    std::uint64_t heardFrames_ = 0;  // frames read from it as of heardAt_
    double awaitedSince_ = 0;      // on the clock: the oldest send not yet answered
    std::chrono::steady_clock::time_point heardReal_{};
    bool renewed_ = false;         // the spare was renewed after this view's first page
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> failure_;
    std::shared_ptr<Label> notice_;
    // The page's questions: the one shown, and those waiting their turn (or
    // for the view to be back in a window).
    std::shared_ptr<AlertController> dialog_;
    std::uint32_t dialogId_ = 0;
    std::function<void()> dialogDismissed_;  // answers the shown one as dismissed
    std::function<void(const web::wire::Ask&)> dialogUpdate_;  // the shown list, to the page's options now
    std::deque<web::wire::Ask> waitingAsks_;
    // The page's dialogs asked and not answered yet: its engine waits on them.
    std::set<std::uint32_t> pageDialogs_;
    std::uint32_t lastAsk_ = 0;              // the newest question's id, of this process
    std::vector<double> dialogTimes_;        // on the clock: this page's run of dialogs
    bool dialogsStopped_ = false;
    std::string dialogPage_;                 // the page they are counted for
    std::uint64_t loadSent_ = 0;             // the app's last load, as numbered to the process
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace ui
