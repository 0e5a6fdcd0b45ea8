/*
 * A hand-written HTTP/1.1 server on a kernel-chosen loopback port. The constructor binds and
 * listens, then an acceptor thread starts one serving thread per connection. serve() parses each
 * request, records it, asks the handler, and writes the reply bytes, optionally followed by
 * streamed pieces. mutex_ guards the recorded requests, the list of open sockets, the peak count
 * and the stopping flag. The destructor sets the flag, then shuts down the open sockets and the
 * listener so that blocked accept and recv calls return, and finally joins every thread.
 */
#include "support/RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string s) {
    // Goes through unsigned char so bytes above 127 never reach tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so it is repeated; MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 64);
    // sin_port was left 0, so bind took a free port; getsockname reads back which one.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
        for (;;) {
            int c = ::accept(listener_, nullptr, nullptr);
            // accept fails once the destructor shuts down and closes the listener, which ends this
            // thread.
            if (c < 0) return;
            std::lock_guard lock(mutex_);
            // A connection accepted after the destructor has shut down the open sockets would
            // never be shut down, and its thread would wait in recv forever, so it is closed here
            // instead.
            if (stopping_) {
                ::close(c);
                return;
            }
            ++connections_;
            open_.push_back(c);
            mostOpen_ = std::max(mostOpen_, open_.size());
            threads_.emplace_back([this, c] { serve(c); });
        }
    });
}

RawServer::~RawServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The acceptor is joined first so that no thread is added to threads_ while they are being
    // joined.
    acceptor_.join();
    for (auto& t : threads_) t.join();
}

std::string RawServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RawServer::Request> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int RawServer::openConnections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
}

int RawServer::mostOpenAtOnce() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(mostOpen_);
}

RawServer::Reply RawServer::answer(int status, const std::string& body,
                                   const std::vector<std::pair<std::string, std::string>>& headers) {
    // The reason phrase is always "Reply", whatever the status.
    std::string out = "HTTP/1.1 " + std::to_string(status) + " Reply\r\n";
    bool typed = false;
    for (auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
        typed = typed || lower(name) == "content-type";
    }
    if (!typed) out += "Content-Type: application/json\r\n";
    // Content-Length is always set from the body, so the client knows where the reply ends and can
    // reuse the connection.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return Reply{false, out};
}

void RawServer::serve(int fd) {
    std::string buffer;
    char chunk[16384];
    auto fill = [&]() {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    for (;;) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) goto done;
        {
            Request r;
            std::string head = buffer.substr(0, end);
            // Drops the head and its four-byte blank line; anything after it (body, or a pipelined
            // request) stays in buffer.
            buffer.erase(0, end + 4);
            std::size_t lineEnd = head.find("\r\n");
            std::string first = head.substr(0, lineEnd);
            // Split at the first and last space: "GET /a?b HTTP/1.1" gives method "GET" and target
            // "/a?b". With one space the two positions are equal and the target is empty.
            auto sp1 = first.find(' '), sp2 = first.rfind(' ');
            r.method = first.substr(0, sp1);
            r.target = sp2 > sp1 ? first.substr(sp1 + 1, sp2 - sp1 - 1) : "";
            std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (pos < head.size()) {
                auto next = head.find("\r\n", pos);
                if (next == std::string::npos) next = head.size();
                std::string line = head.substr(pos, next - pos);
                auto colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    // A repeated header keeps only its last value.
                    r.headers[lower(line.substr(0, colon))] = value;
                }
                pos = next + 2;
            }
            std::size_t length = 0;
            if (auto it = r.headers.find("content-length"); it != r.headers.end()) length = std::stoul(it->second);
            while (buffer.size() < length)
                if (!fill()) goto done;
            r.body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                std::lock_guard lock(mutex_);
                // Recorded before the handler runs, so requests() shows it even while the handler
                // waits or drops it.
                requests_.push_back(r);
            }
            Reply reply = handler_(r);
            // Without drop or stream, the loop goes on to read the next request on the same
            // connection.
            if (reply.drop || !sendAll(fd, reply.bytes)) goto done;
            if (reply.stream) {
                // A small send buffer: what is sent is about what the client took.
                int buffer = 64 * 1024;
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
                while (auto piece = reply.stream()) {
                    if (!sendAll(fd, *piece)) {
                        // The client stopped taking pieces before the stream ended.
                        ++streamsLeft_;
                        goto done;
                    }
                    // Counts only streamed pieces sent in full, not the reply's leading bytes.
                    streamedBytes_ += static_cast<long long>(piece->size());
                }
                goto done;
            }
        }
    }
done:
    // The socket leaves open_ under the lock before it is closed, so the destructor never shuts
    // down a number already closed and possibly reused.
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
}
