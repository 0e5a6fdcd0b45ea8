#include "backend/PhotoDownload.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "backend/AppState.h"
#include "backend/Prefetches.h"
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

namespace {

// What waits for one photo: the object kept alive, where the photo goes and
// who hears of it.
struct Waiter {
    std::uint64_t id = 0;
    std::shared_ptr<void> keepAlive;
    PhotoDownload::Store store;
    PhotoDownload::Completion completion;
};

// One download under way and who waits for it. Only prefetches wait for
// one sent at low priority; nobody may wait for one on the wire whose
// waiters all left (its photo still comes into the store).
struct Download {
    std::uint64_t number = 0;
    std::weak_ptr<net::Request> request;
    bool low = false;
    std::vector<Waiter> waiters;
};

// Downloads under way, by address, and the photos that came in: one request
// per address at a time, and a photo that came is not asked for again while
// it is kept. Touched on the main thread only; a reset of the app's state
// (a log-out) forgets both.
struct Photos {
    std::uint64_t generation = 0;
    std::map<std::string, Download> pending;
    std::uint64_t made = 0;  // waiters and downloads, numbered
    // Most recently used first.
    std::list<std::pair<std::string, std::shared_ptr<ui::Image>>> kept;
    double keptArea = 0;

    static constexpr std::size_t maxKept = 64;
    // Sixteen million pixels: about 64 MB at four bytes each.
    static constexpr double maxKeptArea = 16.0 * 1024 * 1024;

    void follow() {
        const auto now = appStateGeneration();
        if (now == generation) return;
        generation = now;
        pending.clear();
        kept.clear();
        keptArea = 0;
    }
    std::shared_ptr<ui::Image> find(const std::string& address) {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->first != address) continue;
            kept.splice(kept.begin(), kept, it);
            return kept.front().second;
        }
        return nullptr;
    }
    static double area(const ui::Image& photo) { return photo.size().width * photo.size().height; }
    void keep(const std::string& address, std::shared_ptr<ui::Image> photo) {
        const double a = area(*photo);
        if (a > maxKeptArea) return;
        kept.emplace_front(address, std::move(photo));
        keptArea += a;
        while (kept.size() > maxKept || keptArea > maxKeptArea) {
            keptArea -= area(*kept.back().second);
            kept.pop_back();
        }
    }
};

Photos& photos() {
    static Photos shared;
    return shared;
}

// Hands the photo (or the stand-in) to everyone who waited for `address`.
void arrived(const std::string& address, std::uint64_t download, std::uint64_t sentIn,
             std::shared_ptr<ui::Image> photo, const std::optional<net::Error>& error) {
    if (sentIn != appStateGeneration()) return;
    Photos& all = photos();
    all.follow();
    auto entry = all.pending.find(address);
    // A download dropped before it went out: another may have taken its place.
    if (entry == all.pending.end() || entry->second.number != download) return;
    std::vector<Waiter> waiters = std::move(entry->second.waiters);
    all.pending.erase(entry);
    // Only a photo that came whole is kept: a failure is asked for again next time.
    if (photo && !error) all.keep(address, photo);
    for (auto& w : waiters) {
        if (sentIn != appStateGeneration()) return;
        w.store(photo ? photo : PhotoDownload::placeholder());
        w.completion(true, error);
    }
}

// A prefetch's screen was left: it no longer waits, and a download that
// nobody else waits for is dropped unless it is on the wire already.
void leave(const std::string& address, std::uint64_t waiter, std::uint64_t sentIn) {
    if (sentIn != appStateGeneration()) return;
    Photos& all = photos();
    all.follow();
    auto entry = all.pending.find(address);
    if (entry == all.pending.end()) return;
    auto& waiters = entry->second.waiters;
    std::erase_if(waiters, [waiter](const Waiter& w) { return w.id == waiter; });
    if (!waiters.empty()) return;
    auto request = entry->second.request.lock();
    if (request && request->cancel()) all.pending.erase(entry);
}

}  // namespace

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
    Photos& all = photos();
    all.follow();
    if (auto photo = all.find(address)) {
        foundation::RunLoop::main().post([sentIn, keepAlive, store, completion, photo] {
            if (sentIn != appStateGeneration()) return;
            store(photo);
            completion(true, std::nullopt);
        });
        return;
    }
    const bool ahead = Prefetches::sendingAhead();
    const std::uint64_t waiter = ++all.made;
    // Last, once the waiter is in: a group dropped already lets go at once.
    auto enlist = [&] {
        if (auto group = ahead ? Prefetches::current() : nullptr)
            group->add([address, waiter, sentIn] { leave(address, waiter, sentIn); });
    };
    auto [entry, first] = all.pending.try_emplace(address);
    Download& download = entry->second;
    download.waiters.push_back({waiter, std::move(keepAlive), std::move(store), std::move(completion)});
    if (!first) {
        // Already on its way: this caller hears when it lands, with the
        // others; a screen on show that waits for it does not wait behind
        // prefetches.
        if (download.low && !ahead) {
            download.low = false;
            if (auto request = download.request.lock()) request->setPriority(net::Priority::Normal);
        }
        enlist();
        return;
    }
    download.number = ++all.made;
    download.low = ahead;

    // Photos may live on any web host, so redirects go anywhere http(s); the
    // request carries no body.
    net::URLRequest get;
    get.url = address;
    get.redirects = net::Redirects::AnyWeb;
    get.maxBodyBytes = net::URLRequest::kMaxDownloadBytes;
    if (ahead) get.priority = net::Priority::Low;
    auto sent = net::request(std::move(get));
    download.request = sent;
    sent->responseData([sentIn, address, number = download.number](
                           const net::URLRequest&, const std::optional<net::HTTPResponse>&,
                           const std::optional<std::string>& data, const std::optional<net::Error>& error) {
            if (sentIn != appStateGeneration()) return;
            auto bytes = std::make_shared<std::string>(!error && data ? *data : std::string());
            // Decoding a large photo takes longer than a frame: off the main thread.
            foundation::DispatchQueue::global()->async([sentIn, address, number, error, bytes] {
                auto photo = bytes->empty() ? nullptr : ui::Image::fromData(*bytes);
                foundation::RunLoop::main().post(
                    [sentIn, address, number, error, photo] { arrived(address, number, sentIn, photo, error); });
            });
        });
    enlist();
}

}  // namespace trevalyne
