#pragma once
// The page process's side: reads replies, style sheets and images from the
// app, prepares and lays pages out, draws their tiles, and answers with what
// to draw and where the links and words are (see Wire.h). Runs in a process
// of its own (trevalyne-web), under a memory limit and a time limit, so that
// no page can crash or drain the app.

namespace web {

// Serves the app on `fd` until it closes, then ends the process.
[[noreturn]] void runPageServer(int fd);

// Sets the page process's own limits: no core files, at most `addressBytes`
// of address space (0: none), and ends itself with its parent.
void limitPageProcess(unsigned long long addressBytes);

// CPU seconds one piece of work (a reply prepared, a layout) may take before
// the process is ended; the app's own time limit comes first.
inline constexpr int kWorkCpuSeconds = 30;

}  // namespace web
