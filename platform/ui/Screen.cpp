#include "ui/Screen.h"

namespace ui {

// One screen, built on the first call and shared afterwards.
Screen& Screen::main() {
    static Screen screen;
    return screen;
}

}  // namespace ui
