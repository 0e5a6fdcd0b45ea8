#include "backend/NoticeOutbox.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/AppState.h"
#include "backend/KeptRecords.h"
#include "backend/SlackAttachment.h"
#include "backend/SlackNotices.h"
#include "foundation/RunLoop.h"

namespace trevalyne {

namespace {

constexpr const char* outboxKey = "teamNotices.unanswered";

struct Notice {
    std::uint64_t id = 0;
    // The wire object, as its text: posted again byte for byte.
    std::string attachment;
    // In this run.
    int tries = 0;
    bool posting = false;
    // The data folder took a list that holds it.
    bool kept = false;
};

// Main thread only. Forgotten with the app's state and read again from the
// data folder at first use, as a new start of the app does.
struct Outbox {
    std::deque<Notice> list;
};

// Runs on when the app's state is forgotten: an answer to a notice of an
// earlier run never meets a notice of this one.
std::uint64_t& lastId() {
    static std::uint64_t id = 0;
    return id;
}

Outbox& outbox() {
    return keptState<Outbox>([](Outbox& box) {
        for (const auto& kept : keptRecords(outboxKey)) {
            const auto id = kept.is_object() ? kept.find("id") : kept.end();
            const auto attachment = kept.is_object() ? kept.find("attachment") : kept.end();
            if (id == kept.end() || !id->is_number_unsigned() || attachment == kept.end() || !attachment->is_string() ||
                !SlackJSON::parse(attachment->get<std::string>(), nullptr, false).is_object())
                continue;
            box.list.push_back(Notice{id->get<std::uint64_t>(), attachment->get<std::string>()});
            box.list.back().kept = true;
            lastId() = std::max(lastId(), box.list.back().id);
        }
    });
}

Notice* find(std::uint64_t id) {
    for (auto& notice : outbox().list)
        if (notice.id == id) return &notice;
    return nullptr;
}

SlackJSON wire(const Notice& notice) { return SlackJSON::parse(notice.attachment, nullptr, false); }

std::string titleOf(const Notice& notice) {
    const auto attachment = wire(notice);
    const auto title = attachment.is_object() ? attachment.find("title") : attachment.end();
    return noticeLine(title != attachment.end() && title->is_string() ? title->get<std::string>() : "");
}

// The whole list, rewritten after each change. False when the data folder
// did not take it (the notices still wait in memory, for this run).
bool store() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& notice : outbox().list) list.push_back({{"id", notice.id}, {"attachment", notice.attachment}});
    if (!keepRecords(outboxKey, list)) return false;
    for (auto& notice : outbox().list) notice.kept = true;
    return true;
}

enum class Answer { Taken, Refused, NotTaken };

// What the webhook's answer means for the notice: taken (2xx); refused for
// good (a 4xx other than a time-out or too many requests, a post that can
// never be made); or not taken, to try again (not reached, 5xx).
Answer answerOf(const std::optional<net::HTTPResponse>& response, const std::optional<net::Error>& error) {
    if (error) {
        // Text that is no JSON, an address that is no web address.
        const bool never =
            error->domain == "json" || (error->domain == "url" && (error->code == -1000 || error->code == -1002));
        return never ? Answer::Refused : Answer::NotTaken;
    }
    if (!response) return Answer::NotTaken;
    const int status = response->statusCode;
    if (status >= 200 && status < 300) return Answer::Taken;
    if (status >= 400 && status < 500 && status != 408 && status != 429) return Answer::Refused;
    return Answer::NotTaken;
}

void send(std::uint64_t id);

void answered(std::uint64_t id, Answer answer, const std::optional<net::HTTPResponse>& response) {
    Notice* notice = find(id);
    if (!notice) return;
    notice->posting = false;
    const std::string title = titleOf(*notice);
    if (answer == Answer::NotTaken) {
        if (notice->tries >= NoticeOutbox::maxTries) {
            foundation::print("The team's notice \"" + title + "\" was not taken after " +
                              std::to_string(notice->tries) + " tries; it is posted again at the next start.");
            return;
        }
        const double delay = NoticeOutbox::firstRetry * static_cast<double>(1 << (notice->tries - 1));
        foundation::RunLoop::main().schedule(delay, [id, generation = appStateGeneration()] {
            if (generation == appStateGeneration()) send(id);
        });
        return;
    }
    if (answer == Answer::Refused)
        foundation::print("The team's notice \"" + title + "\" was refused" +
                          (response ? " (status " + std::to_string(response->statusCode) + ")" : std::string()) +
                          "; it is not posted again.");
    const bool wasKept = notice->kept;
    std::erase_if(outbox().list, [id](const Notice& n) { return n.id == id; });
    if (!store() && wasKept)
        foundation::print("The data folder did not take that the team's notice \"" + title +
                          "\" was answered; it may be posted again after a restart.");
}

void send(std::uint64_t id) {
    Notice* notice = find(id);
    if (!notice || notice->posting) return;
    notice->posting = true;
    ++notice->tries;
    postToSlack().sendAttachment(
        wire(*notice), [id, generation = appStateGeneration()](bool, std::optional<net::HTTPResponse> response,
                                                               std::optional<net::Error> error) {
            const Answer answer = answerOf(response, error);
            foundation::RunLoop::main().post([id, generation, answer, response = std::move(response)] {
                // Posted by a run whose state is gone (a test's restart).
                if (generation == appStateGeneration()) answered(id, answer, response);
            });
        });
}

}  // namespace

void NoticeOutbox::post(const SlackAttachment& notice) {
    std::string attachment;
    try {
        attachment = notice.toDict().dump();
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 is no JSON: the client says so in the log.
        return postToSlack().sendAttachment(notice);
    }
    auto& box = outbox();
    Notice made{++lastId(), std::move(attachment)};
    box.list.push_back(made);
    while (box.list.size() > maxKept) {
        foundation::print("The team's notice \"" + titleOf(box.list.front()) + "\" is no longer kept: " +
                          std::to_string(maxKept) + " newer ones wait.");
        box.list.pop_front();
    }
    if (!store())
        foundation::print("The data folder did not take the team's notice \"" + titleOf(made) +
                          "\"; it is posted unkept.");
    send(made.id);
}

void NoticeOutbox::resume() {
    std::vector<std::uint64_t> ids;
    for (const auto& notice : outbox().list) ids.push_back(notice.id);
    for (auto id : ids) send(id);
}

std::size_t NoticeOutbox::kept() { return outbox().list.size(); }

}  // namespace trevalyne
