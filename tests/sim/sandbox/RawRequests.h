#pragma once
// Requests written by hand to a server on 127.0.0.1, and bodies with a
// content coding to send in them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "support/Quiet.h"

namespace sandboxtest {

struct RawReply {
    int status = 0;  // 0: no answer
    std::string bytes;
    std::string body() const {
        const auto at = bytes.find("\r\n\r\n");
        return at == std::string::npos ? "" : bytes.substr(at + 4);
    }
};

// What the server sends on `fd` until it closes the connection, or `until`
// shows, or `within` passes.
inline std::string readFrom(int fd, const std::string& until = "",
                            std::chrono::milliseconds within = quiet::kWaitTime) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (!until.empty() && bytes.find(until) != std::string::npos) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Reads the reply until the server closes the connection (or the wait
// passes), and closes it.
inline RawReply readReply(int fd) {
    RawReply reply;
    reply.bytes = readFrom(fd);
    ::close(fd);
    if (reply.bytes.rfind("HTTP/1.1 ", 0) == 0 && reply.bytes.size() >= 12)
        reply.status = std::atoi(reply.bytes.substr(9, 3).c_str());
    return reply;
}

// Sends `request` on a connection of its own and reads until the server
// closes it (or the bound wait passes).
inline RawReply rawExchange(int port, const std::string& request) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    RawReply reply;
    if (fd < 0) return reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    // The server may answer before it has all: what it leaves unread is
    // not the test's concern.
    for (std::size_t at = 0; at < request.size();) {
        const ssize_t sent = ::send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<std::size_t>(sent);
    }
    return readReply(fd);
}

// A connection to `port` from the loopback address `from` (127.x.y.z: the
// server tells callers apart by address); -1 when it cannot be made.
// `atOnce`: non-blocking, returned while it is still being made.
inline int connectFrom(int port, const std::string& from, bool atOnce = false) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (atOnce ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return -1;
    if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
         !(atOnce && errno == EINPROGRESS))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `bytes`; false when the server closed the connection first
// or stopped taking bytes for the whole wait.
inline bool sendAll(int fd, const std::string& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + quiet::kWaitTime;
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            at += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    }
    return true;
}

// Sends `bytes` on each of `fds` side by side, until all is sent, or the
// server takes nothing more on any of them for `stall` (a server that has
// stopped reading them), or closes them.
inline void sendAllAtOnce(const std::vector<int>& fds, const std::string& bytes, std::chrono::milliseconds stall) {
    std::vector<std::size_t> at(fds.size(), 0);
    std::vector<bool> open(fds.size(), true);
    for (;;) {
        std::vector<pollfd> polled;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (open[i] && at[i] < bytes.size()) {
                polled.push_back(pollfd{fds[i], POLLOUT, 0});
                which.push_back(i);
            }
        if (polled.empty() || ::poll(polled.data(), polled.size(), static_cast<int>(stall.count())) <= 0) return;
        for (std::size_t k = 0; k < polled.size(); ++k) {
            const std::size_t i = which[k];
            if (polled[k].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                open[i] = false;
                continue;
            }
            if (!(polled[k].revents & POLLOUT)) continue;
            const ssize_t sent =
                ::send(fds[i], bytes.data() + at[i], bytes.size() - at[i], MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) at[i] += static_cast<std::size_t>(sent);
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) open[i] = false;
        }
    }
}

