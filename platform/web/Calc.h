#pragma once
// calc() as browsers work it out. The tidying reduces a calc() whose terms
// share one unit to a plain length; one that mixes units the engine cannot
// add (a percentage and pixels, ems and viewport units) is left as the
// property's value in a form of ours ("calc( 100pct -40px )"), which the
// engine reads as no length and cascades as any value; once the page is
// laid out each such length is worked out from its containing block, its
// font and the viewport, and the page laid out again.
#include <functional>
#include <memory>
#include <string_view>

namespace litehtml {
class document;
}

namespace web {

// Whether tidied CSS or HTML may hold such a length.
bool usesMixedCalc(std::string_view tidied);

// After the document is rendered: sets those lengths and renders it again
// (`render`), a few rounds at most while they change.
void resolveMixedCalc(const std::shared_ptr<litehtml::document>& document, double viewportWidth,
                      double viewportHeight, const std::function<void()>& render);

}  // namespace web
