#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Bench.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

namespace bench {

void prepareProcess() {
    static bool done = false;
    if (done) return;
    done = true;
    foundation::RunLoop::main().adoptCurrentThread();
    foundation::clock().setManual(1710072000);
    foundation::Console::shared().setEcho(false);
    char folder[] = "/tmp/trevalyne-bench-XXXXXX";
    if (::mkdtemp(folder)) {
        foundation::setDataDirectory(folder);
        // Removed at exit; nothing in it is worth keeping.
        static struct Remove {
            std::string path;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remove{folder};
    }
    // Requests a screen sends on its own are refused at once.
    foundation::Settings::shared().set("backendURL", "http://127.0.0.1:9/");
}

}  // namespace bench
