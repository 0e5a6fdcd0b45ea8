#pragma once
// Posts messages and attachments to one chat-service incoming webhook.
// Sends return at once; completions run on the client's URL-session queue,
// never on the main thread. A post the webhook refuses or that cannot reach
// it leaves a console line with its status or error, whoever sent it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "backend/SlackAttachment.h"
#include "net/Transport.h"

namespace net {
class URLSession;
}

namespace trevalyne {

class SlackWebhookClient {
public:
    // success is true only for a reply with status 200 and no error.
    using CompletionHandler =
        std::function<void(bool success, std::optional<net::HTTPResponse> response, std::optional<net::Error> error)>;

    SlackWebhookClient(std::string webhookURL, std::optional<std::string> channel, std::optional<std::string> username,
                       std::optional<std::string> iconEmoji, std::optional<std::string> iconURL);
    explicit SlackWebhookClient(std::string webhookURL);

    // Kept for callers that read it; the short-field rule uses
    // SlackAttachmentField::maxLengthForShortField.
    int maxLengthForShortField = 40;

    const std::string& webhookURL() const { return webhookURL_; }
    const std::optional<std::string>& channel() const { return channel_; }
    const std::optional<std::string>& username() const { return username_; }
    // Always wrapped in ":" when set.
    const std::optional<std::string>& iconEmoji() const { return iconEmoji_; }
    const std::optional<std::string>& iconURL() const { return iconURL_; }

    void sendMessage(const std::string& message, CompletionHandler completionHandler = {});
    // Reads the attachment completely before returning.
    void sendAttachment(const SlackAttachment& attachment, CompletionHandler completionHandler = {});
    // The same for an attachment's wire object (SlackAttachment::toDict()),
    // as it was kept.
    void sendAttachment(const SlackJSON& attachment, CompletionHandler completionHandler = {});
    // The sender overrides that are set: "channel", "username", "iconEmoji", "iconURL".
    std::map<std::string, std::string> messageParametersToDictionary() const;

    // The session's delegate queue, where completions run.
    std::shared_ptr<net::URLSession> session() const { return session_; }

private:
    // `what` names the post in the console line of a failure.
    void sendBody(const SlackJSON& body, const std::string& what, CompletionHandler completionHandler);
    void sendRequest(net::URLRequest request, const std::string& what, CompletionHandler completionHandler);
    void fail(net::Error error, const std::string& what, CompletionHandler completionHandler);

    std::string webhookURL_;
    std::optional<std::string> channel_;
    std::optional<std::string> username_;
    std::optional<std::string> iconEmoji_;
    std::optional<std::string> iconURL_;
    std::shared_ptr<net::URLSession> session_;
};

}  // namespace trevalyne
