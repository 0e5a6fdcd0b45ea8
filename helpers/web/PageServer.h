#pragma once
// The page process's side of the web view: a WebKit view offscreen at the
// app's view size and scale, on a display of the process's own, that loads
// what the app asks, takes its taps, typing and swipes, and answers with what
// the page shows (see web/Wire.h).

#include <string>

namespace webpage {

struct ServerOptions {
    int fd = 3;
    bool sandbox = true;  // the engine's own process sandbox, where the machine allows it
    bool loopbackOnly = false;  // tests: no request leaves this machine
};

// Serves the app on `fd` until it closes; returns the process's exit status.
int runPageServer(const ServerOptions& options);

// Whether the engine's process sandbox (bubblewrap) can run on this machine.
bool sandboxWorks();

// Sets what the engine needs before GTK starts: the private display, no
// GPU compositing (frames drawn the same on every machine), the scale.
// False (and `error` says why) when no display could be had.
bool prepareEngine(double scale, std::string& error);

}  // namespace webpage
