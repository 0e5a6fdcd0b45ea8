#pragma once
// Small pieces the web tests share.
#include <sys/types.h>

#include <cstdio>
#include <string>

#include <cairo.h>

// The address the pages laid out without a server resolve against.
inline constexpr const char* kBase = "http://127.0.0.1:9/page";

// A cairo write function that appends to the std::string `closure`.
inline cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The highest resident size of a process so far, in KB (0 for none).
inline long peakKB(pid_t pid) {
    long kb = 0;
    if (pid <= 0) return 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}
