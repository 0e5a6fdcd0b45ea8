#pragma once
// Custom properties and var(), resolved per element as browsers do. The
// engine looks a var() up once, when a rule is applied (before the
// element's later rules and its style attribute), knows no fallbacks and
// leaves what it cannot find in the value; so the tidying hands it custom
// properties under a name it never looks up (kCustomPrefix), and after
// the cascade each element's custom properties are computed (inherited,
// cycles and oversized expansions invalid), the declarations that use
// them substituted and written again over the engine's, and the styles
// of the elements changed parsed again. A declaration whose var() cannot
// be resolved is invalid at computed-value time, as CSS says: the
// property is inherited if it inherits, else takes its initial value.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace litehtml {
class document;
}

namespace web {

// "--name: value" reaches the engine as "-web-var--name: value".
inline constexpr std::string_view kCustomPrefix = "-web-var";

// Whether tidied CSS or HTML may use var() (the pass is skipped otherwise).
bool usesVariables(std::string_view tidied);

// Before the document is rendered.
void resolveVariables(const std::shared_ptr<litehtml::document>& document);

// `value` with its var()s replaced through `lookup` (a custom property's
// computed value, or null when it has none); none when one cannot be.
std::optional<std::string> substituteVariables(std::string_view value,
                                               const std::function<const std::string*(const std::string&)>& lookup);

// What a property takes when its declaration is invalid at computed-value
// time, as declarations the engine reads ("" when the engine reads none).
std::string unsetDeclarations(const std::string& property, bool important);

}  // namespace web
