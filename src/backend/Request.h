#pragma once
// A request belongs to its owner: the screen (or flow) that sent it, held
// weakly, and the session it was sent in. The models store what the backend
// did whatever the user did meanwhile (a reply of an ended session stores
// nothing); the screen part of the reply (an alert, a push or presentation,
// a list shown) runs only while the owner can still be seen and its session
// is current. A spinner started for the request is stopped when the reply is
// in, or when the request is dropped, whoever is on screen by then.
//
//   Trainer::search(..., Request(*this).busy(*view()).then(
//       [](TrainerFilter& home, const auto& message, const auto& error) { ... }));
//
// The screen part may take the owner as its first parameter (it is then held
// only for the call), then the reply's arguments, or only either, or none. A reply whose error says
// it belongs to nothing current (Reply::stale(), Reply::superseded()) runs no
// screen part either.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "backend/Reply.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace trevalyne {

// Whom a request's screen part belongs to, and when it may run.
class RequestOwner {
public:
    // A screen: seen while it is the top of its stack and in a window, or
    // covered only by what it presents (isShowingOrCovered).
    explicit RequestOwner(ui::ViewController& screen);
    // A screen with a rule of its own for being seen.
    RequestOwner(ui::ViewController& screen, std::function<bool(ui::ViewController&)> canShow);
    // A flow that is no screen: alive while `alive` lasts, seen while canShow().
    RequestOwner(std::weak_ptr<const void> alive, std::function<bool()> canShow);

    // The session the request belongs to: the current one when the owner
    // was made, unless set (a sign-in attempt's own session).
    RequestOwner& inSession(std::uint64_t session);
    std::uint64_t session() const { return session_; }

    // Alive, seen, and its session and app state still current.
    bool isCurrent() const;
    // The session (and app state) it belongs to is still current, whether or
    // not the owner is seen.
    bool sessionIsCurrent() const;
    // The screen while it lives (null for a flow, or once it is gone).
    std::shared_ptr<ui::ViewController> screen() const;

private:
    std::weak_ptr<ui::ViewController> screen_;
    std::weak_ptr<char> screenLife_;
    ui::ViewController* screenPointer_ = nullptr;
    std::weak_ptr<const void> alive_;
    std::function<bool()> canShow_;
    std::function<bool(ui::ViewController&)> screenCanShow_;
    std::uint64_t session_;
    std::uint64_t appState_;
};

namespace request_detail {

// What one request holds until its reply is in: its owner, its spinner and
// what to do if the owner is gone.
class Ticket {
public:
    explicit Ticket(RequestOwner owner) : owner(std::move(owner)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    // A request dropped unanswered (the app state reset, a model that never
    // calls back) stops its spinner all the same.
    ~Ticket() { stopSpinner(); }

    // The reply is in: stops the spinner; true when the screen part may run.
    // `dropped` (a stale or superseded reply) runs no screen part. When the
    // screen part cannot run, the left handler runs instead, once.
    bool land(bool dropped);
    void startSpinner(ui::View& view);
    void stopSpinner();

    RequestOwner owner;
    std::function<void()> left;

private:
    std::weak_ptr<ui::View> spinnerHost_;
    bool spinning_ = false;
};

template <class... A>
bool belongsToNothing(const A&... args) {
    bool nothing = false;
    if constexpr (sizeof...(A) > 0) {
        auto check = [&nothing](const auto& arg) {
            if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, std::optional<net::Error>>)
                nothing = nothing || Reply::belongsToNothing(arg);
        };
        (check(args), ...);
    }
    return nothing;
}

template <class... A>
bool isSuperseded(const A&... args) {
    bool superseded = false;
    if constexpr (sizeof...(A) > 0) {
        auto check = [&superseded](const auto& arg) {
            if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, std::optional<net::Error>>)
                superseded = superseded || (arg && arg->domain == Reply::errorDomain && arg->code == Reply::Superseded);
        };
        (check(args), ...);
    }
    return superseded;
}

// No part that runs whatever the session.
struct NoAnyway {};

// The completion handed to a model: callable with any reply arguments.
template <class Screen, class F, class G = NoAnyway>
class Part {
public:
    Part(std::shared_ptr<Ticket> ticket, F part, G anyway = {})
        : ticket_(std::move(ticket)), part_(std::move(part)), anyway_(std::move(anyway)) {}

