#pragma once
// An HTTP server on 127.0.0.1 and a free port, served from its own thread for
// the lifetime of the object. Register handlers on server() before start().
// Every answer closes its connection, so stopping never waits on idle clients.
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server();
    // Binds `host` (127.0.0.1, or another loopback address: another origin)
    // on a free port and serves until destruction; returns once the server
    // accepts connections.
    void start(const std::string& host = "127.0.0.1");
    // Stops serving early (the destructor does the same).
    void stop();
    int port() const;
    std::string baseURL() const;  // "http://HOST:PORT"

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    std::string host_ = "127.0.0.1";
};

// Closes the server side of the connection between the two ports without
// writing anything, so the client sees the connection go away unanswered.
void shutDownConnection(int localPort, int remotePort);
