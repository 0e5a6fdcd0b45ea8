#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 for replies no well-behaved server
// library sends: connections kept alive and then dropped mid-request, bodies
// encoded by hand, redirects anywhere. Each connection is served on its own
// thread; the handler sees one request at a time and answers with raw bytes.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RawServer {
public:
    struct Request {
        std::string method, target;
        std::map<std::string, std::string> headers;  // names lower-cased
        std::string body;
    };
    struct Reply {
        bool drop = false;  // close the connection without answering
        std::string bytes;  // the whole answer as it goes on the wire
        // After `bytes`, the pieces this gives, each sent as it is given
        // (it may wait), until it gives none: the connection then closes.
        std::function<std::optional<std::string>()> stream = nullptr;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit RawServer(Handler handler);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const;  // "http://127.0.0.1:PORT"
    int connections() const { return connections_; }
    // Connections open now, and the most that were ever open at once.
    int openConnections() const;
    int mostOpenAtOnce() const;
    std::vector<Request> requests() const;
    // Streamed replies the client went away from before their end, and the
    // bytes of streamed pieces sent in all.
    int streamsLeft() const { return streamsLeft_; }
    long long streamedBytes() const { return streamedBytes_; }

    // An answer that keeps the connection open.
    static Reply answer(int status, const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});
    static Reply drop() { return Reply{true, {}}; }

private:
    void serve(int fd);
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<int> streamsLeft_{0};
    std::atomic<long long> streamedBytes_{0};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<int> open_;
    std::size_t mostOpen_ = 0;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
    bool stopping_ = false;
};
