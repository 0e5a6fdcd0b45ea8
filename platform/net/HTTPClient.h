#pragma once
// The HTTP client the app uses: request(method, url, parameters) then
// .responseJSON(...) or .responseData(...). Parameters are form-encoded
// (GET: query string, none without parameters; POST: body). Responses are
// handed over on the main thread; JSON is decoded before that, off it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/JSONDecode.h"
#include "net/Transport.h"

namespace net {

// An object whose members are texts or numbers, kept in insertion order.
using Parameters = JSON;

class Request : public std::enable_shared_from_this<Request> {
public:
    using JSONHandler = std::function<void(const URLRequest&, const std::optional<HTTPResponse>&,
                                           const std::optional<JSON>&, const std::optional<Error>&)>;
    using DataHandler = std::function<void(const URLRequest&, const std::optional<HTTPResponse>&,
                                           const std::optional<std::string>&, const std::optional<Error>&)>;

    // Decodes the body as JSON whatever the status code; a body that is not
    // JSON gives no value and a "json" error.
    std::shared_ptr<Request> responseJSON(JSONHandler handler);
    // Hands over the raw body; a failed transport gives no value.
    std::shared_ptr<Request> responseData(DataHandler handler);

    const URLRequest& urlRequest() const { return request_; }

    // Drops the request while it still waits for a connection: it is never
    // sent and its handlers get the error Transport::kCancelled. False once
    // it is on the wire or answered.
    bool cancel();
    // Moves the request, while it waits, to another priority.
    void setPriority(Priority priority);

    // Use net::request().
    explicit Request(URLRequest request);
    void start();

private:
    // The transfer's result and, when a JSON handler was attached in time,
    // its body decoded off the main thread.
    struct Answer {
        TransferResult result;
        bool decoded = false;
        std::optional<JSON> json;
    };
    using Delivery = std::function<void(const Answer&)>;
    void attach(Delivery delivery);
    void deliver(std::shared_ptr<const Answer> answer);  // main thread
    URLRequest request_;
    std::atomic<Transport::TransferID> transfer_{0};
    std::mutex mutex_;
    bool finished_ = false;
    std::atomic<bool> wantsJSON_{false};
    std::shared_ptr<const Answer> answer_;
    std::vector<Delivery> pending_;
};

// The error a JSON handler gets for a body that is empty or not JSON.
Error jsonError(bool empty);

// Encodes parameters as a form body / query (numbers as decimal text).
std::string formEncode(const Parameters& parameters);

// The request request(method, url, parameters) sends.
URLRequest formRequest(Method method, const std::string& url, const std::optional<Parameters>& parameters = std::nullopt);

std::shared_ptr<Request> request(Method method, const std::string& url,
                                 const std::optional<Parameters>& parameters = std::nullopt);
// Sends a request made by the caller (its own redirect rule or size limit).
std::shared_ptr<Request> request(URLRequest urlRequest);

}  // namespace net
