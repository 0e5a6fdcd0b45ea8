#pragma once
// Stand-in until the booking screens land: the rebooking filter with what
// the workout list sets before it pushes it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/HTTPClient.h"
#include "ui/FilterButton.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

namespace trevalyne {

class RebookFilter : public ui::ViewController {
public:
    RebookFilter() = default;

    std::shared_ptr<FilterButton> locationButton = std::make_shared<FilterButton>();
    std::optional<std::vector<std::string>> trainerClassTypes;
    // Date "yyyy-MM-dd" to a list of "HH:mm:00".
    std::optional<net::JSON> availability;
    std::optional<std::string> trainerName;
    std::shared_ptr<ui::Image> trainerImage;
    std::optional<std::string> trainerID;

    void viewDidLoad() override;
};

}  // namespace trevalyne
