/*
 * Gives each request the lifecycle of a data task: a task starts suspended, its first resume()
 * hands a copy of the request to the shared Transport, and the transport's callback lands in
 * finish(), which hops to the session's delegate queue to mark the task Completed and run its
 * completion. The task holds itself alive through these callbacks, and its mutex guards the state
 * and the completion, which may be touched from the network thread, the main thread and the
 * delegate queue.
 */
#include "net/URLSession.h"

#include <atomic>
#include <utility>

namespace net {

URLSessionDataTask::URLSessionDataTask(URLRequest request, std::shared_ptr<foundation::DispatchQueue> queue,
                                       Completion completion)
    : request_(std::move(request)), queue_(std::move(queue)), completion_(std::move(completion)) {}

URLSessionDataTask::State URLSessionDataTask::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void URLSessionDataTask::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first call sends: a Running or Completed task returns here, so one task never
        // puts its request on the wire twice.
        if (state_ != State::Suspended) return;
        state_ = State::Running;
    }
    // The transfer keeps the task alive until its completion has run.
    auto self = shared_from_this();
    Transport::shared().perform(request_, [self](TransferResult result) { self->finish(std::move(result)); });
}

void URLSessionDataTask::finish(TransferResult result) {
    // finish runs on whichever thread read the reply; the captured pointer keeps the task alive
    // until the queued block has run.
    auto self = shared_from_this();
    queue_->async([self, result = std::move(result)]() mutable {
        Completion completion;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->state_ = State::Completed;
            // The completion is taken out and cleared under the lock and called outside it, so it
            // runs at most once and may call back into the task without deadlocking.
            completion = std::move(self->completion_);
            self->completion_ = nullptr;
        }
        if (!completion) return;
        std::optional<std::string> data;
        // Data is set only when a response arrived, possibly empty; a transport failure yields no
        // data even if a body string exists.
        if (result.response) data = std::move(result.body);
        completion(std::move(data), std::move(result.response), std::move(result.error));
    });
}

std::shared_ptr<URLSession> URLSession::shared() {
    static auto session = std::make_shared<URLSession>(URLSessionConfiguration::defaultConfiguration(),
                                                       foundation::DispatchQueue::makeSerial("url-session.shared"));
    return session;
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<foundation::DispatchQueue> delegateQueue)
    : configuration_(configuration), queue_(std::move(delegateQueue)) {
    if (!queue_) {
        // The atomic counter gives sessions made on any thread distinct queue names, e.g.
        // url-session.1 then url-session.2.
        static std::atomic<unsigned> counter{0};
        queue_ = foundation::DispatchQueue::makeSerial("url-session." + std::to_string(++counter));
    }
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, URLSessionDataTask::Completion completion) {
    return std::make_shared<URLSessionDataTask>(std::move(request), queue_, std::move(completion));
}

}  // namespace net
