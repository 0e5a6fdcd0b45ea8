// What the sandbox backend adds to the simulator's start: opening (and, in a
// fresh data folder, seeding) its state and listening on a port; how close
// its latency comes to the one asked when a screen asks for many photos at
// once; whether many clients booking at once, some on one account, are
// each told what is stored; and how log-ins fare while others flood it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Bench.h"
#include "sandbox/Db.h"
#include "sandbox/Sandbox.h"

namespace bench {

namespace {

void sandboxStart(benchmark::State& state) {
    char pattern[] = "/tmp/trevalyne-bench-sandbox-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp";
    int run = 0;
    for (auto _ : state) {
        // A fresh data folder each time: the seeding start, the slower one.
        sandbox::Options options;
        options.dataDir = root + "/" + std::to_string(run++);
        options.console = [](const std::string&) {};
        sandbox::Sandbox box(options);
        std::string error;
        if (!box.start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        box.stop();
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// 48 photo requests at once under a latency of 2,000 ms (200 ms when
// quick): the slowest reply's time as a multiple of the latency.
void sandboxLatencyBurst(benchmark::State& state) {
    constexpr int kAtOnce = 48;
    const int latencyMs = quick() ? 200 : 2000;
    char pattern[] = "/tmp/trevalyne-bench-latency-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp/trevalyne-bench-latency";
    sandbox::Options options;
    options.dataDir = root;
    options.latencyMs = latencyMs;
    options.console = [](const std::string&) {};
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        std::vector<double> ms(kAtOnce, 0);
        std::vector<std::thread> callers;
        for (int i = 0; i < kAtOnce; ++i) {
            callers.emplace_back([&, i] {
                const auto start = std::chrono::steady_clock::now();
                httplib::Client client(box.origin());
                client.set_read_timeout(60, 0);
                auto res = client.Get("/photos/t" + std::string(i % 20 < 9 ? "0" : "") + std::to_string(i % 20 + 1) +
                                      ".png");
                ms[i] = res && res->status == 200
                            ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                            : 1e9;
            });
        }
        for (auto& caller : callers) caller.join();
        worst = std::max(worst, *std::max_element(ms.begin(), ms.end()));
    }
    state.counters["x latency"] = worst / latencyMs;
    box.stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// Many clients booking at once, several of them on one account (a phone
// and a tablet): every booking a client is told of is stored once, as the
// client chose it. Counters: bookings acknowledged, stored, missing (told
// but not stored), doubled (stored twice), wrong (stored with another
// session's choice), taken (refused: the time was gone meanwhile) and
// failed (an account that could not be made or used, a request without a
// reply, or a run that booked nothing at all: then the row tested nothing).
// Loopback only; bounded by a time and a count.
void sandboxSharedAccounts(benchmark::State& state) {
    const int kAccounts = quick() ? 6 : 12;
    const int kClients = kAccounts * 3;  // three sessions an account
    const auto kFor = std::chrono::seconds(quick() ? 3 : 15);
    const int kMaxBookings = quick() ? 8 : 40;  // per client
    char pattern[] = "/tmp/trevalyne-bench-shared-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp/trevalyne-bench-shared";
    sandbox::Options options;
    options.dataDir = root;
    options.paymentKey = "pk_bench";
    options.console = [](const std::string&) {};
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    using JSON = nlohmann::json;
    auto parse = [](const httplib::Result& res) { return res ? JSON::parse(res->body, nullptr, false) : JSON(); };
    auto succeeded = [](const JSON& reply) { return reply.is_object() && reply.value("result", "") == "success"; };
    std::atomic<int> taken{0}, failed{0};
    // Accounts with a card each, on New York numbers (212 400 1000 on) that
    // the numbering plan has.
    for (int a = 0; a < kAccounts; ++a) {
        httplib::Client client(box.origin());
        const std::string email = "load" + std::to_string(a) + "@sandbox.test";
        const JSON signup =
            parse(client.Post("/api/signup", httplib::Params{{"firstname", "Load"}, {"lastname", std::to_string(a)},
                                                             {"mobile", "212400" + std::to_string(1000 + a)},
                                                             {"type", "User"}, {"email", email}, {"password", "load-pass"}}));
        const JSON login = parse(client.Get("/api/login", httplib::Params{{"email", email}, {"password", "load-pass"}},
                                            httplib::Headers{}));
        const JSON card =
            parse(client.Post("/payments/tokens", httplib::Headers{{"Authorization", "Bearer pk_bench"}},
                              JSON{{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}}.dump(),
                              "application/json"));
        const JSON stored = parse(client.Post("/api/cards", httplib::Params{{"access_token", login.value("access_token", "")},
                                                                           {"stripeToken", card.is_object() ? card.value("id", "") : ""}}));
        if (!succeeded(signup) || !succeeded(login) || !succeeded(stored)) ++failed;
    }
    // New York's trainers (the pick's city) with a class each teaches.
    const std::vector<std::pair<std::string, std::string>> trainers = {
        {"t04", "Yoga"}, {"t05", "Boxing"}, {"t06", "Yoga"}, {"t10", "Running"}, {"t11", "HIIT"}, {"t12", "Pilates"},
        {"t16", "Stretching"}, {"t17", "Boxing"}, {"t18", "HIIT"}, {"t22", "Running"}, {"t23", "Pilates"},
        {"t24", "Yoga"}, {"t28", "HIIT"}, {"t29", "Yoga"}, {"t30", "Boxing"}, {"t34", "Yoga"}, {"t35", "Pilates"},
        {"t36", "Running"}};
    const std::string place = "75 9th Ave, New York, NY 10011, USA";
    struct Told {
        std::string account, trainer, date, start;
    };
    std::mutex mutex;
    std::map<std::string, Told> acknowledged;  // by the booking's comment
    for (auto _ : state) {
        const auto until = std::chrono::steady_clock::now() + kFor;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1);
                httplib::Client client(box.origin());
                client.set_read_timeout(30, 0);
                const std::string account = "load" + std::to_string(c % kAccounts) + "@sandbox.test";
                const std::string token =
                    parse(client.Get("/api/login", httplib::Params{{"email", account}, {"password", "load-pass"}},
                                     httplib::Headers{}))
                        .value("access_token", "");
                if (token.empty()) {
                    ++failed;
                    return;
                }
                for (int n = 0; n < kMaxBookings && std::chrono::steady_clock::now() < until; ++n) {
                    const auto& [trainer, type] = trainers[random() % trainers.size()];
                    const JSON info = parse(
                        client.Get("/api/trainersInfo", httplib::Params{{"id", trainer}}, httplib::Headers{}));
                    const JSON slots = info.is_object() ? info.value("slots-available", JSON::object()) : JSON();
                    if (!slots.is_object() || slots.empty()) continue;
                    auto day = slots.begin();
                    std::advance(day, static_cast<long>(random() % slots.size()));
                    if (!day->is_array() || day->empty()) continue;
                    const std::string date = day.key();
                    const std::string start = (*day)[random() % day->size()].get<std::string>();
                    const std::string comment = "c" + std::to_string(c) + "-" + std::to_string(n);
                    const JSON carted = parse(client.Post(
                        "/api/cart", httplib::Params{{"access_token", token}, {"trainer_id", trainer}, {"date", date},
                                                     {"time", start}, {"session_class_type", type},
                                                     {"location", place}, {"comments", comment}}));
                    if (carted.value("result", "") != "success") {
                        ++taken;
                        continue;
                    }
                    const JSON booked = parse(client.Post(
                        "/api/book", httplib::Params{{"access_token", token}, {"workout_size", "1-On-1"}}));
                    if (booked.value("result", "") == "success") {
                        std::lock_guard<std::mutex> lock(mutex);
                        acknowledged[comment] = Told{account, trainer, date, start};
                    } else if (booked.is_object() && booked.contains("message")) {
                        ++taken;
                    } else {
                        ++failed;
                    }
                }
            });
        }
        for (auto& client : clients) client.join();
    }
    box.stop();
    // What is stored, against what each client was told.
    int stored = 0, missing = 0, doubled = 0, wrong = 0;
    {
        sandbox::Db db(box.databasePath());
        const auto rows = db.query(
            "SELECT w.comments, a.email, w.trainer_id, w.date, w.start FROM workouts w JOIN accounts a ON a.id = "
            "w.account_id WHERE a.email LIKE 'load%'");
        std::map<std::string, int> copies;
        stored = static_cast<int>(rows.size());
        for (const auto& r : rows) {
            ++copies[r.text(0)];
            auto told = acknowledged.find(r.text(0));
            if (told == acknowledged.end() || told->second.account != r.text(1) || told->second.trainer != r.text(2) ||
                told->second.date != r.text(3) || told->second.start != r.text(4))
                ++wrong;
        }
        for (const auto& [comment, told] : acknowledged) {
            const int n = copies.count(comment) ? copies[comment] : 0;
            missing += n == 0;
            doubled += n > 1;
        }
    }
    if (acknowledged.empty()) ++failed;
    state.counters["clients"] = kClients;
    state.counters["accounts"] = kAccounts;
    state.counters["acknowledged"] = static_cast<double>(acknowledged.size());
    state.counters["stored"] = stored;
    state.counters["missing"] = missing;
    state.counters["doubled"] = doubled;
    state.counters["wrong"] = wrong;
    state.counters["taken"] = taken.load();
    state.counters["failed"] = failed.load();
    state.counters["lost or wrong"] = missing + doubled + wrong + failed.load();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// Connects from the loopback address `from` without waiting; -1 when it
// cannot.
int connectFrom(int port, const std::string& from) {
    sockaddr_in address{}, source{};
    address.sin_family = source.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connections, each from a loopback address given, sending one request
// after another as fast as loopback takes them, all at once from one thread:
// each on a new connection as soon as the last is sent, or, `answered`, as
// soon as the last is answered.
class Flood {
public:
    Flood(int port, std::vector<std::pair<std::string, const std::string*>> callers, bool answered = false)
        : port_(port), answered_(answered) {
        for (auto& [from, request] : callers) slots_.push_back(Slot{from, request});
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
        for (auto& slot : slots_)
            if (slot.fd >= 0) ::close(slot.fd);
    }
    std::size_t sent() const { return sent_; }
    // Requests sent whole.
    std::size_t requests() const { return requests_; }

private:
    struct Slot {
        std::string from;
        const std::string* request;
        int fd = -1;
        std::size_t at = 0;
    };
    void run() {
        std::vector<pollfd> polled;
        while (!stop_) {
            polled.clear();
            for (auto& slot : slots_) {
                if (slot.fd < 0) {
                    slot.fd = connectFrom(port_, slot.from);
                    slot.at = 0;
                }
                const bool sending = slot.at < slot.request->size();
                polled.push_back(pollfd{slot.fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0});
            }
            if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                Slot& slot = slots_[i];
                if (slot.fd < 0 || polled[i].revents == 0) continue;
                if (slot.at == slot.request->size()) {
                    // Waiting for the answer: read until the server closes.
                    char buffer[4096];
                    const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        ::close(slot.fd);
                        slot.fd = -1;
                    }
                    continue;
                }
                if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    ::close(slot.fd);
                    slot.fd = -1;
                    continue;
                }
                const ssize_t n = (polled[i].revents & POLLOUT)
                                      ? ::send(slot.fd, slot.request->data() + slot.at, slot.request->size() - slot.at,
                                               MSG_NOSIGNAL | MSG_DONTWAIT)
                                      : -1;
                if (n > 0) {
                    slot.at += static_cast<std::size_t>(n);
                    sent_ += static_cast<std::size_t>(n);
                }
                if (slot.at == slot.request->size()) ++requests_;
                // Sent whole (and answered) or refused: the next request on a new connection.
                if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    (slot.at == slot.request->size() && !answered_)) {
                    ::close(slot.fd);
                    slot.fd = -1;
                }
            }
        }
    }
    int port_;
    bool answered_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0}, requests_{0};
    std::thread thread_;
};

