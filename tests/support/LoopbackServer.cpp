#include "support/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
    // One request per connection: an idle kept-alive connection would hold
    // stop() for the whole keep-alive time-out.
    server_->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

httplib::Server& LoopbackServer::server() { return *server_; }

void LoopbackServer::start() {
    if (thread_.joinable()) return;
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket already listens; wait for the accept loop so stop() cannot
    // race ahead of it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

int LoopbackServer::port() const { return port_; }

std::string LoopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
