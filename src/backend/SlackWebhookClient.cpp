/*
 * Posts JSON bodies to one webhook. Messages and attachments each become a body, and sendBody
 * checks that it serialises and that the address is http or https. sendRequest then POSTs it
 * through the session's data task. A failure at either stage goes through fail, which logs it and
 * later calls the completion on the session's delegate queue. A request that is sent logs and
 * reports from the task's callback.
 */
#include "backend/SlackWebhookClient.h"

#include "foundation/RunLoop.h"
#include "net/URLSession.h"

namespace trevalyne {

namespace {

// "smile" becomes ":smile:"; a missing or empty emoji is returned unchanged.
std::optional<std::string> normalisedEmoji(std::optional<std::string> emoji) {
    if (!emoji || emoji->empty()) return emoji;
    if (emoji->front() != ':') emoji->insert(emoji->begin(), ':');
    if (emoji->back() != ':') emoji->push_back(':');
    return emoji;
}

bool isWebAddress(const std::string& url) {
    auto startsWith = [&](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    return (startsWith("https://") && url.size() > 8) || (startsWith("http://") && url.size() > 7);
}

// A post that did not land: said in the console, so that a notice the team
// never saw is not lost without a word.
void logFailure(const std::string& what, const std::optional<net::HTTPResponse>& response,
                const std::optional<net::Error>& error) {
    std::string line = "Slack post \"" + what + "\" not delivered: ";
    if (response) line += "status " + std::to_string(response->statusCode);
    // The ", " separator appears only when a status was written before it.
    if (error) line += std::string(response ? ", " : "") + error->domain + " " + std::to_string(error->code) + " " + error->description;
    foundation::print(line);
}

}  // namespace

SlackWebhookClient::SlackWebhookClient(std::string webhookURL, std::optional<std::string> channel,
                                       std::optional<std::string> username, std::optional<std::string> iconEmoji,
                                       std::optional<std::string> iconURL)
    : webhookURL_(std::move(webhookURL)),
      channel_(std::move(channel)),
      username_(std::move(username)),
      iconEmoji_(normalisedEmoji(std::move(iconEmoji))),
      iconURL_(std::move(iconURL)),
      session_(std::make_shared<net::URLSession>(net::URLSessionConfiguration::ephemeralConfiguration())) {}

SlackWebhookClient::SlackWebhookClient(std::string webhookURL)
    : SlackWebhookClient(std::move(webhookURL), std::nullopt, std::nullopt, std::nullopt, std::nullopt) {}

// std::map orders the keys alphabetically, and that is the order they take in the body.
std::map<std::string, std::string> SlackWebhookClient::messageParametersToDictionary() const {
    std::map<std::string, std::string> parameters;
    if (channel_) parameters["channel"] = *channel_;
    if (username_) parameters["username"] = *username_;
    if (iconEmoji_) parameters["iconEmoji"] = *iconEmoji_;
    if (iconURL_) parameters["iconURL"] = *iconURL_;
    return parameters;
}

void SlackWebhookClient::sendMessage(const std::string& message, CompletionHandler completionHandler) {
    SlackJSON body = SlackJSON::object();
    // body is ordered_json, so the overrides come first and "text" last.
    for (const auto& [key, value] : messageParametersToDictionary()) body[key] = value;
    // A message is escaped but not bounded.
    body["text"] = slackEscape(message);
    sendBody(body, "message", std::move(completionHandler));
}

void SlackWebhookClient::sendAttachment(const SlackAttachment& attachment, CompletionHandler completionHandler) {
    // toDict runs now, so later edits to a shared attachment do not change this post.
    sendAttachment(attachment.toDict(), std::move(completionHandler));
}

void SlackWebhookClient::sendAttachment(const SlackJSON& attachment, CompletionHandler completionHandler) {
    SlackJSON body = SlackJSON::object();
    body["attachments"] = SlackJSON::array({attachment});
    // Only an object is searched, so any other value logs with an empty name.
    const auto title = attachment.is_object() ? attachment.find("title") : attachment.end();
    const std::string what = title != attachment.end() && title->is_string() ? title->get<std::string>() : "";
    sendBody(body, noticeLine(what), std::move(completionHandler));
}

void SlackWebhookClient::sendBody(const SlackJSON& body, const std::string& what, CompletionHandler completionHandler) {
    std::string bytes;
    try {
        // dump throws on text that is not valid UTF-8.
        bytes = body.dump();
    } catch (const nlohmann::json::exception& e) {
        // Text that is not valid UTF-8 cannot be written as JSON.
        fail(net::Error{"json", 3840, e.what()}, what, std::move(completionHandler));
        return;
    }
    // Checked only after serialisation succeeded, so a body that cannot be written reports the
    // JSON error even when the address is also bad.
    if (!isWebAddress(webhookURL_)) {
        fail(net::Error{"url", -1002, "unsupported URL"}, what, std::move(completionHandler));
        return;
    }
    net::URLRequest request;
    request.method = net::Method::POST;
    request.url = webhookURL_;
    request.headers["Content-Type"] = "application/json";
    request.body = std::move(bytes);
    sendRequest(std::move(request), what, std::move(completionHandler));
}

void SlackWebhookClient::fail(net::Error error, const std::string& what, CompletionHandler completionHandler) {
    // The log line is written at once, on the sending thread.
    logFailure(what, std::nullopt, error);
    if (!completionHandler) return;
    // Posted rather than called, so the completion never runs inside the send call and always runs
    // on the delegate queue.
    session_->delegateQueue()->async([completionHandler = std::move(completionHandler), error = std::move(error)] {
        completionHandler(false, std::nullopt, error);
    });
}

void SlackWebhookClient::sendRequest(net::URLRequest request, const std::string& what,
                                     CompletionHandler completionHandler) {
    // what is copied into the closure because the reference may not outlive the request.
    auto task = session_->dataTask(
        std::move(request),
        [what, completionHandler = std::move(completionHandler)](std::optional<std::string>,
                                                                 std::optional<net::HTTPResponse> response,
                                                                 std::optional<net::Error> error) {
            // Any status other than 200, 204 included, counts as a failure.
            bool success = !error && response && response->statusCode == 200;
            if (!success) logFailure(what, response, error);
            if (!completionHandler) return;
            completionHandler(success, std::move(response), std::move(error));
        });
    task->resume();
}

}  // namespace trevalyne
