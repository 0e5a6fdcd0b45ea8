#pragma once
// The sandbox's HTTP server with a front door that keeps it answering when
// callers connect and say nothing, or trickle their requests a line at a
// time: connections wait in one thread until their whole request has come,
// and only then take a worker. A connection that takes too long, or the
// oldest one when too many wait, is closed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>

namespace sandbox {

class Door : public httplib::Server {
public:
    Door();
    ~Door() override;

    // bind_to_any_port() with a backlog that holds a burst of connections.
    int bindLoopback();
    // After listen_after_bind() has returned: closes the waiting connections
    // and stops the workers once they finish what they serve.
    void close();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        std::string head;  // the bytes read so far
        Clock::time_point since;
        std::size_t length = 0;  // of the whole request, once the head is in
    };
    struct Job {
        int fd = -1;
        std::string head;
    };

    // Called by the listening thread for each accepted connection.
    bool process_and_close_socket(socket_t sock) override;

    void open();
    void admit(int fd);
    void lobby();
    void work();
    void serve(Job job);
    // With `mutex_` held.
    void drop(int fd);
    void readFrom(int fd, Waiting& waiting);

    std::mutex mutex_;
    std::condition_variable jobReady_;
    bool open_ = false;
    bool closing_ = false;
    int epoll_ = -1;
    int wake_ = -1;
    std::unordered_map<int, Waiting> waiting_;
    std::deque<Job> jobs_;
    std::thread lobby_;
    std::vector<std::thread> workers_;
};

}  // namespace sandbox
