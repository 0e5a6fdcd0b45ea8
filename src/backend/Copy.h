#pragma once
// Texts the app fetches from the backend at start (invitation texts, plan
// descriptions), kept in the globals of AppState.h.
#include <functional>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "net/HTTPClient.h"

namespace trevalyne {

class Copy : public foundation::Object {
public:
    using Completion = std::function<void(const std::optional<bool>& loaded, const std::optional<net::Error>& error)>;

    // GET "copy": replaces all six texts, or none.
    static void getCopy(Completion completion);

    static void readCopy(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                         const Completion& completion);
    // Every "<r>" becomes one carriage return.
    static std::string replaceLineMarkers(const std::string& text);
};

}  // namespace trevalyne
