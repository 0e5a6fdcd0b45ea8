#pragma once
// What the app does when the backend says the account's session has ended
// (its password was changed on another phone, or the backend ended it):
// signs out here as a log-out does, keeping nothing of the session, and
// takes the client to the start screen, whatever was shown or presented,
// with an alert that says so.
#include <string>

namespace trevalyne {

inline constexpr const char* sessionEndedTitle = "Session Ended";
inline constexpr const char* sessionEndedMessage = "Your session has ended. Please log in again.";

// Makes the backend client call endedSession() when a reply says the
// session ended (done at launch).
void installSessionEndedHandler();
void endedSession();

}  // namespace trevalyne