// What floods the sandbox while log-ins go on.
enum class FloodKind {
    // 300 callers sending 1 MB bodies (half to the chat webhook, half to an
    // unknown path) and 20 sending 1 MB forms of tiny parameters.
    Bodies,
    // 1,100 connections, from one address or shared by 249, each sending a
    // small request whole and again as soon as it is answered: more than
    // the sandbox keeps open.
    OneCallersConnections,
    ManyCallersConnections,
};

// Log-ins one after another on a quiet sandbox, then the same while others
// flood it: the slowest but one in a hundred of each, and how many went
// unanswered.
void sandboxFlood(benchmark::State& state, FloodKind kind) {
    const int kLogins = quick() ? 8 : 200;
    char pattern[] = "/tmp/trevalyne-bench-flood-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp/trevalyne-bench-flood";
    sandbox::Options options;
    options.dataDir = root;
    options.console = [](const std::string&) {};
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string origin = box.origin();
    const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
    constexpr std::size_t kMegabyte = 1 << 20;
    auto request = [](const std::string& path, const std::string& type, const std::string& body) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string json = R"({"text":")" + std::string(kMegabyte - 12, 'f') + R"("})";
    std::string tiny;
    for (int n = 0; tiny.size() + 16 < kMegabyte; ++n) tiny += "p" + std::to_string(n) + "=1&";
    const std::string toHook = request("/hooks/flood", "application/json", json);
    const std::string toNowhere = request("/nothing/here", "application/json", json);
    const std::string form = request("/api/signup", "application/x-www-form-urlencoded", tiny);
    // 60 bytes.
    const std::string small = "GET /nothing/here HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: 12345\r\n\r\n";
    std::atomic<int> unanswered{0};
    // Milliseconds each log-in took.
    auto logIns = [&] {
        std::vector<double> ms;
        httplib::Client client(origin);
        client.set_read_timeout(60, 0);
        client.set_write_timeout(60, 0);
        for (int n = 0; n < kLogins; ++n) {
            const auto start = std::chrono::steady_clock::now();
            auto res = client.Get("/api/login", httplib::Params{{"email", "client@sandbox.test"},
                                                                {"password", "sandbox-client"}},
                                  httplib::Headers{{"Connection", "close"}});
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            const auto reply = res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
            if (!res || res->status != 200 || !reply.is_object() || reply.value("access_token", "").empty())
                ++unanswered;
        }
        std::sort(ms.begin(), ms.end());
        return ms[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1];
    };
    double quietP99 = 0, floodP99 = 0;
    for (auto _ : state) {
        logIns();  // warms the state file and the password check
        quietP99 = logIns();
        std::vector<std::pair<std::string, const std::string*>> callers;
        const bool connections = kind != FloodKind::Bodies;
        if (!connections) {
            for (int c = 0; c < 320; ++c)
                callers.emplace_back("127.0." + std::to_string(1 + c / 200) + "." + std::to_string(1 + c % 200),
                                     c < 150 ? &toHook : c < 300 ? &toNowhere : &form);
        } else {
            const int addresses = kind == FloodKind::OneCallersConnections ? 1 : 249;
            for (int c = 0; c < 1100; ++c) callers.emplace_back("127.0.1." + std::to_string(1 + c % addresses), &small);
        }
        Flood flood(port, std::move(callers), connections);
        // Under way: more sent than the sandbox holds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((connections ? flood.requests() < 4400 : flood.sent() < (256u << 20)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        floodP99 = logIns();
    }
    box.stop();
    state.counters["flood p99 ms"] = floodP99;
    state.counters["quiet p99 ms"] = quietP99;
    state.counters["log-ins unanswered"] = unanswered.load();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("launch/sandbox-start", sandboxStart)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    addRow({"sandbox backend start, fresh data folder", "launch/sandbox-start", "", 20, "ms"});
    benchmark::RegisterBenchmark("sandbox/latency-burst", sandboxLatencyBurst)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    addRow({"sandbox latency, slowest of 48 photo requests at once vs the latency asked", "sandbox/latency-burst", "",
            1.5, "x latency"});
    benchmark::RegisterBenchmark("sandbox/shared-accounts", sandboxSharedAccounts)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    addRow({"sandbox load, clients sharing accounts: bookings lost, doubled or stored wrong, requests failed",
            "sandbox/shared-accounts", "", 0, "lost or wrong", "", true});
    benchmark::RegisterBenchmark("sandbox/flood-logins", sandboxFlood, FloodKind::Bodies)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    addRow({"sandbox flood: log-ins p99 while 300 callers send 1 MB bodies and 20 send 1 MB forms, vs quiet",
            "sandbox/flood-logins", "sandbox/flood-logins", 2, "flood p99 ms", "quiet p99 ms"});
    addRow({"sandbox flood: log-ins unanswered", "sandbox/flood-logins", "", 0, "log-ins unanswered", "", true});
    for (const auto& [name, kind, what] :
         {std::tuple{"sandbox/flood-connections-one", FloodKind::OneCallersConnections, "one address holds"},
          std::tuple{"sandbox/flood-connections-many", FloodKind::ManyCallersConnections, "249 addresses share"}}) {
        benchmark::RegisterBenchmark(name, sandboxFlood, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        addRow({std::string("sandbox flood: log-ins p99 while ") + what +
                    " 1,100 connections of small requests, each sent again once answered, vs quiet",
                name, name, 2, "flood p99 ms", "quiet p99 ms"});
        addRow({std::string("sandbox flood of connections (") + what + " them): log-ins unanswered", name, "", 0,
                "log-ins unanswered", "", true});
    }
    return true;
}();

}  // namespace

}  // namespace bench
