/*
 * Builds form-encoded requests and runs them through the shared Transport, handing every result to
 * handlers on the main run loop. The transfer callback wraps the result in one shared Answer and
 * decodes JSON if a JSON handler was already attached. It then posts deliver to the main run loop.
 * deliver stores the answer and runs the handlers queued so far. attach queues a handler before
 * that point, or posts it against the stored answer after it, so each handler runs once either
 * way. mutex_ guards answer_, finished_ and pending_ between those two paths.
 */
#include "net/HTTPClient.h"

#include <charconv>

#include "foundation/RunLoop.h"

namespace net {

namespace {

// Strings pass through as they are, doubles use the shortest form to_chars gives, and booleans
// become true/false; null and other types give an empty string, so a null still appears as key=.
std::string scalarText(const JSON& v) {
    switch (v.type()) {
    case JSON::value_t::string: return v.get<std::string>();
    case JSON::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case JSON::value_t::number_float: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        return std::string(buf, r.ptr);
    }
    case JSON::value_t::boolean: return v.get<bool>() ? "true" : "false";
    default: return {};
    }
}

// Nested values use the bracket convention: key[]=a&key[]=b, key[sub]=c.
void appendPairs(std::string& out, const std::string& key, const JSON& value) {
    // Example: {"a":{"b":[1,2]}} walks to a[b][]=1&a[b][]=2 before escaping; an empty object or
    // array adds nothing.
    if (value.is_object()) {
        for (auto& [k, v] : value.items()) appendPairs(out, key + "[" + k + "]", v);
    } else if (value.is_array()) {
        for (auto& v : value) appendPairs(out, key + "[]", v);
    } else {
        // The separator depends on the whole output so far, which is why every pair appends to one
        // shared string.
        if (!out.empty()) out += '&';
        out += formEscape(key);
        out += '=';
        out += formEscape(scalarText(value));
    }
}

// Decoding this much takes a few tens of microseconds.
constexpr std::size_t kInlineDecodeBytes = 16 * 1024;

}  // namespace

// Both cases share one domain and code; only the message tells an empty body from a malformed one.
Error jsonError(bool empty) {
    return Error{"json", 3840,
                 empty ? "The data could not be read because it is empty."
                       : "The data could not be read because it isn't in the correct format."};
}

std::string formEncode(const Parameters& parameters) {
    std::string out;
    // Only an object has keys to encode; any other top-level value yields an empty string.
    if (!parameters.is_object()) return out;
    for (auto& [key, value] : parameters.items()) appendPairs(out, key, value);
    return out;
}

Request::Request(URLRequest request) : request_(std::move(request)) {}

void Request::start() {
    // The callback holds this reference, so the Request lives on after the caller drops its
    // pointer.
    auto self = shared_from_this();  // alive until every handler has its answer
    transfer_ = Transport::shared().perform(request_, [self = std::move(self)](TransferResult result) mutable {
        // Made once and shared by every handler: the reply is not copied.
        auto answer = std::make_shared<Answer>();
        answer->result = std::move(result);
        auto hand = [](std::shared_ptr<Request> request, std::shared_ptr<Answer> answer) {
            foundation::RunLoop::main().post([request = std::move(request), answer = std::move(answer)]() mutable {
                request->deliver(std::move(answer));
            });
        };
        // When no JSON handler was attached in time, JSON handlers decode in their own closure;
        // the same happens when the body is empty. When the transfer failed, they report the error
        // instead.
        if (!self->wantsJSON_ || !answer->result.response || answer->result.body.empty()) {
            hand(std::move(self), std::move(answer));
            return;
        }
        // Most replies are small: decoded here, straight on to the main
        // queue. A large one would hold the network thread: a background
        // queue decodes it.
        if (answer->result.body.size() <= kInlineDecodeBytes) {
            answer->json = decodeJSON(answer->result.body);
            answer->decoded = true;
            hand(std::move(self), std::move(answer));
            return;
        }
        foundation::DispatchQueue::global()->async([hand, self, answer = std::move(answer)]() mutable {
            answer->json = decodeJSON(answer->result.body);
            answer->decoded = true;
            hand(std::move(self), std::move(answer));
        });
    });
}

