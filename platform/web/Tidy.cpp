#include "web/Tidy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <gumbo.h>

#include "web/Css.h"

namespace web {

const char* const kShortenedNote = "This page is too long to be shown in full.";
const char* const kIncompleteNote = "This page did not load completely.";

namespace {

// Elements dropped with everything in them: code, embedded documents and
// plug-ins, media without a fallback we could show, foreign content.
bool dropped(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_META:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
        return true;
    default:
        return false;
    }
}

bool isVoid(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 64 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

std::string tagName(const GumboElement& element) {
    switch (element.tag) {
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_LISTING: return "pre";
    case GUMBO_TAG_UNKNOWN: {
        GumboStringPiece piece = element.original_tag;
        if (piece.length == 0 || !piece.data) return "span";
        gumbo_tag_from_original_text(&piece);
        std::string name = lower(std::string_view(piece.data, piece.length));
        if (const auto end = name.find_first_of(" \t\r\n\f/>"); end != std::string::npos) name.resize(end);
        return plainName(name) ? name : "span";
    }
    default: {
        const char* name = gumbo_normalized_tagname(element.tag);
        return name && *name ? name : "span";
    }
    }
}

const char* attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    return a ? a->value : nullptr;
}

bool isStyleSheetLink(const GumboElement& element) {
    const char* rel = attribute(element, "rel");
    const char* href = attribute(element, "href");
    if (!rel || !href) return false;
    const std::string r = " " + lower(rel) + " ";
    for (std::size_t at = 0; (at = r.find("stylesheet", at)) != std::string::npos; ++at)
        if (std::isspace(static_cast<unsigned char>(r[at - 1])) && std::isspace(static_cast<unsigned char>(r[at + 10])))
            return r.find(" alternate ") == std::string::npos;
    return false;
}

bool tableFamily(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL: return true;
    default: return false;
    }
}

// Elements inside a line of text; any other starts or ends a line.
bool phrasing(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_UNKNOWN: return true;
    default: return false;
    }
}

std::string listType(const std::string& type) {
    if (type == "a") return "lower-alpha";
    if (type == "A") return "upper-alpha";
    if (type == "i") return "lower-roman";
    if (type == "I") return "upper-roman";
    if (type == "1") return "decimal";
    return {};
}

struct Frame {
    const GumboNode* node;
    unsigned child = 0;
    std::string closeTag;  // empty: no tag written for this element
    bool table = false;    // a table written: one level of table nesting
    bool quote = false;    // a <q> written: its quotation marks
};

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\0': break;
        default: out += c;
        }
    }
}

std::size_t wordsWithin(std::string_view text, std::size_t& words, std::size_t maxWords) {
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool space = text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r' || text[i] == '\f';
        if (!space && !inWord) {
            if (words >= maxWords) return i;
            ++words;
        }
        inWord = !space;
    }
    return text.size();
}

