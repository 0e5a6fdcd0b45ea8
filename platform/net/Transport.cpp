#include "net/Transport.h"

#include <curl/curl.h>
#include <zlib.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/RunLoop.h"

namespace net {
namespace {

constexpr int kUnknown = -1;
constexpr int kCancelled = Transport::kCancelled;
constexpr int kBadURL = -1000;
constexpr int kTimedOut = -1001;
constexpr int kUnsupportedURL = -1002;
constexpr int kCannotFindHost = -1003;
constexpr int kCannotConnect = -1004;
constexpr int kConnectionLost = -1005;
constexpr int kTooManyRedirects = -1007;
constexpr int kBadServerResponse = -1011;
constexpr int kCannotDecodeRawData = -1015;
constexpr int kSecureConnectionFailed = -1200;
constexpr int kBadCertificate = -1202;

Error urlError(int code) {
    // Fixed texts: curl's own messages name hosts and ports, which stay out
    // of anything the app may print.
    const char* text = "An unknown error occurred.";
    switch (code) {
    case kCancelled: text = "cancelled"; break;
    case kBadURL: text = "bad URL"; break;
    case kTimedOut: text = "The request timed out."; break;
    case kUnsupportedURL: text = "unsupported URL"; break;
    case kCannotFindHost: text = "A server with the specified hostname could not be found."; break;
    case kCannotConnect: text = "Could not connect to the server."; break;
    case kConnectionLost: text = "The network connection was lost."; break;
    case kTooManyRedirects: text = "too many HTTP redirects"; break;
    case kBadServerResponse: text = "The server returned a response that could not be read."; break;
    case kCannotDecodeRawData: text = "cannot decode raw data"; break;
    case kSecureConnectionFailed:
        text = "An SSL error has occurred and a secure connection to the server cannot be made.";
        break;
    case kBadCertificate: text = "The certificate for this server is invalid."; break;
    }
    return Error{"url", code, text};
}

int codeForCurl(CURLcode rc) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return kTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL: return kUnsupportedURL;
    case CURLE_URL_MALFORMAT: return kBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kCannotConnect;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return kConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return kTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY: return kBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return kCannotDecodeRawData;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return kBadCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE: return kSecureConnectionFailed;
    default: return kUnknown;
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool isHTTPURL(const std::string& url) {
    std::string head = lower(url.substr(0, 8));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Why the transport itself stopped a transfer.
enum class Stop { None, Resend, Redirect, TooLarge, Encoding, Cut, Stopped, Silent };

struct Host;

// One content coding undone as the body arrives: gzip, or deflate with or
// without its zlib wrapper (servers send both). Done here rather than by
// libcurl, which takes a stream that stops short as a whole body.
class Inflater {
public:
    explicit Inflater(bool gzip) : gzip_(gzip) { init(gzip ? 15 + 32 : 15); }
    ~Inflater() {
        if (ready_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Feeds the encoded bytes; `out` takes each decoded piece (false: stop).
    // False on bytes that do not decode, or when `out` stops.
    bool feed(std::string_view in, const std::function<bool(std::string_view)>& out) {
        if (!ready_) return false;
        if (ended_ || in.empty()) return true;
        started_ = true;
        char buffer[16384];
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        while (z_.avail_in > 0 && !ended_) {
            z_.next_out = reinterpret_cast<Bytef*>(buffer);
            z_.avail_out = sizeof buffer;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_DATA_ERROR && !gzip_ && !raw_ && z_.total_out == 0) {
                // A deflate body without its zlib wrapper: read again as raw.
                raw_ = true;
                inflateEnd(&z_);
                ready_ = false;
                init(-15);
                return feed(in, out);
            }
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
            const std::size_t made = sizeof buffer - z_.avail_out;
            if (made > 0 && !out(std::string_view(buffer, made))) return false;
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc == Z_BUF_ERROR && made == 0) break;
        }
        return true;
    }
    // Some of the stream came and its end did not.
    bool endedEarly() const { return started_ && !ended_; }

private:
    void init(int windowBits) {
        z_ = z_stream{};
        ready_ = inflateInit2(&z_, windowBits) == Z_OK;
    }
    z_stream z_{};
    bool gzip_ = false, raw_ = false, ready_ = false, started_ = false, ended_ = false;
};

struct Transfer {
    Transport::TransferID id = 0;
    URLRequest request;
    std::function<void(TransferResult)> done;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string body;
    std::map<std::string, std::string> headers;
    Host* host = nullptr;  // its origin: where it waits for a connection
    int sends = 0;
    int* unsent = nullptr;  // the engine's count of started transfers not sent yet
    long redirectsAtLastSend = 0;
    bool encodingChecked = false;
    // The reply's content codings, the outermost first (none: as it came).
    std::vector<std::unique_ptr<Inflater>> decoders;
    bool plain = false;  // a GET that sets no option of its own (see Engine::plainGet)
    Stop stop = Stop::None;
    std::optional<HTTPResponse> head;  // for `onData`, made at the body's first piece
    // A transfer bounded by silence: when a byte last moved, and how many had.
    std::chrono::steady_clock::time_point lastMoved{};
    curl_off_t moved = 0;
};

// Requests to one scheme, host and port: those on the wire and those
// waiting for a connection, by priority, each in the order they were made.
struct Host {
    int active = 0;
    std::deque<std::unique_ptr<Transfer>> waiting[2];  // indexed by Priority

    static std::size_t rank(Priority p) { return p == Priority::Low ? 0 : 1; }
    bool idle() const { return active == 0 && waiting[0].empty() && waiting[1].empty(); }
    // The next to take a free connection: the oldest of the highest priority.
    std::unique_ptr<Transfer> next() {
        for (auto* queue : {&waiting[1], &waiting[0]})
            if (!queue->empty()) {
                auto t = std::move(queue->front());
                queue->pop_front();
                return t;
            }
        return nullptr;
    }
    void wait(std::unique_ptr<Transfer> t) {
        const auto r = rank(t->request.priority);
        waiting[r].push_back(std::move(t));
    }
    // Takes a waiting transfer out of its queue; null when none has that id.
    std::unique_ptr<Transfer> take(Transport::TransferID id) {
        for (auto& queue : waiting)
            for (auto it = queue.begin(); it != queue.end(); ++it)
                if ((*it)->id == id) {
                    auto t = std::move(*it);
                    queue.erase(it);
                    return t;
                }
        return nullptr;
    }
};

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            out = Origin{lower(scheme), lower(host), port};
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

// A transfer bounded by silence ends once no byte came or went for that
// long, however slowly they come: curl's own speed check averages over
// seconds, and cuts a reply that sends a byte every other second.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (down + up != t->moved) {
        t->moved = down + up;
        t->lastMoved = now;
        return 0;
    }
    if (now - t->lastMoved < std::chrono::duration<double>(t->request.silenceTimeout)) return 0;
    t->stop = Stop::Silent;
    return 1;
}

// Runs before each request goes on the wire, the first one and every
// redirect. libcurl would put a request on a fresh connection again when a
// reused one closed without answering; the server may have acted on it
// already (an account made, an SMS sent), so the second send is stopped.
int beforeSend(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    long redirects = 0;
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_COUNT, &redirects);
    if (t->sends > 0 && redirects == t->redirectsAtLastSend) {
        t->stop = Stop::Resend;
        return CURL_PREREQFUNC_ABORT;
    }
    if (t->sends == 0 && t->unsent) --*t->unsent;
    ++t->sends;
    t->redirectsAtLastSend = redirects;
    if (redirects > 0) {
        char* target = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &target);
        if (!target || !redirectAllowed(t->request, target)) {
            t->stop = Stop::Redirect;
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

bool acceptedEncoding(const std::string& header) {
    std::size_t start = 0;
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        std::string token = lower(std::string(trim(std::string_view(header).substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
        if (!token.empty() && token != "gzip" && token != "x-gzip" && token != "deflate" && token != "identity")
            return false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// The reply's status and final address as the transfer has them (its headers
// are the caller's to copy or move).
// `last`: the transfer ends here, so its own copy of the address is handed
// on when the reply came from there.
HTTPResponse replyHead(Transfer* t, bool last = false) {
    HTTPResponse head;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    head.statusCode = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (!effective) head.url = t->request.url;
    else if (last && t->request.url == effective) head.url = std::move(t->request.url);
    else head.url = effective;
    return head;
}

// Hands a piece of the body to the request's `onData`; false when it says stop.
bool told(Transfer* t, std::string_view piece) {
    if (!t->request.onData || piece.empty()) return true;
    if (!t->head) {
        HTTPResponse head = replyHead(t);
        head.headers = t->headers;
        t->head = std::move(head);
    }
    try {
        return t->request.onData(*t->head, piece);
    } catch (...) {
        return false;
    }
}

// The decoders for a Content-Encoding list (applied in its order, so undone
// from its end).
std::vector<std::unique_ptr<Inflater>> decodersFor(const std::string& header) {
    std::vector<std::unique_ptr<Inflater>> out;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        const std::string token = lower(std::string(
            trim(std::string_view(header).substr(start, comma == std::string::npos ? std::string::npos : comma - start))));
        if (token == "gzip" || token == "x-gzip") out.insert(out.begin(), std::make_unique<Inflater>(true));
        else if (token == "deflate") out.insert(out.begin(), std::make_unique<Inflater>(false));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A piece of the decoded body: kept within the request's bound and handed
// to `onData`; false when the transfer stops here.
bool keep(Transfer* t, std::string_view piece) {
    // Checked as the decoded bytes arrive, so a compressed bomb stops early.
    if (piece.size() > t->request.maxBodyBytes - t->body.size()) {
        if (t->request.keepBeginning) {
            const std::size_t kept = t->request.maxBodyBytes - t->body.size();
            t->body.append(piece.data(), kept);
            t->stop = Stop::Cut;
            told(t, piece.substr(0, kept));
            return false;
        }
        t->stop = Stop::TooLarge;
        t->body.clear();
        return false;
    }
    t->body.append(piece);
    if (!told(t, piece)) {
        t->stop = Stop::Stopped;
        return false;
    }
    return true;
}

// Feeds `piece` through the decoders from `index` on, then keeps it.
bool decode(Transfer* t, std::size_t index, std::string_view piece) {
    if (index == t->decoders.size()) return keep(t, piece);
    const bool fed = t->decoders[index]->feed(piece, [t, index](std::string_view out) { return decode(t, index + 1, out); });
    if (!fed && t->stop == Stop::None) t->stop = Stop::Encoding;
    return fed;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->encodingChecked) {
        t->encodingChecked = true;
        static const std::string kContentEncoding = "content-encoding";  // no key made per reply
        auto it = t->headers.find(kContentEncoding);
        if (it != t->headers.end()) {
            if (!acceptedEncoding(it->second)) {
                t->stop = Stop::Encoding;
                return 0;
            }
            t->decoders = decodersFor(it->second);
        }
    }
    return decode(t, 0, std::string_view(data, n)) ? n : 0;
}

// The encoded body's stream stopped before its end, in a reply that came whole.
bool endedEarly(const Transfer& t) {
    for (const auto& d : t.decoders)
        if (d->endedEarly()) return true;
    return false;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request.silenceTimeout > 0) t->lastMoved = std::chrono::steady_clock::now();
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers.clear();  // a new response (redirect, 100 Continue) starts over
        t->encodingChecked = false;
        t->decoders.clear();
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    std::string name(trim(line.substr(0, colon)));
    if (name.empty()) return line.size();
    // Field names are ASCII tokens: lowered without the locale.
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    std::string value(trim(line.substr(colon + 1)));
    // try_emplace leaves `value` alone when the name is there already.
    auto [it, inserted] = t->headers.try_emplace(std::move(name), std::move(value));
    if (!inserted) it->second += ", " + value;
    return line.size();
}

constexpr int kConnectionsPerHost = Transport::kConnectionsPerHost;
constexpr long kCachedConnections = Transport::kCachedConnections;
constexpr std::size_t kIdleHandles = 16;  // easy handles kept for the next requests
constexpr std::size_t kHostKeys = 64;     // origins remembered by how their URLs spell them
constexpr std::size_t kKeptBatch = 64;    // finished transfers a delivery keeps room for

// Who drives libcurl. Any thread that holds `mutex_` may: a caller sends
// its request at once on its own thread; replies are read by the main thread
// while it sleeps in its run loop with transfers under way (a reply then
// costs it one wake-up, as a plain blocking call would), else by the network
// thread. The network thread stands aside while the main thread watches and
// looks again every few milliseconds; it takes over when the main thread
// has not slept in between (busy or blocked), so replies keep flowing.
class Engine : public foundation::WaitSource {
public:
    // Handed over and whose `done` has not returned yet (tests).
    std::atomic<std::size_t> underway_{0};

    Engine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        // The engine queues per origin itself; these hold for redirects to
        // other hosts too.
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnectionsPerHost));
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kCachedConnections);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Engine::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Engine::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        sockets_ = ::epoll_create1(EPOLL_CLOEXEC);
        kick_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::thread([this] { loop(); }).detach();
        foundation::RunLoop::main().setWaitSource(this);
    }

    // Any thread: admits the transfer and lets curl send it right here. Its
    // completion never runs inside this call.
    void perform(std::unique_ptr<Transfer> transfer) {
        ++underway_;
        bool handOver, wakeNet = false;
        const bool onMain = foundation::RunLoop::main().isMainThread();
        {
            std::lock_guard lock(mutex_);
            if (onMain) ++mainActs_;
            admit(std::move(transfer));
            drive(false);
            // A new connection to a near host is often up by now: the
            // request goes out here too, in the order the caller made it.
            for (int round = 0; round < 2 && (unsent_ > 0 || writers_ > 0); ++round) driveReadySockets();
            handOver = !outbox_.empty() && !delivering_;
            // Still connecting or writing, with nobody watching: the network
            // thread takes over at once, so the request is not held up until
            // this thread next sleeps in its run loop.
            // Each is asked once: a network thread that is slow to get the
            // CPU is not asked again by every later request.
            if ((unsent_ > 0 || writers_ > 0) && !mainWatching_.load() && !netWatching_.load() &&
                !takeOver_.exchange(true))
                wakeNet = true;
            // An idle network thread looks again (and, should this thread
            // not come to watch, takes over at a later look).
            if (netIdle_) {
                netIdle_ = false;
                wakeNet = true;
            }
            watchersSeeTimer();
        }
        if (wakeNet) kick();
        if (!handOver) return;
        // Transfers that ended already (refused, or answered while this one
        // went out) are delivered at the main thread's next turn, or by the
        // network thread for any other caller.
        if (onMain) foundation::RunLoop::main().post([this] { deliver(); });
        else kick();
    }

    // Any thread: drops a transfer still waiting for a connection.
    bool cancel(Transport::TransferID id) {
        bool handOver;
        {
            std::lock_guard lock(mutex_);
            auto where = waitingHost_.find(id);
            if (where == waitingHost_.end()) return false;
            auto t = where->second->take(id);
            waitingHost_.erase(where);
            if (!t) return false;
            finish(std::move(t), urlError(kCancelled));
            handOver = !delivering_;
        }
        // Its completion runs later, never inside this call.
        if (handOver) {
            if (foundation::RunLoop::main().isMainThread()) foundation::RunLoop::main().post([this] { deliver(); });
            else kick();
        }
        return true;
    }

    void setPriority(Transport::TransferID id, Priority priority) {
        std::lock_guard lock(mutex_);
        auto where = waitingHost_.find(id);
        if (where == waitingHost_.end()) return;
        auto t = where->second->take(id);
        if (!t) return;
        t->request.priority = priority;
        where->second->wait(std::move(t));
    }

    void clearCookies() {
        CURL* e = curl_easy_init();
        if (!e) return;
        curl_easy_setopt(e, CURLOPT_SHARE, share_);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
        curl_easy_cleanup(e);
    }

    // Main thread, about to sleep: watches the transfers' sockets too,
    // directly (a reply wakes it as it would wake a blocking call).
    bool beginWait(double& seconds, std::vector<pollfd>& fds) override {
        if (transfers_.load() == 0) return false;
        mainWatching_.store(true);
        ++mainActs_;
        ++mainSleeps_;
        if (netWatching_.load() && !standAsideAsked_.exchange(true)) kick();  // it stands aside at its next look
        std::lock_guard lock(mutex_);
        mainPolling_ = true;
        for (const Watch& w : watches_) fds.push_back(pollfd{w.fd, w.events, 0});
        if (timerAt_ != kNever) {
            const double left = std::chrono::duration<double>(timerAt_ - Clock::now()).count();
            seconds = std::max(0.0, std::min(seconds, left));
        }
        return true;
    }

    void endWait(const pollfd* fds, std::size_t count) override {
        mainWatching_.store(false);
        {
            std::lock_guard lock(mutex_);
            mainPolling_ = false;
            const bool ready = std::any_of(fds, fds + count, [](const pollfd& f) { return f.revents != 0; });
            if (!ready && !timerDue()) return;
            act(fds, count);
            settle();
            watchersSeeTimer();
        }
        deliver();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();
    // How often the network thread looks whether the main thread still
    // watches the transfers it stood aside for.
    static constexpr int kStandAsideMs = 10;

    // A socket curl watches: what for, and whether (and how) the network
    // thread's epoll set has it.
    struct Watch {
        int fd;
        short events;  // POLLIN, POLLOUT
        bool inEpoll = false;
        std::uint32_t epollEvents = 0;
    };

    struct Finished {
        std::function<void(TransferResult)> done;
        TransferResult result;
    };

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Engine*>(user)->shareLocks_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Engine*>(user)->shareLocks_[index(data)].unlock();
    }
    static int index(curl_lock_data data) {
        int i = static_cast<int>(data);
        return i >= 0 && i < kLocks ? i : 0;
    }

    // curl, under mutex_: which sockets to watch and for what. The table is
    // what the main thread polls; the network thread's epoll set follows it
    // only while that thread watches (or for sockets it watched before), so
    // a request driven by the main thread costs no epoll call.
    static int onSocket(CURL*, curl_socket_t s, int what, void* user, void*) {
        auto* self = static_cast<Engine*>(user);
        auto& table = self->watches_;
        auto it = std::find_if(table.begin(), table.end(), [s](const Watch& w) { return w.fd == s; });
        if (what == CURL_POLL_REMOVE) {
            if (it == table.end()) return 0;
            if (it->events & POLLOUT) --self->writers_;
            if (it->inEpoll) ::epoll_ctl(self->sockets_, EPOLL_CTL_DEL, s, nullptr);
            *it = table.back();
            table.pop_back();
            return 0;
        }
        const short events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
        if (it == table.end()) it = table.insert(table.end(), Watch{s, 0});
        self->writers_ += ((events & POLLOUT) ? 1 : 0) - ((it->events & POLLOUT) ? 1 : 0);
        it->events = events;
        if (self->netPolling_) self->follow(*it);
        // The main thread sleeps on the table as it was: woken to look again.
        if (self->mainPolling_) foundation::RunLoop::main().wakeUp();
        return 0;
    }

    // mutex_ held: the epoll set watches `w` as the table says. A closed
    // socket leaves the set by itself, so its number may come back unknown
    // to the set (ADD) or still known under an earlier socket (MOD).
    void follow(Watch& w) {
        const std::uint32_t events = ((w.events & POLLIN) ? EPOLLIN : 0u) | ((w.events & POLLOUT) ? EPOLLOUT : 0u);
        if (w.inEpoll && w.epollEvents == events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = w.fd;
        if (w.inEpoll) {
            if (::epoll_ctl(sockets_, EPOLL_CTL_MOD, w.fd, &ev) != 0 && errno == ENOENT)
                ::epoll_ctl(sockets_, EPOLL_CTL_ADD, w.fd, &ev);
        } else if (::epoll_ctl(sockets_, EPOLL_CTL_ADD, w.fd, &ev) != 0 && errno == EEXIST) {
            ::epoll_ctl(sockets_, EPOLL_CTL_MOD, w.fd, &ev);
        }
        w.inEpoll = true;
        w.epollEvents = events;
    }

    // curl, under mutex_: when it next wants to run without socket activity.
    static int onTimer(CURLM*, long ms, void* user) {
        auto* self = static_cast<Engine*>(user);
        self->timerAt_ = ms < 0 ? kNever : Clock::now() + std::chrono::milliseconds(ms);
        return 0;
    }

    bool timerDue() const { return timerAt_ != kNever && Clock::now() >= timerAt_; }

    // mutex_ held: a network thread sleeping past curl's next deadline, or
    // long with finished transfers waiting (the main thread that left them
    // may block before its next turn), is woken to wait less.
    void watchersSeeTimer() {
        if (!netWatching_.load()) return;
        auto needed = timerAt_;
        if (!outbox_.empty()) needed = std::min(needed, Clock::now() + std::chrono::milliseconds(kStandAsideMs));
        if (needed < netDeadline_) {
            netDeadline_ = needed;  // asked once
            kick();
        }
    }

    void kick() {
        const std::uint64_t one = 1;
        while (::write(kick_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // mutex_ held: lets curl act on the sockets the epoll set has ready
    // (network thread, when `sockets`) and on due timers, and moves finished
    // transfers to the outbox.
    void drive(bool sockets) {
        if (sockets) {
            epoll_event events[64];
            int n;
            do {
                n = ::epoll_wait(sockets_, events, 64, 0);
                for (int i = 0; i < n; ++i) {
                    int mask = 0;
                    if (events[i].events & EPOLLIN) mask |= CURL_CSELECT_IN;
                    if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
                    if (events[i].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
                    int running = 0;
                    curl_multi_socket_action(multi_, events[i].data.fd, mask, &running);
                }
            } while (n == 64);
        }
        settle();
    }

    // mutex_ held: lets curl act on the sockets of the table that are ready
    // now, and on due timers.
    void driveReadySockets() {
        std::vector<pollfd> fds;
        fds.reserve(watches_.size());
        for (const Watch& w : watches_) fds.push_back(pollfd{w.fd, w.events, 0});
        if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) act(fds.data(), fds.size());
        settle();
    }

    // mutex_ held: lets curl act on polled sockets. One may have closed (and
    // its number come back) since it was polled: curl ignores a socket it
    // does not know and reads one it knows without blocking.
    void act(const pollfd* fds, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const short r = fds[i].revents;
            if (r == 0 || (r & POLLNVAL)) continue;
            int mask = 0;
            if (r & POLLIN) mask |= CURL_CSELECT_IN;
            if (r & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (r & (POLLERR | POLLHUP)) mask |= CURL_CSELECT_ERR;
            int running = 0;
            curl_multi_socket_action(multi_, fds[i].fd, mask, &running);
        }
    }

    // mutex_ held: runs curl's due timers and moves finished transfers to
    // the outbox.
    void settle() {
        int running = 0;
        for (;;) {
            // Once per round: curl may ask again at once while it waits for
            // a reply, which the watcher's next sleep takes care of.
            if (timerDue()) {
                timerAt_ = kNever;
                curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            }
            bool ended = false;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                ended = true;
                ++ended_;
                Transfer* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                CURLcode rc = msg->data.result;
                std::unique_ptr<Transfer> t(raw);
                std::optional<Error> error;
                if (rc != CURLE_OK && t->stop != Stop::Cut && t->stop != Stop::Stopped) error = errorFor(*t, rc);
                else if (rc == CURLE_OK && t->stop == Stop::None && endedEarly(*t)) error = urlError(kConnectionLost);
                Host* host = t->host;
                finish(std::move(t), std::move(error));
                release(host);  // the next waiting request starts: a timer is due at once
            }
            if (!ended) break;
        }
    }

    // Runs the finished transfers' callbacks, in the order they ended, on
    // this thread, never under mutex_ (a callback may send again). One
    // thread at a time delivers; another's finished transfers join its run.
    void deliver() {
        {
            std::lock_guard lock(mutex_);
            if (delivering_ || outbox_.empty()) return;
            delivering_ = true;
        }
        // Only this thread delivers until delivering_ is cleared: the batch
        // (and its storage) is its own.
        std::vector<Finished>& batch = delivered_;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (outbox_.empty()) {
                    delivering_ = false;
                    return;
                }
                batch.swap(outbox_);
            }
            for (auto& f : batch) {
                try {
                    f.done(std::move(f.result));
                } catch (...) {
                    // A throwing callback must not take the transport down.
                }
                --underway_;
            }
            batch.clear();
            if (batch.capacity() > kKeptBatch) std::vector<Finished>().swap(batch);  // not held after a burst
        }
    }

    // mutex_ held: the entry of the scheme, host and port `url` goes to.
    // Parsing a URL costs as much as the rest of sending a request, so each
    // written scheme and authority is parsed once: the origin depends on
    // nothing else (the authority ends at the first '/', '?' or '#'). An
    // entry stays while it is in use; idle ones go once there are many.
    Host& hostFor(const std::string& url) {
        if (hosts_.size() > kHostKeys) {
            hostKeys_.clear();
            std::erase_if(hosts_, [](const auto& h) { return h.second.idle(); });
        }
        const auto scheme = url.find("://");
        if (scheme == std::string::npos) return hosts_[originKey(url).value_or(url)];
        const std::string_view written = std::string_view(url).substr(0, url.find_first_of("/?#", scheme + 3));
        if (auto it = hostKeys_.find(written); it != hostKeys_.end()) return *it->second;
        auto key = originKey(url);
        if (!key) return hosts_[url];  // never kept: curl refuses it anyway
        Host& host = hosts_[*key];
        hostKeys_.emplace(std::string(written), &host);
        return host;
    }

    static std::optional<std::string> originKey(const std::string& url) {
        auto origin = originOf(url);
        if (!origin) return std::nullopt;
        return origin->scheme + "://" + origin->host + ":" + origin->port;
    }

    // mutex_ held: sends at once while the host has a free connection, else
    // queues behind the host's earlier requests.
    void admit(std::unique_ptr<Transfer> t) {
        ++transfers_;
        if (!isHTTPURL(t->request.url)) {
            finish(std::move(t), urlError(kUnsupportedURL));
            return;
        }
        Host& host = hostFor(t->request.url);
        t->host = &host;
        if (host.active >= kConnectionsPerHost) {
            waitingHost_[t->id] = &host;
            host.wait(std::move(t));
            return;
        }
        ++host.active;
        start(std::move(t));
    }

    // A connection slot of `host` came free: the next waiting request takes it.
    void release(Host* h) {
        if (!h) return;
        Host& host = *h;
        --host.active;
        while (host.active < kConnectionsPerHost) {
            auto next = host.next();
            if (!next) break;
            waitingHost_.erase(next->id);
            ++host.active;
            start(std::move(next));
        }
    }

    // A GET without body, headers or credentials in its address sets no
    // option beyond those every request sets. Its handle goes back without
    // a reset, and the next such GET sets only what differs: the address,
    // the time-out and where the reply goes.
    static bool plainGet(const URLRequest& r) {
        if (r.method != Method::GET || !r.body.empty() || !r.headers.empty()) return false;
        const auto scheme = r.url.find("://");
        if (scheme == std::string::npos) return false;
        const auto end = r.url.find_first_of("/?#", scheme + 3);
        const std::string_view authority = std::string_view(r.url).substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
        return authority.find('@') == std::string_view::npos;
    }

    // A handle for `t`; `configured`: it comes from a plain GET as it was.
    CURL* takeHandle(const Transfer& t, bool& configured) {
        configured = false;
        CURL* e = nullptr;
        if (t.plain && !idlePlain_.empty()) {
            e = idlePlain_.back();
            idlePlain_.pop_back();
            configured = true;
        } else if (!idle_.empty()) {
            e = idle_.back();
            idle_.pop_back();
        } else if (!idlePlain_.empty()) {
            e = idlePlain_.back();
            idlePlain_.pop_back();
            reset(e);
        } else {
            e = curl_easy_init();
        }
        return e;
    }

    // A handle goes back reset, so no option of one request (method, body,
    // headers, time-out, credentials) can reach the next one; after a plain
    // GET that ended well there is none to undo.
    void returnHandle(CURL* e, bool plainAndWell) {
        if (idle_.size() + idlePlain_.size() >= kIdleHandles) {
            curl_easy_cleanup(e);
            return;
        }
        if (plainAndWell) {
            idlePlain_.push_back(e);
            return;
        }
        reset(e);
        idle_.push_back(e);
    }

    static void reset(CURL* e) {
        // The reset keeps the list of cookie files to load; emptied here so
        // it does not grow (and leak) with every request. The shared jar
        // keeps its cookies.
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(e);
    }

    // Every option a request needs, set afresh on a handle that was reset;
    // on one `configured` by a plain GET, what differs between plain GETs.
    void configure(CURL* e, Transfer* t, bool configured) {
        const URLRequest& r = t->request;
        // Counted from the moment the request has its connection slot, not
        // while it waits behind others to the same host.
        const double timeout = r.timeout > 0 ? r.timeout : 60;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        if (r.silenceTimeout > 0) {
            // Bounded by silence alone: no byte for that long.
            // The speed check is only there to wake curl every second, so
            // that onProgress looks; its own bound is never reached.
            t->lastMoved = std::chrono::steady_clock::now();
            t->moved = 0;
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.silenceTimeout * 1000));
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 1L << 30);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        } else {
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 0L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 0L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 0L);
        }
        curl_easy_setopt(e, CURLOPT_PREREQDATA, t);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        if (configured) return;
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy taken from the environment
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);  // undone as it comes (Inflater)
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &beforeSend);
        curl_easy_setopt(e, CURLOPT_SHARE, share_);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, memory only
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);

        switch (r.method) {
        case Method::GET: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
        case Method::POST: curl_easy_setopt(e, CURLOPT_POST, 1L); break;
        case Method::PUT:
        case Method::DELETE_: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, methodName(r.method).c_str()); break;
        }
        if (r.method == Method::POST || r.method == Method::PUT || !r.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        }
        // No "Expect: 100-continue" wait before a body; a request without
        // one has nothing to wait for, and no list to build.
        if (!r.body.empty() || r.method == Method::POST || r.method == Method::PUT)
            t->headerList = curl_slist_append(t->headerList, "Expect:");
        for (auto& [name, value] : r.headers) {
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t->headerList = curl_slist_append(t->headerList, line.c_str());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    }

    // `t` holds one of its host's connection slots.
    void start(std::unique_ptr<Transfer> t) {
        t->plain = plainGet(t->request);
        bool configured = false;
        CURL* e = takeHandle(*t, configured);
        t->easy = e;
        t->unsent = &unsent_;
        ++unsent_;
        if (e) configure(e, t.get(), configured);
        if (!e || curl_multi_add_handle(multi_, e) != CURLM_OK) {
            Host* host = t->host;
            finish(std::move(t), urlError(kUnknown));
            release(host);
            return;
        }
        t.release();  // owned by the multi handle until done
    }

    static Error errorFor(const Transfer& t, CURLcode rc) {
        switch (t.stop) {
        case Stop::Resend:
        case Stop::TooLarge: return urlError(kConnectionLost);
        case Stop::Redirect: return Error{"url", kBadServerResponse, "The server redirected to an address that is not allowed."};
        case Stop::Encoding: return urlError(kCannotDecodeRawData);
        case Stop::Silent: return urlError(kTimedOut);
        case Stop::Cut:
        case Stop::Stopped:
        case Stop::None: break;
        }
        return urlError(codeForCurl(rc));
    }

    // mutex_ held: the transfer's callback goes to the outbox.
    void finish(std::unique_ptr<Transfer> t, std::optional<Error> error) {
        const bool plainAndWell = t->plain && !error && t->stop == Stop::None;
        TransferResult result;
        if (error) {
            result.error = std::move(error);
        } else {
            HTTPResponse response = replyHead(t.get(), true);
            response.headers = std::move(t->headers);
            result.response = std::move(response);
            result.body = std::move(t->body);
            result.cut = t->stop == Stop::Cut;
            result.stopped = t->stop == Stop::Stopped;
        }
        if (t->unsent && t->sends == 0) --unsent_;
        if (t->easy) {
            curl_multi_remove_handle(multi_, t->easy);
            returnHandle(t->easy, plainAndWell);
            t->easy = nullptr;
        }
        curl_slist_free_all(t->headerList);
        t->headerList = nullptr;
        if (t->done) outbox_.push_back(Finished{std::move(t->done), std::move(result)});
        else --underway_;
        t.reset();
        --transfers_;
    }

    void loop() {
        std::uint64_t lastActs = mainActs_.load(), lastSleeps = mainSleeps_.load(), lastEnded = ended_.load();
        bool wasBusy = false;
        for (;;) {
            // Stands aside while the main thread watches (the two flags are
            // set before each looks at the other's, so one of them always
            // watches), and while the main thread drives: it sent or slept
            // in its run loop since the last look, so it is only busy for a
            // moment. Not when transfers under way since the last look have
            // made no progress and the main thread never slept to read them
            // (it only sends, busy elsewhere). Otherwise watches the sockets
            // until curl's next deadline; with nothing to watch, sleeps
            // until woken.
            standAsideAsked_.store(false);
            const auto acts = mainActs_.load(), sleeps = mainSleeps_.load(), ended = ended_.load();
            const bool busy = transfers_.load() > 0;
            const bool stalled = busy && wasBusy && sleeps == lastSleeps && ended == lastEnded;
            const bool mainDrives = acts != lastActs && !stalled;
            lastActs = acts;
            lastSleeps = sleeps;
            lastEnded = ended;
            wasBusy = busy;
            netWatching_.store(true);
            bool watch = !mainWatching_.load() && (takeOver_.exchange(false) || !mainDrives);
            if (!watch) netWatching_.store(false);
            int timeoutMs = kStandAsideMs;
            if (watch) {
                std::lock_guard lock(mutex_);
                if (transfers_.load() == 0 && outbox_.empty()) {
                    // Idle: no look every few milliseconds. The next
                    // transfer wakes this thread (under mutex_, so none is
                    // missed).
                    watch = false;
                    netWatching_.store(false);
                    netIdle_ = true;
                    timeoutMs = -1;
                } else {
                    netPolling_ = true;
                    for (Watch& w : watches_) follow(w);
                    netDeadline_ = outbox_.empty() ? timerAt_ : Clock::now();
                    if (!outbox_.empty()) {
                        timeoutMs = 0;
                    } else if (timerAt_ == kNever) {
                        timeoutMs = -1;
                    } else {
                        auto left = std::chrono::ceil<std::chrono::milliseconds>(timerAt_ - Clock::now()).count();
                        timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
                    }
                }
            }
            pollfd fds[2] = {{kick_, POLLIN, 0}, {sockets_, POLLIN, 0}};
            const int n = ::poll(fds, watch ? 2 : 1, timeoutMs);
            if (n > 0 && (fds[0].revents & POLLIN)) {
                std::uint64_t count;
                (void)!::read(kick_, &count, sizeof count);
            }
            {
                std::lock_guard lock(mutex_);
                netIdle_ = false;
                if (watch) {
                    netPolling_ = false;
                    netDeadline_ = kNever;
                    drive(n > 0 && (fds[1].revents & POLLIN));
                }
            }
            deliver();
        }
    }

    static constexpr int kLocks = CURL_LOCK_DATA_LAST;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::mutex shareLocks_[kLocks];
    int sockets_ = -1;  // the network thread's epoll set of curl's sockets
    int kick_ = -1;     // eventfd that wakes the network thread
    std::atomic<bool> mainWatching_{false};
    std::atomic<bool> netWatching_{false};
    std::atomic<std::uint64_t> mainActs_{0};    // sends and sleeps of the main thread
    std::atomic<std::uint64_t> mainSleeps_{0};  // its sleeps watching the transfers
    std::atomic<std::uint64_t> ended_{0};       // transfers curl finished

    std::atomic<int> transfers_{0};  // admitted and not finished
    std::atomic<bool> takeOver_{false};  // a caller asks the network thread to watch now
    std::atomic<bool> standAsideAsked_{false};  // the main thread asks it to stand aside
    std::mutex mutex_;
    // Under mutex_.
    Clock::time_point timerAt_ = kNever;
    Clock::time_point netDeadline_ = kNever;
    std::map<std::string, Host> hosts_;
    std::map<std::string, Host*, std::less<>> hostKeys_;  // written scheme and authority -> its origin's entry
    std::map<Transport::TransferID, Host*> waitingHost_;  // transfers waiting for a connection, and where
    std::vector<CURL*> idle_;       // reset
    std::vector<CURL*> idlePlain_;  // as a plain GET left them
    std::vector<Finished> outbox_;
    std::vector<Finished> delivered_;  // the delivering thread's batch
    int unsent_ = 0;   // started transfers whose request has not gone out yet
    int writers_ = 0;  // sockets waiting to connect or write
    std::vector<Watch> watches_;  // curl's sockets and what each waits for
    bool mainPolling_ = false;    // the main thread sleeps on a copy of watches_
    bool netPolling_ = false;     // the network thread sleeps on the epoll set
    bool netIdle_ = false;        // the network thread sleeps until woken
    bool delivering_ = false;
};

