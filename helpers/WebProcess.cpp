// trevalyne-web: the web view's page process (see helpers/web/PageServer.h).
// Started by the app with its end of a socket as descriptor 3.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "web/PageServer.h"

int main(int argc, char** argv) {
    webpage::ServerOptions options;
    double scale = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0 && i + 1 < argc) options.fd = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = std::atof(argv[++i]);
    }
    // Only this process holds the app's socket: not the display server nor
    // the engine's processes it starts.
    if (::fcntl(options.fd, F_SETFD, FD_CLOEXEC) != 0) return 1;
    // It ends with the app, and leaves no core file behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 0;
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGPIPE, SIG_IGN);
    std::string error;
    if (!webpage::prepareEngine(scale, error)) {
        std::fprintf(stderr, "trevalyne-web: %s\n", error.c_str());
        return 1;
    }
    // The engine's sandbox where bubblewrap runs here (a container may not
    // allow the namespaces it needs).
    options.sandbox = webpage::sandboxWorks();
    // Set by the tests: pages reach loopback servers only.
    options.loopbackOnly = std::getenv("TREVALYNE_WEB_LOOPBACK_ONLY") != nullptr;
    return webpage::runPageServer(options);
}
