#pragma once
// The running application: its windows, URL opening and state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace ui {

class Window;

enum class ApplicationState { Active, Inactive, Background };

class Application : public foundation::Object {
public:
    static Application& shared();

    // Windows made key or visible (kept alive until reset()).
    std::vector<Window*> windows() const;
    Window* keyWindow() const;
    void makeKey(Window* window);
    // Every window made registers itself (not owned).
    void addWindow(Window* window);
    void removeWindow(Window* window);

    // Recorded; this platform has no other app to hand a URL to.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    ApplicationState applicationState() const { return state_; }
    void setApplicationState(ApplicationState s) { state_ = s; }

    // Runs every window's layout pass (also after every run loop turn).
    void layoutAllWindows();
    // Tests: drops windows and recorded URLs.
    void reset();

private:
    Application();
    std::vector<std::shared_ptr<Window>> owned_;
    std::vector<foundation::Weak<Window>> windows_;
    foundation::Weak<Window> key_;
    std::vector<std::string> openedURLs_;
    ApplicationState state_ = ApplicationState::Active;
    std::uint64_t laidOutGeneration_ = 0;
};

}  // namespace ui
