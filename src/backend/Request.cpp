/*
 * Decides whether a request's screen part may still run, and keeps its spinner. RequestOwner
 * records the session and app-state generations when it is made. isCurrent later compares them
 * with the current ones, then checks that the screen is still alive and seen, or, for a flow, its
 * alive token and canShow. Ticket::land stops the spinner first, then either lets the screen part
 * run or runs the left handler once.
 */
#include "backend/Request.h"

#include "backend/AppState.h"
#include "foundation/RunLoop.h"
#include "ui/Presentation.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// Without a rule of its own, a screen counts as seen by isShowingOrCovered.
RequestOwner::RequestOwner(ui::ViewController& screen)
    : RequestOwner(screen, [](ui::ViewController& shown) { return isShowingOrCovered(shown); }) {}

// A non-null screenPointer_ marks a screen owner; the flow members stay empty.
RequestOwner::RequestOwner(ui::ViewController& screen, std::function<bool(ui::ViewController&)> canShow)
    : screen_(screen.weak_from_this()),
      screenLife_(screen.lifeToken()),
      screenPointer_(&screen),
      screenCanShow_(std::move(canShow)),
      session_(sessionGeneration()),
      appState_(appStateGeneration()) {}

RequestOwner::RequestOwner(std::weak_ptr<const void> alive, std::function<bool()> canShow)
    : alive_(std::move(alive)), canShow_(std::move(canShow)), session_(sessionGeneration()), appState_(appStateGeneration()) {}

RequestOwner& RequestOwner::inSession(std::uint64_t session) {
    session_ = session;
    return *this;
}

bool RequestOwner::sessionIsCurrent() const {
    return appState_ == appStateGeneration() && isCurrentSession(session_);
}

std::shared_ptr<ui::ViewController> RequestOwner::screen() const {
    if (!screenPointer_) return nullptr;
    // A screen owned by a shared pointer is returned held, so it cannot die during the screen
    // part.
    if (auto held = screen_.lock()) return held;
    // A screen no shared pointer owns (made on the stack by a test) is used
    // while it lives, without being held.
    if (screen_.expired() && !screenLife_.expired() && !screenPointer_->weak_from_this().lock())
        return std::shared_ptr<ui::ViewController>(std::shared_ptr<void>(), screenPointer_);
    // Reached once the life token has expired, so a stack-made screen that is gone is never
    // dereferenced.
    return nullptr;
}

bool RequestOwner::isCurrent() const {
    if (!sessionIsCurrent()) return false;
    // A screen owner never falls back to alive_ or canShow_; an empty rule means seen whenever
    // alive.
    if (screenPointer_) {
        auto shown = screen();
        return shown && (!screenCanShow_ || screenCanShow_(*shown));
    }
    if (alive_.expired()) return false;
    return !canShow_ || canShow_();
}

namespace request_detail {

bool Ticket::land(bool dropped) {
    stopSpinner();
    // A dropped reply loses even when the owner is current.
    if (!dropped && owner.isCurrent()) return true;
    // std::exchange empties left before the call, so the handler runs at most once.
    if (auto leftHandler = std::exchange(left, nullptr)) leftHandler();
    return false;
}

void Ticket::startSpinner(ui::View& view) {
    // Repeated busy() calls start only one indicator.
    if (spinning_) return;
    startIndicator(view);
    spinnerHost_ = view.weak_from_this();
    spinning_ = true;
}

void Ticket::stopSpinner() {
    if (!spinning_) return;
    // Cleared first, so the destructor after land() does not stop the indicator twice.
    spinning_ = false;
    // A request dropped unanswered may let go of its completion off the
    // main thread; views are touched on the main thread only.
    if (!foundation::RunLoop::main().isMainThread()) {
        // The weak copy keeps the view from being held alive by the posted block; a view gone by
        // then is skipped.
        foundation::RunLoop::main().post([host = spinnerHost_] {
            if (auto view = host.lock()) stopIndicator(*view);
        });
        return;
    }
    if (auto host = spinnerHost_.lock()) stopIndicator(*host);
}

}  // namespace request_detail

}  // namespace trevalyne
