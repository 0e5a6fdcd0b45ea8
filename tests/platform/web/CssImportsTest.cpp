// The app's import scan finds the addresses the page process's tidying
// keeps, without the tidying (which links the layout engine).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/Css.h"

namespace {

using Imports = std::vector<std::string>;

// Each case holds a sheet, the import list expected from it and the limits; default limits apply
// when none are given.
struct ImportCase {
    const char* name;
    std::string css;
    Imports imports;
    web::CssLimits limits = {};
};

TEST(CssImportsTest, FindsTheImportsTheTidyingKeeps) {
    web::CssLimits small;
    // Only the first two imports are expected under this limit; the third starts at byte 43.
    small.maxBytes = 40;  // past the second import's line
    web::CssLimits none;
    // With imports turned off, no addresses are expected.
    none.imports = false;
    web::CssLimits flat;
    // With depth 0 the @media block is not read, so the import after it counts, unlike in the
    // "after @media" case.
    flat.maxBlockDepth = 0;
    const std::vector<ImportCase> cases = {
        {"forms", "@import url(a.css); @import 'b.css' screen; @IMPORT url( \"c.css\" ); div { color: red }",
         {"a.css", "b.css", "c.css"}},
        {"after a rule", "div { color: red } @import url(x.css);", {}},
        {"after @media", "@media screen { div { color: red } } @import url(x.css);", {}},
        {"inside @media", "@media screen { @import url(x.css); }", {}},
        {"after a skipped block", "@font-face { font-family: x } @import url(f.css);", {"f.css"}},
        {"after @charset", "@charset \"utf-8\"; @import url(d.css);", {"d.css"}},
        {"comments and markup", "<!-- /* @import url(no.css); */ @import url(e.css); -->", {"e.css"}},
        {"junk first", "} ; @import url(g.css);", {"g.css"}},
        {"unended", "@import url(h.css)", {}},
        {"not addresses", "@import foo; @import url(a(b).css); @import url(); @import 'x\\'y.css';", {}},
        {"past the bytes", "@import url(a.css); @import url(bbbb.css); @import url(c.css);", {"a.css", "bbbb.css"},
         small},
        {"not wanted", "@import url(a.css);", {}, none},
        {"@media not read", "@media screen { div { color: red } } @import url(m.css);", {"m.css"}, flat},
    };
    for (const auto& c : cases) {
        // The scan and the tidying must each return the expected list.
        EXPECT_EQ(web::styleSheetImports(c.css, c.limits), c.imports) << c.name;
        EXPECT_EQ(web::tidyStyleSheet(c.css, c.limits).imports, c.imports) << c.name;
    }
}

// Sheets put together from pieces that end, open or break rules: the scan
// and the tidying agree on every one.
TEST(CssImportsTest, AgreesWithTheTidyingOnMixedSheets) {
    // The pieces open and close blocks, comments, strings and markup, and some leave a rule
    // unfinished.
    const std::vector<std::string> pieces = {
        "@import url(a.css);", "@import 'b.css' print;", "div { color: red }", "@media screen {", "}",
        "@font-face { src: url(x) }", "/*", "*/", "\"", "@import url(\"c.css\")", ";", "@charset 'x';",
        "[(", "<!--", "@page { margin: 0 }",
    };
    std::size_t found = 0;
    for (const auto& a : pieces)
        for (const auto& b : pieces)
            for (const auto& c : pieces) {
                // All 15 pieces cubed give 3375 sheets, each ending with a z.css import.
                const std::string css = a + " " + b + "\n" + c + " @import url(z.css);";
                const Imports scanned = web::styleSheetImports(css);
                EXPECT_EQ(scanned, web::tidyStyleSheet(css).imports) << css;
                found += scanned.size();
            }
    // Requiring some imports keeps this test from passing only on empty lists.
    EXPECT_GT(found, 0u);
}

}  // namespace
