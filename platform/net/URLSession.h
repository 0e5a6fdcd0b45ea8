#pragma once
// URL sessions: data tasks sent through the network thread whose completions
// run on the session's delegate queue (never the main thread unless the
// session was made with the main queue).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/RunLoop.h"
#include "net/Transport.h"

namespace net {

struct URLSessionConfiguration {
    // Ephemeral sessions keep no cookies, cache or credentials on disk; the
    // transport keeps none on disk anyway, so the flag is informational.
    bool ephemeral = false;

    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration ephemeralConfiguration() { return {true}; }
};

class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask> {
public:
    // data: the body whenever a response arrived (possibly empty); none when
    // the transport failed.
    using Completion = std::function<void(std::optional<std::string> data, std::optional<HTTPResponse> response,
                                          std::optional<Error> error)>;
    enum class State { Suspended, Running, Completed };

    // Starts the transfer; later calls do nothing.
    void resume();
    State state() const;
    const URLRequest& originalRequest() const { return request_; }

    // Use URLSession::dataTask().
    URLSessionDataTask(URLRequest request, std::shared_ptr<foundation::DispatchQueue> queue, Completion completion);

private:
    void finish(TransferResult result);
    URLRequest request_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    Completion completion_;
    mutable std::mutex mutex_;
    State state_ = State::Suspended;
};

class URLSession {
public:
    // The process-wide session (default configuration, its own serial queue).
    static std::shared_ptr<URLSession> shared();

    // Without a delegate queue the session makes a new serial background one.
    explicit URLSession(URLSessionConfiguration configuration = {},
                        std::shared_ptr<foundation::DispatchQueue> delegateQueue = nullptr);

    // A suspended task: call resume() to send it.
    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, URLSessionDataTask::Completion completion);

    const std::shared_ptr<foundation::DispatchQueue>& delegateQueue() const { return queue_; }
    const URLSessionConfiguration& configuration() const { return configuration_; }

private:
    URLSessionConfiguration configuration_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
};

}  // namespace net
