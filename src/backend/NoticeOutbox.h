#pragma once
// The team's notices on their way to the chat webhook. Each is written to
// the data folder before it is posted and dropped once the webhook has
// answered it, so that a notice cut by the app's end is posted after the
// next start. A notice may so reach the team twice, when the app ended
// after the webhook took it and before the app recorded that.
#include <cstddef>

namespace trevalyne {

class SlackAttachment;

class NoticeOutbox {
public:
    // Keeps `notice` as it reads now and posts it (main thread). A data
    // folder that cannot take it does not stop the post: it goes unkept,
    // and the log says so.
    static void post(const SlackAttachment& notice);
    // At launch: posts what an earlier run kept and never saw answered.
    static void resume();
    // Notices kept (answered by no webhook yet).
    static std::size_t kept();

    // The newest so many are kept: a chat down for days does not fill the
    // folder.
    static constexpr std::size_t maxKept = 20;
    // A notice the webhook could not take (not reached, 5xx) is tried again
    // after firstRetry seconds of the app's clock, twice as long each time,
    // at most maxTries times in a run; what is left is posted at the next
    // start.
    static constexpr int maxTries = 5;
    static constexpr double firstRetry = 30;
};

}  // namespace trevalyne
