#include "backend/PhotoDownload.h"

#include <algorithm>
#include <cctype>

#include "backend/AppState.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

namespace trevalyne {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

bool isWebAddress(const std::string& address) {
    return (startsWithNoCase(address, "http://") && address.size() > 7) ||
           (startsWithNoCase(address, "https://") && address.size() > 8);
}

}  // namespace

std::string PhotoDownload::address(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

bool PhotoDownload::isPlaceholderAddress(const std::string& text) {
    const std::string placeholderAddress = foundation::Settings::shared().string("placeholderPhotoURL");
    return !placeholderAddress.empty() && text == placeholderAddress;
}

std::shared_ptr<ui::Image> PhotoDownload::placeholder() { return ui::Image::named("trevalyne_trainerPhoto"); }

void PhotoDownload::fetch(const std::string& address, std::shared_ptr<void> keepAlive, Store store,
                          Completion completion) {
    const auto sentIn = appStateGeneration();
    if (!isWebAddress(address)) {
        // Only web photos are fetched; anything else (files, other schemes,
        // empty text) gets the stand-in without a request.
        foundation::RunLoop::main().post([sentIn, keepAlive, store, completion] {
            if (sentIn != appStateGeneration()) return;
            store(placeholder());
            completion(true, net::Error{"url", -1002, "unsupported URL"});
        });
        return;
    }
    // Photos may live on any web host, so redirects go anywhere http(s); the
    // request carries no body.
    net::URLRequest get;
    get.url = address;
    get.redirects = net::Redirects::AnyWeb;
    get.maxBodyBytes = net::URLRequest::kMaxDownloadBytes;
    net::request(std::move(get))
        ->responseData([sentIn, keepAlive, store, completion](const net::URLRequest&, const std::optional<net::HTTPResponse>&,
                                                              const std::optional<std::string>& data,
                                                              const std::optional<net::Error>& error) {
            if (sentIn != appStateGeneration()) return;
            auto bytes = std::make_shared<std::string>(!error && data ? *data : std::string());
            // Decoding a large photo takes longer than a frame: off the main thread.
            // Everything the main thread owns is moved back to it, never released here.
            foundation::DispatchQueue::global()->async([sentIn, keepAlive, store, completion, error, bytes]() mutable {
                auto photo = bytes->empty() ? nullptr : ui::Image::fromData(*bytes);
                foundation::RunLoop::main().post([sentIn, keepAlive = std::move(keepAlive), store = std::move(store),
                                                  completion = std::move(completion), error, photo] {
                    if (sentIn != appStateGeneration()) return;
                    store(photo ? photo : placeholder());
                    completion(true, error);
                });
            });
        });
}

}  // namespace trevalyne
