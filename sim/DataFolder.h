#pragma once
// Where a simulator run keeps the app's data (defaults, the secure store and
// the sandbox's state), and the backend address it is pointed at.
#include <memory>
#include <string>

namespace sim {

class DataFolder {
public:
    // `requested` empty: a headless run gets a fresh temporary folder, removed
    // when this object goes; a windowed run keeps one under the home folder.
    // A folder this makes is private to the user (0700), as it holds the
    // secure store; the home one is narrowed to that if it was made wider.
    // nullptr, with `error` set, when the folder cannot be made.
    static std::unique_ptr<DataFolder> prepare(const std::string& requested, bool headless, std::string& error);
    // The folder an earlier launch of this program prepared and handed over
    // (the app restarted): removed when this object goes if it was temporary.
    static std::unique_ptr<DataFolder> adopt(const std::string& path, bool temporary) {
        return std::unique_ptr<DataFolder>(new DataFolder(path, temporary));
    }
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& path() const { return path_; }
    bool isTemporary() const { return temporary_; }

private:
    DataFolder(std::string path, bool temporary) : path_(std::move(path)), temporary_(temporary) {}
    std::string path_;
    bool temporary_ = false;
};

// The backend base as request URLs are built from it (base + endpoint): with
// its trailing "/", added when missing.
std::string backendBase(const std::string& url);

}  // namespace sim