// Connections from the loopback addresses `from` (one each, in turn), each
// sending `request` whole and, once the server answers or closes it, sending
// it again on a new connection; until stop(), `limit` requests in all, or
// the bound wait passes.
class Resending {
public:
    Resending(int port, std::vector<std::string> from, const std::string& request, std::size_t limit)
        : port_(port), from_(std::move(from)), request_(request), limit_(limit), thread_([this] { run(); }) {}
    ~Resending() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Every connection has sent its request whole once (or been closed).
    bool allSentOnce() const { return allSent_; }
    // Replies with status 503 read so far.
    std::size_t refused() const { return refused_; }

private:
    struct Slot {
        int fd = -1;
        std::size_t at = 0;
        std::string reply;
    };
    void finish(Slot& slot) {
        if (slot.reply.rfind("HTTP/1.1 503 ", 0) == 0) ++refused_;
        ::close(slot.fd);
        slot = Slot{};
    }
    void run() {
        std::vector<Slot> slots(from_.size());
        std::vector<bool> once(from_.size(), false);
        std::size_t sentOnce = 0, sent = 0;
        auto markSent = [&](std::size_t i) {
            if (!once[i]) once[i] = true, ++sentOnce;
        };
        std::vector<pollfd> polled(slots.size());
        const auto deadline = std::chrono::steady_clock::now() + quiet::kWaitTime;
        while (!stop_ && sent < limit_ && std::chrono::steady_clock::now() < deadline) {
            for (std::size_t i = 0; i < slots.size(); ++i) {
                Slot& slot = slots[i];
                // Sent as it connects: the request has come whole as the
                // server takes the connection.
                if (slot.fd < 0 && (slot.fd = connectFrom(port_, from_[i], true)) >= 0) {
                    const ssize_t n = ::send(slot.fd, request_.data(), request_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) slot.at = static_cast<std::size_t>(n);
                    if (slot.at == request_.size()) ++sent, markSent(i);
                }
                const bool sending = slot.at < request_.size();
                polled[i] = pollfd{slot.fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
            }
            if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                Slot& slot = slots[i];
                if (slot.fd < 0 || polled[i].revents == 0) continue;
                if (slot.at < request_.size()) {
                    const ssize_t n = ::send(slot.fd, request_.data() + slot.at, request_.size() - slot.at,
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        slot.at += static_cast<std::size_t>(n);
                        if (slot.at == request_.size()) ++sent, markSent(i);
                    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        markSent(i);
                        finish(slot);
                    }
                    continue;
                }
                char buffer[4096];
                const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) {
                    if (slot.reply.size() < 64) slot.reply.append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    finish(slot);
                }
            }
            if (sentOnce == slots.size()) allSent_ = true;
        }
        for (Slot& slot : slots)
            if (slot.fd >= 0) ::close(slot.fd);
        allSent_ = true;
    }

    int port_;
    std::vector<std::string> from_;
    std::string request_;
    std::size_t limit_;
    std::atomic<bool> stop_{false}, allSent_{false};
    std::atomic<std::size_t> refused_{0};
    std::thread thread_;
};

// `data` in chunks of at most `size` bytes, with the last chunk and no
// trailer.
inline std::string inChunks(const std::string& data, std::size_t size) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += size) {
        const std::size_t n = std::min(size, data.size() - at);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", n);
        out.append(line).append(data, at, n).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

// Bodies sent with a content coding: gzip and deflate by zlib (`zeros`
// more zero bytes after `data` make a bomb), brotli as one stored block
// (what a brotli encoder writes for data it cannot shrink).
inline std::string zlibCoded(const std::string& data, bool gzip, std::size_t zeros = 0) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    const std::string zero(1 << 16, '\0');
    char buffer[1 << 16];
    auto feed = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(data, Z_NO_FLUSH);
    for (std::size_t n = 0; n < zeros; n += zero.size()) feed(zero, Z_NO_FLUSH);
    feed("", Z_FINISH);
    deflateEnd(&z);
    return out;
}
inline std::string brotliCoded(const std::string& data) {
    const std::size_t last = data.size() - 1;  // at most 65,535
    std::string out = {static_cast<char>((last & 0xF) << 4), static_cast<char>((last >> 4) & 0xFF),
                       static_cast<char>(((last >> 12) & 0xF) | 0x10)};
    return out + data + "\x03";
}

// The most this process has held in memory since the last resetPeakMemory(),
// in bytes; -1 when it cannot be read.
inline long long peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}
// False when the peak cannot be reset: it then still holds earlier peaks.
inline bool resetPeakMemory() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return refs.good();
}

}  // namespace sandboxtest