TidyPage tidy(std::string_view utf8, const TidyLimits& limits) {
    TidyPage page;
    // The parser checks the elements open around each new one: a page of
    // 100,000 unclosed tags would cost it billions of steps. What lies
    // beyond the tags a page may have is never read.
    std::size_t tags = 0;
    bool cut = limits.inputCut || limits.incomplete;
    for (std::size_t at = utf8.find('<'); at != std::string_view::npos; at = utf8.find('<', at + 1)) {
        if (at + 1 < utf8.size() && std::isalpha(static_cast<unsigned char>(utf8[at + 1])) &&
            ++tags > limits.maxElements) {
            utf8 = utf8.substr(0, at);
            cut = true;
            break;
        }
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    if (!output) return page;
    std::string& out = page.html;
    out.reserve(utf8.size() + 64);
    out += "<!DOCTYPE html>";
    std::size_t elements = 0, textBytes = 0, styleBytes = 0, depth = 0, tables = 0, quotes = 0, words = 0;
    bool full = false, noted = false;
    // Nothing shows yet on the line being written. A line break there
    // makes an empty line, as in a browser; the engine drops a line that
    // holds nothing, so it is given a letter of no width.
    bool lineStart = true;
    const auto note = [&] {
        if (noted || (!limits.noteShortened && !limits.incomplete)) return;
        noted = true;
        // In its own style: the page's rules must not hide it.
        out += "<p style=\"display: block !important; clear: both !important; position: static !important; "
               "visibility: visible !important; margin: 16px 0 !important; padding: 8px !important; "
               "font-size: 16px !important; font-style: italic !important; color: #555555 !important; "
               "background: #f2f2f2 !important; border-top: 1px solid #bbbbbb !important\">";
        out += limits.incomplete ? kIncompleteNote : kShortenedNote;
        out += "</p>";
    };
    // An explicit stack: the page's nesting never reaches this thread's.
    std::vector<Frame> stack;
    const auto open = [&](const GumboNode* node) {
        const GumboElement& e = node->v.element;
        Frame frame{node, 0, {}, false};
        if (full || e.tag_namespace != GUMBO_NAMESPACE_HTML || dropped(e.tag)) return;
        if (e.tag == GUMBO_TAG_LINK && !isStyleSheetLink(e)) return;
        if (e.tag == GUMBO_TAG_LINK && page.styleSheets.size() < 16) page.styleSheets.emplace_back(attribute(e, "href"));
        if (++elements > limits.maxElements) {
            full = true;
            return;
        }
        // Tables nested too deep lose their table tags: their cells' content
        // flows in the outer cell.
        const bool untabled = tableFamily(e.tag) && tables >= limits.maxTableDepth;
        if (depth < limits.maxDepth && !untabled) {
            const std::string name = tagName(e);
            if (e.tag == GUMBO_TAG_BR && lineStart) out += "\u200B";
            if (e.tag == GUMBO_TAG_BR || !phrasing(e.tag)) lineStart = true;
            else if (e.tag == GUMBO_TAG_IMG) lineStart = false;
            out += '<';
            out += name;
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                const std::string attrName = lower(a->name ? a->name : "");
                if (!plainName(attrName) || attrName.rfind("on", 0) == 0) continue;
                std::string value = a->value ? a->value : "";
                // A sheet's media, decided as the sheets' own @media are.
                if (attrName == "media" && (e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_LINK)) value = engineMedia(value);
                if (attrName == "style") {
                    value = tidyDeclarations(value);
                    if (value.empty()) continue;
                }
                // Spans are numbers the engine trusts: out of range they make
                // it read past its table grid.
                if (attrName == "colspan" || attrName == "rowspan" || attrName == "span") {
                    char* end = nullptr;
                    const long n = std::strtol(value.c_str(), &end, 10);
                    if (end == value.c_str()) continue;
                    value = std::to_string(std::clamp(n, 1L, 100L));
                }
                // A list's numbering type differs in letter case alone,
                // which the engine's selectors do not tell apart.
                if (attrName == "type" && (e.tag == GUMBO_TAG_OL || e.tag == GUMBO_TAG_LI)) value = listType(value);
                out += ' ';
                out += attrName;
                out += "=\"";
                appendEscaped(out, value);
                out += '"';
            }
            out += '>';
            if (!isVoid(e.tag)) {
                frame.closeTag = "</" + name + ">";
                ++depth;
            }
            if (e.tag == GUMBO_TAG_TABLE) {
                frame.table = true;
                ++tables;
            }
            // A quotation's marks, as a browser's style sheet gives them (the
            // engine drops its own sheet's generated text once the page's
            // rules apply): double outside, single within.
            if (e.tag == GUMBO_TAG_Q && !frame.closeTag.empty()) {
                frame.quote = true;
                out += quotes % 2 ? "\u2018" : "\u201C";
                frame.closeTag = std::string(quotes % 2 ? "\u2019" : "\u201D") + frame.closeTag;
                ++quotes;
                lineStart = false;
            }
        }
        stack.push_back(std::move(frame));
    };
    const auto text = [&](const GumboNode* node, const GumboNode* parent) {
        if (full || !node->v.text.text) return;
        std::string_view t = node->v.text.text;
        if (parent && parent->type == GUMBO_NODE_ELEMENT && parent->v.element.tag == GUMBO_TAG_STYLE) {
            // Style sheets have a bound of their own: a large one costs the
            // page its rules past the bound, not its text.
            CssLimits bounds;
            bounds.maxBytes = limits.maxStyleBytes - std::min(styleBytes, limits.maxStyleBytes);
            CssSheet sheet = tidyStyleSheet(t, bounds);
            styleBytes += sheet.text.size();
            for (std::string& url : sheet.imports)
                if (page.styleSheets.size() < 16) page.styleSheets.push_back(std::move(url));
            // The engine reads no media on a <style>: its rules are put inside them.
            std::string& css = sheet.text;
            if (const char* media = attribute(parent->v.element, "media")) {
                const std::string list = engineMedia(media);
                if (list == "not all") css.clear();
                else if (list != "all") css = "@media " + list + " {\n" + css + "}\n";
            }
            // Raw text: it cannot end its element early.
            for (std::size_t at = 0; (at = css.find("</", at)) != std::string::npos; at += 3) css.replace(at, 2, "<\\/");
            css.erase(std::remove(css.begin(), css.end(), '\0'), css.end());
            out += css;
        } else {
            if (const std::size_t keep = wordsWithin(t, words, limits.maxWords); keep < t.size()) {
                appendEscaped(out, t.substr(0, keep));
                full = true;
                return;
            }
            if (textBytes + t.size() > limits.maxTextBytes) {
                // What fits is shown, cut between characters.
                std::size_t keep = limits.maxTextBytes - std::min(textBytes, limits.maxTextBytes);
                while (keep > 0 && (static_cast<unsigned char>(t[keep]) & 0xC0) == 0x80) --keep;
                appendEscaped(out, t.substr(0, keep));
                textBytes = limits.maxTextBytes;
                full = true;
                return;
            }
            textBytes += t.size();
            appendEscaped(out, t);
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) lineStart = false;
        }
    };
    open(output->root);
    if (stack.empty()) stack.push_back({output->root, 0, {}, false});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboNode* node = top.node;
        const GumboVector& children = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
                                          ? node->v.element.children
                                          : node->v.document.children;
        if (full || top.child >= children.length) {
            if ((full || cut) && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) note();
            if (!top.closeTag.empty()) {
                out += top.closeTag;
                --depth;
                if (node->type == GUMBO_NODE_ELEMENT && !phrasing(node->v.element.tag)) lineStart = true;
            }
            if (top.table) --tables;
            if (top.quote) --quotes;
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[top.child++]);
        switch (child->type) {
        case GUMBO_NODE_ELEMENT: {
            const GumboElement& e = child->v.element;
            if (e.tag == GUMBO_TAG_BASE && page.base.empty()) {
                if (const char* href = attribute(e, "href")) page.base = href;
            }
            // Beyond the depth limit an element's children are written
            // without its tag.
            open(child);
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: text(child, node); break;
        default: break;
        }
    }
    if (full || cut) note();
    page.shortened = full || cut;
    gumbo_destroy_output(&options, output);
    return page;
}

}  // namespace web
