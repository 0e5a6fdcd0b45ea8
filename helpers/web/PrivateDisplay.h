#pragma once
// A display server of the page process's own (Xvfb on a free display
// number), so that pages draw the same with or without a screen, and no
// display the process did not start is ever touched.
#include <sys/types.h>

#include <string>

namespace webpage {

class PrivateDisplay {
public:
    // Starts the server; false (and `error` says why) when it cannot.
    bool start(std::string& error);
    // ":N", the value for DISPLAY.
    const std::string& name() const { return name_; }
    // Ends the server (it also ends with the process that started it).
    ~PrivateDisplay();

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace webpage