    template <class... A>
    void operator()(A&&... args) const {
        // What the action must do whatever shows next runs first, for any
        // reply but one a newer call replaced.
        if constexpr (!std::is_same_v<G, NoAnyway>)
            if (!isSuperseded(args...)) anyway_(std::as_const(args)...);
        if (!ticket_->land(belongsToNothing(args...))) return;
        if constexpr (std::is_invocable_v<const F&, Screen&, A...>) {
            if (auto held = owner()) part_(*held.screen, std::forward<A>(args)...);
        } else if constexpr (std::is_invocable_v<const F&, A...>) {
            part_(std::forward<A>(args)...);
        } else if constexpr (std::is_invocable_v<const F&, Screen&>) {
            if (auto held = owner()) part_(*held.screen);
        } else {
            part_();
        }
    }

private:
    struct Held {
        std::shared_ptr<ui::ViewController> keep;
        Screen* screen;
        explicit operator bool() const { return screen != nullptr; }
    };
    Held owner() const {
        auto keep = ticket_->owner.screen();
        return {keep, dynamic_cast<Screen*>(keep.get())};
    }

    std::shared_ptr<Ticket> ticket_;
    F part_;
    G anyway_;
};

}  // namespace request_detail

// One request of a screen (or flow), made where it is sent.
template <class Screen = ui::ViewController>
class Request {
public:
    explicit Request(Screen& screen) : ticket_(std::make_shared<request_detail::Ticket>(RequestOwner(screen))) {}
    Request(Screen& screen, std::function<bool(ui::ViewController&)> canShow)
        : ticket_(std::make_shared<request_detail::Ticket>(RequestOwner(screen, std::move(canShow)))) {}
    explicit Request(RequestOwner owner) : ticket_(std::make_shared<request_detail::Ticket>(std::move(owner))) {}

    // Turns the screen's counted spinner on `view` from now until the reply
    // is in (or the request is dropped).
    Request& busy(ui::View& view) {
        ticket_->startSpinner(view);
        return *this;
    }
    // Runs, once, in place of the screen part when that cannot run (the
    // owner left, is covered by another screen, or its session is over; a
    // stale or superseded reply): what must still happen, such as a button
    // made ready again for when the screen comes back.
    Request& ifLeft(std::function<void()> left) {
        ticket_->left = std::move(left);
        return *this;
    }
    // Belongs to `session` rather than the current one.
    Request& inSession(std::uint64_t session) {
        ticket_->owner.inSession(session);
        return *this;
    }
    const RequestOwner& owner() const { return ticket_->owner; }

    // What the action must do whatever the user did meanwhile (the team's
    // notice, the account's stored state): `anyway` runs with the reply's
    // arguments whenever the reply is in, before the screen part and whether
    // or not that runs: after the owner left, and after a log-out when the
    // model sends with Reply::sendAction (the error is then stale(): act on
    // what the backend did, store nothing of the ended session). Not for a
    // superseded reply. Give it before then().
    template <class G>
    class WithAnyway {
    public:
        WithAnyway(std::shared_ptr<request_detail::Ticket> ticket, G anyway)
            : ticket_(std::move(ticket)), anyway_(std::move(anyway)) {}
        template <class F>
        request_detail::Part<Screen, F, G> then(F part) const {
            return request_detail::Part<Screen, F, G>(ticket_, std::move(part), anyway_);
        }
        auto then() const { return then([] {}); }

    private:
        std::shared_ptr<request_detail::Ticket> ticket_;
        G anyway_;
    };
    template <class G>
    WithAnyway<G> anyway(G part) const {
        return WithAnyway<G>(ticket_, std::move(part));
    }

    // The completion to give the model: runs `part` as said above. Call
    // then() once per request.
    template <class F>
    request_detail::Part<Screen, F> then(F part) const {
        return request_detail::Part<Screen, F>(ticket_, std::move(part));
    }
    // For a request whose reply shows nothing: only stops the spinner.
    request_detail::Part<Screen, std::function<void()>> then() const {
        return request_detail::Part<Screen, std::function<void()>>(ticket_, [] {});
    }

private:
    std::shared_ptr<request_detail::Ticket> ticket_;
};

template <class Screen>
Request(Screen&) -> Request<Screen>;
template <class Screen, class C>
Request(Screen&, C) -> Request<Screen>;
Request(RequestOwner) -> Request<ui::ViewController>;

}  // namespace trevalyne