bool Request::cancel() {
    // An id of 0 means no transfer yet; cancel then returns false without asking Transport.
    const auto id = transfer_.load();
    return id != 0 && Transport::shared().cancel(id);
}

void Request::setPriority(Priority priority) {
    if (const auto id = transfer_.load()) Transport::shared().setPriority(id, priority);
}

void Request::deliver(std::shared_ptr<const Answer> answer) {
    std::vector<Delivery> handlers;
    std::shared_ptr<const Answer> stored;
    {
        std::lock_guard lock(mutex_);
        // Storing the answer and taking pending_ happen under one lock, so a concurrent attach
        // either lands in pending_ before the swap or sees finished_ and posts itself.
        answer_ = std::move(answer);
        finished_ = true;
        handlers.swap(pending_);
        stored = answer_;
    }
    // Handlers run outside the lock, so one may attach another without deadlock.
    for (auto& h : handlers) h(*stored);
}

void Request::attach(Delivery delivery) {
    std::shared_ptr<const Answer> stored;
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            pending_.push_back(std::move(delivery));
            return;
        }
        stored = answer_;
    }
    // Already answered: still asynchronous, after whatever is queued now.
    auto self = shared_from_this();
    // self keeps alive the Request that the delivery's captured this refers to until the post
    // runs.
    foundation::RunLoop::main().post([self, stored, delivery = std::move(delivery)] { delivery(*stored); });
}

std::shared_ptr<Request> Request::responseJSON(JSONHandler handler) {
    // Set before attaching, so a transfer still in flight decodes for this handler.
    wantsJSON_ = true;
    attach([this, handler = std::move(handler)](const Answer& a) {
        const TransferResult& r = a.result;
        if (!r.response) {
            handler(request_, std::nullopt, std::nullopt, r.error);
            return;
        }
        // Attached after the transfer ended: decoded here, once per handler.
        std::optional<JSON> late;
        if (!a.decoded) late = decodeJSON(r.body);
        const std::optional<JSON>& value = a.decoded ? a.json : late;
        if (value) {
            handler(request_, r.response, value, std::nullopt);
        } else {
            handler(request_, r.response, std::nullopt, jsonError(r.body.empty()));
        }
    });
    return shared_from_this();
}

std::shared_ptr<Request> Request::responseData(DataHandler handler) {
    attach([this, handler = std::move(handler)](const Answer& a) {
        const TransferResult& r = a.result;
        if (!r.response) {
            handler(request_, std::nullopt, std::nullopt, r.error);
            return;
        }
        // The raw body is handed over even when empty, with no error.
        handler(request_, r.response, r.body, std::nullopt);
    });
    return shared_from_this();
}

URLRequest formRequest(Method method, const std::string& url, const std::optional<Parameters>& parameters) {
    URLRequest r;
    r.method = method;
    r.url = url;
    std::string encoded = parameters ? formEncode(*parameters) : std::string();
    // The fragment is split off first so the query lands before it: "x?a=1#top" with b=2 becomes
    // "x?a=1&b=2#top".
    if (method == Method::GET || method == Method::DELETE_) {
        if (!encoded.empty()) {
            auto hash = r.url.find('#');
            std::string fragment = hash == std::string::npos ? "" : r.url.substr(hash);
            std::string base = r.url.substr(0, hash);
            r.url = base + (base.find('?') == std::string::npos ? "?" : "&") + encoded + fragment;
        }
    } else {
        r.body = encoded;
        // The content type is set whenever parameters were given, even if they encoded to nothing.
        if (parameters) r.headers["Content-Type"] = "application/x-www-form-urlencoded; charset=utf-8";
    }
    return r;
}

std::shared_ptr<Request> request(Method method, const std::string& url,
                                 const std::optional<Parameters>& parameters) {
    return request(formRequest(method, url, parameters));
}

std::shared_ptr<Request> request(URLRequest urlRequest) {
    auto req = std::make_shared<Request>(std::move(urlRequest));
    req->start();
    return req;
}

}  // namespace net