Engine& engine() {
    static Engine* e = new Engine();  // the network thread runs for the whole process
    return *e;
}

}  // namespace

bool redirectAllowed(const URLRequest& request, const std::string& target) {
    auto to = originOf(target);
    if (!to || (to->scheme != "http" && to->scheme != "https")) return false;
    if (request.redirects == Redirects::AnyWeb && request.method == Method::GET && request.body.empty()) return true;
    auto from = originOf(request.url);
    return from && *from == *to;
}

std::string methodName(Method m) {
    switch (m) {
    case Method::GET: return "GET";
    case Method::POST: return "POST";
    case Method::PUT: return "PUT";
    case Method::DELETE_: return "DELETE";
    }
    return "GET";
}

Transport& Transport::shared() {
    static Transport transport;
    engine();
    return transport;
}

namespace {
std::mutex observerMutex;
std::function<void(const URLRequest&)> sendObserver;
std::atomic<bool> observed{false};  // a test watches: only then is the lock taken
}  // namespace

void Transport::setSendObserver(std::function<void(const URLRequest&)> observer) {
    std::lock_guard lock(observerMutex);
    sendObserver = std::move(observer);
    observed.store(static_cast<bool>(sendObserver));
}

Transport::TransferID Transport::perform(URLRequest request, std::function<void(TransferResult)> done) {
    if (observed.load()) {
        std::lock_guard lock(observerMutex);
        if (sendObserver) sendObserver(request);
    }
    static std::atomic<TransferID> lastID{0};
    auto t = std::make_unique<Transfer>();
    const TransferID id = ++lastID;
    t->id = id;
    t->request = std::move(request);
    t->done = std::move(done);
    engine().perform(std::move(t));
    return id;
}

bool Transport::cancel(TransferID id) { return engine().cancel(id); }

void Transport::setPriority(TransferID id, Priority priority) { engine().setPriority(id, priority); }

std::size_t Transport::underway() const { return engine().underway_.load(); }

void Transport::clearCookies() {
    engine().clearCookies();
}

std::string formEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace net
