#pragma once
// A page arriving in steps: the network thread keeps what comes of a load's
// reply, and the main thread takes it to be laid out, at most every
// kStepInterval seconds on the clock and once kStepBytes more came.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/Transport.h"
#include "web/Reply.h"

namespace web {

struct Arrival {
    static constexpr double kStepInterval = 0.5;
    static constexpr std::size_t kStepBytes = 1024;

    // Network thread: a piece of the reply came; false when the transfer is
    // to stop (nobody waits for it, or it is nothing the view shows, known
    // from its first bytes). `wake` is called once until the main thread
    // looks (`looked`).
    bool received(const net::HTTPResponse& head, std::string_view piece, const std::function<void()>& wake);
    void looked();
    // Nobody waits for it: the transfer stops at its next piece.
    void cancel();
    std::size_t bytes();

    // Main thread: what of it is laid out next, once a step is due at `now`
    // (its beginning `arrivedBytes` of it taken last, no earlier than
    // `nextStep`, `shown` being what was taken): both are moved on. None
    // while too little came, or too soon (`wait`: the seconds until a
    // step is due).
    std::optional<std::string> step(std::size_t& arrivedBytes, double& nextStep, double now, const std::string& shown,
                                    double* wait);

    // The charset its type names (mutex held).
    std::string charset() const;

    std::mutex mutex;
    std::optional<net::HTTPResponse> head;
    std::string body;
    ReplyKind kind = ReplyKind::Page;
    bool posted = false;     // the main thread is to look at what came
    bool cancelled = false;  // nobody waits for it: the transfer stops
    bool refused = false;    // nothing the view shows: the transfer stopped
};

}  // namespace web
