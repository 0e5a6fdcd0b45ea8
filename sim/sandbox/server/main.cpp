// The sandbox backend as a program of its own, which the simulator starts
// beside the app: a phone's app process does not carry its backend, so the
// simulator's does not either.
//
//   trevalyne-sandbox --data DIR [--reset] [--latency MS] [--faults RATE[:SEED]] [--lag MS[-MAX]] [--socket FD]
//
// --socket FD serves on a socket the starter already listens on (127.0.0.1,
// a port it chose): the starter's app can send its requests at once, and
// they wait in the socket's queue while the state opens.
//
// The service keys come in the environment (TREVALYNE_SANDBOX_PLACES_KEY,
// TREVALYNE_SANDBOX_PAYMENT_KEY), not on the command line that every user
// can read. Console lines (SMS codes, webhook posts, faults) go to standard
// output. File descriptor 3, when open, is the report channel to the
// starter: "port N" once the server answers, then "sms CODE" for every code
// delivered. The server stops when standard input ends, so it goes with
// the program that started it however that one ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "sandbox/Sandbox.h"

namespace {

constexpr int kReport = 3;

bool reportOpen() { return ::fcntl(kReport, F_GETFD) != -1; }

// One whole line or nothing: a starter that never reads (a windowed run
// has no "typecode") must not stall the server once the pipe is full.
void report(const std::string& line) {
    const std::string text = line + "\n";
    while (::write(kReport, text.data(), text.size()) < 0 && errno == EINTR) {
    }
}

const char* kUsage =
    "usage: trevalyne-sandbox --data DIR [--reset] [--latency MS] [--faults RATE[:SEED]] [--lag MS[-MAX]] [--socket FD]\n";

}  // namespace

int main(int argc, char** argv) {
    sandbox::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            options.dataDir = argv[++i];
        } else if (arg == "--reset") {
            options.reset = true;
        } else if (arg == "--lag" && hasValue) {
            if (!sandbox::parseLag(argv[++i], options.lagMs, options.lagMaxMs)) {
                std::cerr << kUsage;
                return 2;
            }
        } else if ((arg == "--latency" || arg == "--socket") && hasValue) {
            const std::string number = argv[++i];
            if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << kUsage;
                return 2;
            }
            (arg == "--latency" ? options.latencyMs : options.listener) = std::stoi(number);
        } else if (arg == "--faults" && hasValue) {
            if (!sandbox::parseFaults(argv[++i], options.faultRate, options.faultSeed)) {
                std::cerr << kUsage;
                return 2;
            }
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (options.dataDir.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (const char* key = std::getenv("TREVALYNE_SANDBOX_PLACES_KEY")) options.placesKey = key;
    if (const char* key = std::getenv("TREVALYNE_SANDBOX_PAYMENT_KEY")) options.paymentKey = key;

    const bool reporting = reportOpen();
    if (reporting) {
        ::fcntl(kReport, F_SETFL, ::fcntl(kReport, F_GETFL) | O_NONBLOCK);
        options.smsCode = [](const std::string&, const std::string& code) { report("sms " + code); };
    }
    sandbox::Sandbox box(options);
    std::string error;
    if (!box.start(error)) {
        std::cerr << "the sandbox backend cannot start: " << error << "\n";
        return 1;
    }
    if (reporting) {
        const std::string origin = box.origin();
        report("port " + origin.substr(origin.rfind(':') + 1));
    } else {
        std::cout << "sandbox backend: " << box.origin() << "/api/ (state in " << box.databasePath() << ")"
                  << std::endl;
    }

    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    box.stop();
    return 0;
}
