#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <chrono>
#include <stdexcept>

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Closes the server side of the connection between the two ports without
// writing anything, so the client sees the connection go away unanswered.
}  // namespace

void shutDownConnection(int localPort, int remotePort) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = readdir(fds)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (portOf(local) == localPort && portOf(peer) == remotePort) shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    closedir(fds);
}


LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
    // One request per connection: an idle kept-alive connection would hold
    // stop() for the whole keep-alive time-out.
    server_->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

httplib::Server& LoopbackServer::server() { return *server_; }

void LoopbackServer::start(const std::string& host) {
    if (thread_.joinable()) return;
    host_ = host;
    port_ = server_->bind_to_any_port(host_);
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind " + host_);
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

std::string LoopbackServer::baseURL() const { return "http://" + host_ + ":" + std::to_string(port_); }
