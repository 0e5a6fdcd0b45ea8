/*
 * Buffers one load's reply between two threads under its mutex. The network thread appends each
 * piece through received, which judges the reply's kind from the first piece and wakes the main
 * thread. The main thread calls looked to take the wake-up and step to take what is due, which
 * hands back decoded text only once enough bytes and time have passed and it has grown past what
 * is shown.
 */
#include "web/Arrival.h"

#include "web/Decode.h"

namespace web {

bool Arrival::received(const net::HTTPResponse& reply, std::string_view piece, const std::function<void()>& wake) {
    std::lock_guard lock(mutex);
    if (cancelled) return false;
    if (!head) {
        head = reply;
        kind = replyKind(header(reply, "content-type"), header(reply, "content-disposition"), piece);
        if (kind == ReplyKind::None) {
            refused = true;
            return false;
        }
    }
    body.append(piece);
    // posted stays set until looked clears it, so wake runs once per look however many pieces
    // arrive meanwhile.
    if (!posted) {
        posted = true;
        wake();
    }
    return true;
}

std::string Arrival::charset() const {
    return head ? parseContentType(header(*head, "content-type")).charset : std::string();
}

void Arrival::looked() {
    std::lock_guard lock(mutex);
    posted = false;
}

void Arrival::cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
}

std::size_t Arrival::bytes() {
    std::lock_guard lock(mutex);
    return body.size();
}

std::optional<std::string> Arrival::step(std::size_t& arrivedBytes, double& nextStep, double now,
                                         const std::string& shown, double* wait) {
    std::lock_guard lock(mutex);
    // With 3000 bytes taken last, a step waits until body holds at least 4024.
    if (body.size() < arrivedBytes + kStepBytes) return std::nullopt;
    if (now < nextStep) {
        if (wait) *wait = nextStep - now;
        return std::nullopt;
    }
    std::string taken = arrivedPart(body, kind, charset());
    if (taken.size() <= shown.size()) return std::nullopt;
    arrivedBytes = body.size();
    nextStep = now + kStepInterval;
    return taken;
}

}  // namespace web
