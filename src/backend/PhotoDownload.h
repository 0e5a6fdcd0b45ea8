#pragma once
// The two trainer-photo downloads that Trainer and Workouts share.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/HTTPClient.h"
#include "ui/Image.h"

namespace trevalyne {

class PhotoDownload {
public:
    using Store = std::function<void(std::shared_ptr<ui::Image>)>;
    using Completion = std::function<void(const std::optional<bool>& success, const std::optional<net::Error>& error)>;

    // Blanks become "%20"; nothing else is escaped.
    static std::string address(const std::string& text);
    // Whether the text is the placeholder-photo address of the settings.
    static bool isPlaceholderAddress(const std::string& text);
    // The bundle's stand-in photo.
    static std::shared_ptr<ui::Image> placeholder();
    // GETs `address` when it is http(s) and hands `store` the decoded photo,
    // or the placeholder, then calls `completion` with true and the error;
    // both on the main thread, after this returns. `keepAlive` is held until then.
    // One request per address at a time: a call while it runs waits for the
    // same reply. A photo that came whole is kept in memory (a few dozen, until
    // the app's state is reset) and handed out again without a request.
    // Inside a Prefetches::Scope the download is a prefetch: it waits behind
    // screens' requests, and when its group is dropped this caller no longer
    // waits (neither `store` nor `completion` runs); a download nobody waits
    // for any more is dropped unless it is on the wire. A caller outside one
    // lifts a prefetch it joins to a screen's priority.
    static void fetch(const std::string& address, std::shared_ptr<void> keepAlive, Store store, Completion completion);
};

}  // namespace trevalyne
