// trevalyne-web: the web view's page process (see platform/web/PageServer.h).
// Started by the app with its end of a socket as descriptor 3.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "web/PageServer.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves far more address space than it uses: the app bounds
// the process's resident memory through the sanitizer's options instead.
constexpr unsigned long long kAddressSpaceBytes = 0;
#else
constexpr unsigned long long kAddressSpaceBytes = 3ull << 30;
#endif

}  // namespace

int main(int argc, char** argv) {
    int fd = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--fd") == 0) fd = std::atoi(argv[i + 1]);
    // Tiles are megabytes each: freed memory stays with the process for the
    // next one rather than going back to the system and faulting in afresh
    // (page faults are dear, most of all in a virtual machine).
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    web::limitPageProcess(kAddressSpaceBytes);
    web::runPageServer(fd);
}
