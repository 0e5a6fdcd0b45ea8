#pragma once
// Loading libcurl beside the launch (Curl.cpp), in the programs linked with
// it; elsewhere these are not there (weak), and libcurl is linked as usual.

namespace sim {

// Starts loading libcurl on a thread of its own (once).
[[gnu::weak]] void startLoadingCurl();
// Waits until that is done: a program must not end while libcurl and its
// libraries are being set up.
[[gnu::weak]] void finishLoadingCurl();

}  // namespace sim
