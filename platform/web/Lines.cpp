#include "web/Lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <litehtml/litehtml.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include "web/Flow.h"
#include "web/Text.h"

namespace web {

namespace {

using litehtml::element;

// What the engine keeps to itself, reached the way a subclass may.
struct ElementAccess : element {
    static litehtml::elements_vector& children(element& e) { return e.*(&ElementAccess::m_children); }
};
struct TagAccess : litehtml::html_tag {
    static litehtml::box::vector& boxes(litehtml::html_tag& e) { return e.*(&TagAccess::m_boxes); }
    static litehtml::text_align align(litehtml::html_tag& e) { return e.*(&TagAccess::m_text_align); }
};
struct ListAccess : litehtml::html_tag {
    static litehtml::list_style_type& type(litehtml::html_tag& e) { return e.*(&ListAccess::m_list_style_type); }
    static litehtml::list_style_position position(litehtml::html_tag& e) { return e.*(&ListAccess::m_list_style_position); }
    static litehtml::css_margins& padding(litehtml::html_tag& e) { return e.*(&ListAccess::m_css_padding); }
};
struct BoxAccess : litehtml::box {
    static int left(litehtml::box& b) { return b.*(&BoxAccess::m_box_left); }
    static int right(litehtml::box& b) { return b.*(&BoxAccess::m_box_right); }
};
struct TextAccess : litehtml::el_text {
    static litehtml::tstring& text(litehtml::el_text& e) { return e.*(&TextAccess::m_text); }
    static litehtml::tstring& transformed(litehtml::el_text& e) { return e.*(&TextAccess::m_transformed_text); }
};

litehtml::el_text* asWord(element& e) {
    if (e.get_children_count() != 0 || dynamic_cast<litehtml::el_space*>(&e)) return nullptr;
    return dynamic_cast<litehtml::el_text*>(&e);
}

std::string textOf(element& e) {
    std::string text;
    e.get_text(text);
    return text;
}

std::string lowered(const char* s) {
    std::string out = s ? s : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool wraps(litehtml::white_space ws) { return ws != litehtml::white_space_nowrap && ws != litehtml::white_space_pre; }

// One iterator of each kind per thread: making one reads ICU's rules.
icu::BreakIterator* breaker(bool lines) {
    const auto make = [](bool forLines) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(forLines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                                                        : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    };
    thread_local std::unique_ptr<icu::BreakIterator> lineIt = make(true), characterIt = make(false);
    return lines ? lineIt.get() : characterIt.get();
}

// Byte offsets inside `utf8` (neither end) where `it` finds a boundary.
void boundaries(icu::BreakIterator* it, std::string_view utf8, std::vector<std::size_t>& out) {
    if (!it) return;
    icu::UnicodeString u;
    std::vector<std::size_t> byteAt;  // by UTF-16 index
    byteAt.reserve(utf8.size() + 1);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        const std::uint32_t cp = nextCodepoint(utf8, i);
        u.append(static_cast<UChar32>(cp));
        byteAt.push_back(from);
        if (cp > 0xFFFF) byteAt.push_back(from);
    }
    byteAt.push_back(utf8.size());
    it->setText(u);
    for (std::int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        if (b > 0 && b < u.length()) out.push_back(byteAt[static_cast<std::size_t>(b)]);
}

// The elements that hold others: what the passes below may change the
// children of (the words they replace are freed).
std::vector<element*> parentsUnder(element* root) {
    std::vector<element*> all = elementsUnder(root);
    std::erase_if(all, [](element* e) { return e->get_children_count() == 0; });
    return all;
}

// A run of letters and digits of ASCII alone has no break inside it.
bool plainWord(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80 && std::isalnum(c); });
}

// New text elements for `pieces`, children of `parent` as the engine's own are.
std::vector<element::ptr> makePieces(litehtml::document& document, const element::ptr& parent,
                                     const std::vector<std::string>& pieces) {
    std::vector<element::ptr> out;
    out.reserve(pieces.size());
    for (const std::string& text : pieces) {
        auto piece = std::make_shared<litehtml::el_text>(text.c_str(), document.shared_from_this());
        piece->parent(parent);
        piece->parse_styles(false);
        out.push_back(std::move(piece));
    }
    return out;
}

// Breaking anywhere inside words (word-break: break-all) makes a text element
// per letter; past this many a page's words break only where the line
// rules let them (and anywhere only when one alone is wider than its line).
constexpr std::size_t kMostLetterPieces = 20000;

}  // namespace

void splitAtBreaks(const std::shared_ptr<litehtml::document>& document, JoinedPieces& joined) {
    if (!document || !document->root()) return;
    std::size_t letterPieces = 0;
    std::vector<std::size_t> cuts;
    for (element* parent : parentsUnder(document->root().get())) {
        auto& children = ElementAccess::children(*parent);
        if (children.empty() || asWord(*parent)) continue;
        // Runs of words with nothing between (the engine cuts ideographs
        // apart, and a word's letters may come in several elements): each
        // run is cut again where the rules let a line break.
        std::vector<element::ptr> rebuilt;
        bool changed = false;
        std::size_t i = 0;
        if (parent->get_white_space() == litehtml::white_space_pre) {
            // Preformatted lines never wrap: each line's words and spaces
            // are one text, measured whole, so that its columns (of a
            // fixed-width face) land where the letters' widths add up to.
            while (i < children.size()) {
                std::size_t end = i;
                std::string text;
                while (end < children.size() && children[end]->get_children_count() == 0 &&
                       dynamic_cast<litehtml::el_text*>(children[end].get()) && !children[end]->is_break()) {
                    text += textOf(*children[end]);
                    ++end;
                }
                if (end - i < 2) {
                    rebuilt.push_back(children[i]);
                    i = std::max(end, i + 1);
                    continue;
                }
                auto made = makePieces(*document, parent->shared_from_this(), {text});
                rebuilt.push_back(std::move(made[0]));
                changed = true;
                i = end;
            }
            children = std::move(rebuilt);
            continue;
        }
        while (i < children.size()) {
            if (!asWord(*children[i])) {
                rebuilt.push_back(children[i++]);
                continue;
            }
            std::size_t end = i;
            std::string text;
            std::vector<std::size_t> own;  // where the run's elements meet
            while (end < children.size() && asWord(*children[end])) {
                if (end > i) own.push_back(text.size());
                text += textOf(*children[end]);
                ++end;
            }
            const litehtml::white_space ws = children[i]->get_white_space();
            cuts.clear();
            const bool breakAll = wraps(ws) && lowered(children[i]->get_style_property("word-break", true)) == "break-all";
            if (wraps(ws) && (breakAll || !(end - i == 1 && plainWord(text)))) {
                boundaries(breaker(true), text, cuts);
                if (breakAll && letterPieces < kMostLetterPieces) {
                    const std::size_t before = cuts.size();
                    boundaries(breaker(false), text, cuts);
                    letterPieces += cuts.size() - before;
                    std::sort(cuts.begin(), cuts.end());
                    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                }
            } else if (!wraps(ws)) {
                cuts = own;  // lines do not break here: left as they are
            } else {
                cuts.clear();
            }
            if (cuts == own) {
                for (std::size_t k = i; k < end; ++k) rebuilt.push_back(children[k]);
                i = end;
                continue;
            }
            std::vector<std::string> pieces;
            std::size_t from = 0;
            for (const std::size_t at : cuts) {
                pieces.push_back(text.substr(from, at - from));
                from = at;
            }
            pieces.push_back(text.substr(from));
            const bool firstJoined = joined.count(children[i].get()) != 0;
            auto made = makePieces(*document, parent->shared_from_this(), pieces);
            for (std::size_t k = 0; k < made.size(); ++k) {
                if (k > 0 || firstJoined) joined.insert(made[k].get());
                rebuilt.push_back(std::move(made[k]));
            }
            changed = true;
            i = end;
        }
        if (changed) children = std::move(rebuilt);
    }
}

bool splitOverflowing(const std::shared_ptr<litehtml::document>& document, const TextWidth& width,
                      JoinedPieces& joined) {
    if (!document || !document->root()) return false;
    bool any = false;
    std::vector<std::size_t> letters;
    for (element* parent : parentsUnder(document->root().get())) {
        auto& children = ElementAccess::children(*parent);
        if (children.empty() || asWord(*parent)) continue;
        // Whether this box's words may break anywhere (it is inherited).
        const std::string wrap = lowered(parent->get_style_property("overflow-wrap", true));
        const std::string legacy = lowered(parent->get_style_property("word-wrap", true));
        const std::string wordBreak = lowered(parent->get_style_property("word-break", true));
        const bool anywhere = wrap == "anywhere" || wrap == "break-word" || legacy == "break-word" ||
                              legacy == "anywhere" || wordBreak == "break-all" || wordBreak == "break-word";
        if (!anywhere || !wraps(parent->get_white_space())) continue;
        // The width of its lines: the box its lines are laid in.
        element* block = parent;
        while (block && block->get_display() == litehtml::display_inline) {
            auto up = block->parent();
            block = up.get();
        }
        if (!block) continue;
        const int room = block->get_position().width;
        if (room <= 0) continue;
        std::vector<element::ptr> rebuilt;
        bool changed = false;
        for (const element::ptr& child : children) {
            if (!asWord(*child) || child->get_position().width <= room) {
                rebuilt.push_back(child);
                continue;
            }
            const std::string text = textOf(*child);
            const std::uintptr_t font = child->get_font();
            letters.clear();
            boundaries(breaker(false), text, letters);
            letters.push_back(text.size());
            // Each piece as many letters as fit in a line (one at least):
            // lengths doubled until one does not fit, then halved between,
            // so that what is measured stays near a line's length however
            // long the word.
            std::vector<std::string> pieces;
            std::size_t from = 0, first = 0;
            while (first < letters.size()) {
                std::size_t fits = first, fails = letters.size();
                if (width(text.substr(from, letters[first] - from), font) <= room) {
                    for (std::size_t step = 1; first + step < letters.size(); step *= 2) {
                        if (width(text.substr(from, letters[first + step] - from), font) > room) {
                            fails = first + step;
                            break;
                        }
                        fits = first + step;
                    }
                    while (fails - fits > 1) {
                        const std::size_t mid = fits + (fails - fits) / 2;
                        if (width(text.substr(from, letters[mid] - from), font) <= room) fits = mid;
                        else fails = mid;
                    }
                }
                pieces.push_back(text.substr(from, letters[fits] - from));
                from = letters[fits];
                first = fits + 1;
            }
            if (pieces.size() < 2) {
                rebuilt.push_back(child);
                continue;
            }
            const bool firstJoined = joined.count(child.get()) != 0;
            auto made = makePieces(*document, parent->shared_from_this(), pieces);
            for (std::size_t k = 0; k < made.size(); ++k) {
                if (k > 0 || firstJoined) joined.insert(made[k].get());
                rebuilt.push_back(std::move(made[k]));
            }
            changed = true;
        }
        if (changed) {
            children = std::move(rebuilt);
            any = true;
        }
    }
    return any;
}

namespace {

bool hidden(const element& e) {
    return e.get_display() == litehtml::display_none || e.get_visibility() != litehtml::visibility_visible;
}

// The direction a `dir` attribute or a `direction` property gives a block
// (from itself or the nearest ancestor that says): 1 left to right, -1
// right to left, 0 when none does (or says "auto": its first strong letter).
int statedDirection(const element& block) {
    if (const char* d = block.get_style_property("direction", true)) {
        if (std::string_view(d) == "rtl") return -1;
        if (std::string_view(d) == "ltr") return 1;
    }
    for (const element* e = &block; e;) {
        if (const char* d = e->get_attr("dir")) {
            const std::string v = lowered(d);
            if (v == "rtl") return -1;
            if (v == "ltr") return 1;
            if (v == "auto") return 0;
        }
        auto parent = e->parent();
        e = parent.get();
    }
    return 0;
}

// What an inline element opens and closes in its paragraph's text for the
// bidirectional algorithm: isolates for `bdi`, `dir` and `unicode-bidi:
// isolate`, embeddings and overrides as `unicode-bidi` says.
struct Controls {
    std::u16string open, close;
};

Controls controlsOf(const element& e) {
    constexpr char16_t LRE = 0x202A, RLE = 0x202B, PDF = 0x202C, LRO = 0x202D, RLO = 0x202E;
    constexpr char16_t LRI = 0x2066, RLI = 0x2067, FSI = 0x2068, PDI = 0x2069;
    const char* tag = e.get_tagName();
    const std::string name = lowered(tag);
    const char* dirAttr = e.get_attr("dir");
    const std::string dir = lowered(dirAttr);
    if (name == "bdo") {
        if (dir == "rtl") return {{RLI, RLO}, {PDF, PDI}};
        return {{LRI, LRO}, {PDF, PDI}};
    }
    if (name == "bdi" || dirAttr) {
        if (dir == "rtl") return {{RLI}, {PDI}};
        if (dir == "ltr") return {{LRI}, {PDI}};
        return {{FSI}, {PDI}};
    }
    const std::string bidi = lowered(e.get_style_property("unicode-bidi", false));
    if (bidi.empty() || bidi == "normal") return {};
    const bool rtl = lowered(e.get_style_property("direction", true)) == "rtl";
    if (bidi == "embed") return {{rtl ? RLE : LRE}, {PDF}};
    if (bidi == "isolate") return {{rtl ? RLI : LRI}, {PDI}};
    if (bidi == "bidi-override") return {{rtl ? RLO : LRO}, {PDF}};
    if (bidi == "isolate-override") return {{rtl ? RLI : LRI, rtl ? RLO : LRO}, {PDF, PDI}};
    if (bidi == "plaintext") return {{FSI}, {PDI}};
    return {};
}

struct Item {
    element* e;
    long long x, width;
    std::size_t from = 0, to = 0;  // its characters in the paragraph's text
    int level = 0;
    bool word = false;
};

struct Line {
    std::vector<Item> items;  // in the order the engine placed them (the text's)
    long long left = 0, right = 0;  // the line's room on the page
};

void moveTo(Item& item, long long x) {
    const long long shift = x - item.x;
    if (shift == 0 || std::abs(shift) >= (1 << 22)) return;
    item.e->get_position().x += static_cast<int>(shift);
    item.x = x;
}

// Spreads a line to its room: the room left over goes to its spaces.
// Whether a word starts with a letter of a script written without spaces
// (Han, kana, Hangul): lines of those are justified between letters.
bool spacelessScript(element& e) {
    const std::string text = textOf(e);
    std::size_t i = 0;
    if (text.empty()) return false;
    const std::uint32_t cp = nextCodepoint(text, i);
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Spreads a line to its room: the room left over goes to its spaces, or,
// in a line of ideographs without spaces, between its letters.
void justify(Line& line) {
    std::vector<Item*> shown;
    for (Item& item : line.items)
        if (!item.e->skip()) shown.push_back(&item);
    if (shown.empty()) return;
    long long right = 0;
    for (Item* item : shown) right = std::max(right, item->x + item->width);
    const long long extra = line.right - right;
    std::size_t gaps = 0;
    for (std::size_t i = 1; i + 1 < shown.size(); ++i)
        if (shown[i]->e->is_white_space()) ++gaps;
    // Without spaces: after each piece of a spaceless script but the last.
    const bool betweenLetters = gaps == 0;
    std::vector<bool> after(shown.size(), false);
    if (betweenLetters)
        for (std::size_t i = 0; i + 1 < shown.size(); ++i)
            if (asWord(*shown[i]->e) && asWord(*shown[i + 1]->e) &&
                (spacelessScript(*shown[i]->e) || spacelessScript(*shown[i + 1]->e))) {
                after[i] = true;
                ++gaps;
            }
    if (extra <= 0 || gaps == 0 || extra > (1 << 20)) return;
    long long given = 0;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Item& item = *shown[i];
        moveTo(item, item.x + given);
        const bool widen = betweenLetters ? after[i] : i > 0 && i + 1 < shown.size() && item.e->is_white_space();
        if (!widen) continue;
        ++seen;
        const long long share = extra * static_cast<long long>(seen) / static_cast<long long>(gaps) - given;
        // A space grows; after a letter, the rest of the line moves on.
        if (!betweenLetters) {
            item.e->get_position().width += static_cast<int>(share);
            item.width += share;
        }
        given += share;
    }
}

bool needsBidi(const std::u16string& text, int direction) {
    if (direction < 0) return true;
    for (char16_t c : text)
        if (c >= 0x0590) return true;
    return false;
}

// The word's letters drawn in the paragraph's order: a word whose level
// runs the other way than its first strong letter is shaped with a mark
// that says so (a number ending a right-to-left sentence, "14.", shows
// its stop on the left).
void markDirection(litehtml::el_text& word, bool rightToLeft) {
    std::string& text = TextAccess::text(word);
    const int own = strongDirection(text);
    const bool wantsMark = rightToLeft ? own >= 0 : own < 0;
    if (!wantsMark || startsWithDirectionMark(text)) return;
    const char* mark = rightToLeft ? "\xE2\x80\x8F" : "\xE2\x80\x8E";
    text.insert(0, mark);
    std::string& transformed = TextAccess::transformed(word);
    if (!transformed.empty()) transformed.insert(0, mark);
}

// Orders the lines of one block by the bidirectional algorithm, run over
// the block's whole text (its paragraph) and applied line by line.
// A block's text as the bidirectional algorithm reads it, with the
// controls of the inline elements around its items, and the level each of
// its characters gets; empty when it runs wholly left to right.
struct Levels {
    std::vector<UBiDiLevel> levels;
    int base = 0;  // the paragraph's: 0 left to right, 1 right to left
};

Levels levelsOf(const element& block, const std::vector<Item*>& items) {
    Levels out;
    const int stated = statedDirection(block);
    std::u16string text;
    std::vector<const element*> open;      // inline elements whose controls are open
    std::vector<std::u16string> closers;  // and what closes each
    std::vector<const element*> chain;
    bool anyControls = false;
    for (Item* item : items) {
        // The inline elements between the block and the item, outermost first.
        chain.clear();
        for (auto up = item->e->parent(); up && up.get() != &block; up = up->parent()) chain.push_back(up.get());
        std::reverse(chain.begin(), chain.end());
        std::size_t same = 0;
        while (same < open.size() && same < chain.size() && open[same] == chain[same]) ++same;
        while (open.size() > same) {
            text += closers.back();
            closers.pop_back();
            open.pop_back();
        }
        for (std::size_t k = same; k < chain.size(); ++k) {
            Controls c = controlsOf(*chain[k]);
            text += c.open;
            anyControls = anyControls || !c.open.empty();
            open.push_back(chain[k]);
            closers.push_back(std::move(c.close));
        }
        item->from = text.size();
        if (auto* word = asWord(*item->e)) {
            const icu::UnicodeString u = icu::UnicodeString::fromUTF8(textOf(*word));
            text.append(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
            item->word = true;
        } else if (item->e->get_children_count() == 0 && item->e->is_break() && !item->e->is_white_space()) {
            text += char16_t(0x2028);
        } else if (item->e->is_white_space() || dynamic_cast<litehtml::el_space*>(item->e)) {
            text += u' ';
        } else if (item->e->get_children_count() > 0 && item->e->get_display() != litehtml::display_inline_block &&
                   item->e->get_display() != litehtml::display_inline_table && !item->e->is_inline_box()) {
            text += char16_t(0x2029);  // a block inside: the paragraph ends
        } else {
            text += char16_t(0xFFFC);  // a picture, an inline block
        }
        item->to = std::max(text.size(), item->from + 1);
        if (item->to > text.size()) text += u' ';
    }
    while (!closers.empty()) {
        text += closers.back();
        closers.pop_back();
    }
    if ((!anyControls && !needsBidi(text, stated)) || text.size() > (1u << 24)) return out;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
    if (U_FAILURE(status) || !bidi) return out;
    const UBiDiLevel paragraph = stated > 0 ? 0 : stated < 0 ? 1 : UBIDI_DEFAULT_LTR;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), paragraph,
                  nullptr, &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi, &status) : nullptr;
    if (U_SUCCESS(status) && levels) {
        out.levels.assign(levels, levels + text.size());
        out.base = ubidi_getParaLevel(bidi) & 1;
    }
    ubidi_close(bidi);
    return out;
}

void orderBlock(element& block, std::vector<Line>& lines) {
    std::vector<Item*> all;
    for (Line& line : lines)
        for (Item& item : line.items) all.push_back(&item);
    const Levels paragraph = levelsOf(block, all);
    if (paragraph.levels.empty()) return;
    const auto* levels = paragraph.levels.data();
    const int base = paragraph.base;
    const bool rightToLeft = base == 1;
    for (Line& line : lines)
        for (Item& item : line.items) {
            int level = 255;
            for (std::size_t k = item.from; k < item.to; ++k) level = std::min<int>(level, levels[k]);
            item.level = level == 255 ? base : level;
        }
    const auto align = dynamic_cast<litehtml::html_tag*>(&block) ? TagAccess::align(*dynamic_cast<litehtml::html_tag*>(&block))
                                                                   : litehtml::text_align_left;
    // A right-to-left paragraph's lines start at its right edge (the engine
    // knows no `start`: its left stands for it).
    const bool mirror = rightToLeft && (align == litehtml::text_align_left || align == litehtml::text_align_justify);
    std::vector<Item*> shown;
    std::vector<UBiDiLevel> lineLevels;
    std::vector<int32_t> order;
    for (Line& line : lines) {
        shown.clear();
        for (Item& item : line.items)
            if (!item.e->skip()) shown.push_back(&item);
        if (shown.empty()) continue;
        // Spaces ending a line go back to the paragraph's level.
        for (std::size_t k = shown.size(); k-- > 0 && !shown[k]->word && shown[k]->e->is_white_space();)
            shown[k]->level = base;
        lineLevels.clear();
        bool odd = rightToLeft;
        for (Item* item : shown) {
            lineLevels.push_back(static_cast<UBiDiLevel>(std::min(item->level, UBIDI_MAX_EXPLICIT_LEVEL + 1)));
            odd = odd || (item->level & 1);
        }
        for (Item* item : shown)
            if (item->word) markDirection(*static_cast<litehtml::el_text*>(item->e), item->level & 1);
        if (!odd) continue;
        order.assign(shown.size(), 0);
        ubidi_reorderVisual(lineLevels.data(), static_cast<int32_t>(shown.size()), order.data());
        // Each item with the room up to the next one (its gap), laid in
        // visual order; one running right to left has its gap on its left.
        const long long left = shown.front()->x;
        long long right = left;
        for (Item* item : shown) right = std::max(right, item->x + item->width);
        std::vector<long long> advance(shown.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const long long next = k + 1 < shown.size() ? shown[k + 1]->x : right;
            advance[k] = std::max(shown[k]->width, next - shown[k]->x);
        }
        long long at = mirror ? line.left + line.right - right : left;
        for (const int32_t logical : order) {
            if (logical < 0 || static_cast<std::size_t>(logical) >= shown.size()) continue;
            Item& item = *shown[static_cast<std::size_t>(logical)];
            const long long room = advance[static_cast<std::size_t>(logical)];
            moveTo(item, (item.level & 1) ? at + room - item.width : at);
            at += room;
        }
    }
}

}  // namespace

void splitAtDirectionChanges(const std::shared_ptr<litehtml::document>& document, JoinedPieces& joined) {
    if (!document || !document->root()) return;
    const std::vector<element*> parents = parentsUnder(document->root().get());
    // Only text of right-to-left scripts (from U+0590 on) changes direction inside a word.
    bool any = false;
    for (element* parent : parents) {
        for (const auto& child : ElementAccess::children(*parent))
            if (asWord(*child)) {
                const std::string text = textOf(*child);
                if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD6; })) {
                    any = true;
                    break;
                }
            }
        if (any) break;
    }
    if (!any) return;
    std::vector<Item> items;
    std::vector<Item*> pointers;
    std::vector<element*> walk;
    // The words to cut, by their parent: (word, its pieces).
    std::vector<std::pair<element*, std::vector<std::string>>> cuts;
    for (element* block : parents) {
        if (block->get_display() == litehtml::display_inline || hidden(*block) || asWord(*block)) continue;
        items.clear();
        walk.clear();
        for (std::size_t i = block->get_children_count(); i-- > 0;) walk.push_back(block->get_child(static_cast<int>(i)).get());
        bool words = false;
        while (!walk.empty()) {
            element* e = walk.back();
            walk.pop_back();
            if (hidden(*e) || e->get_element_position() == litehtml::element_position_absolute ||
                e->get_element_position() == litehtml::element_position_fixed || e->get_float() != litehtml::float_none)
                continue;
            if (e->get_display() == litehtml::display_inline && e->get_children_count() > 0) {
                for (std::size_t i = e->get_children_count(); i-- > 0;) walk.push_back(e->get_child(static_cast<int>(i)).get());
                continue;
            }
            items.push_back({e, 0, 0});
            words = words || asWord(*e);
        }
        if (!words) continue;
        pointers.clear();
        for (Item& item : items) pointers.push_back(&item);
        const Levels paragraph = levelsOf(*block, pointers);
        if (paragraph.levels.empty()) continue;
        for (const Item& item : items) {
            if (!item.word || item.to > paragraph.levels.size()) continue;
            const auto first = paragraph.levels.begin() + static_cast<std::ptrdiff_t>(item.from);
            const auto last = paragraph.levels.begin() + static_cast<std::ptrdiff_t>(item.to);
            if (std::all_of(first, last, [&](UBiDiLevel l) { return l == *first; })) continue;
            // Cut where the level changes, between whole characters.
            const std::string text = textOf(*item.e);
            std::vector<std::string> pieces(1);
            std::size_t unit = item.from;
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t from = i;
                const std::uint32_t cp = nextCodepoint(text, i);
                if (unit > item.from && unit < item.to && paragraph.levels[unit] != paragraph.levels[unit - 1])
                    pieces.emplace_back();
                pieces.back().append(text, from, i - from);
                unit += cp > 0xFFFF ? 2 : 1;
            }
            if (pieces.size() > 1) cuts.emplace_back(item.e, std::move(pieces));
        }
    }
    if (cuts.empty()) return;
    // Each parent's children rebuilt once.
    std::unordered_map<element*, std::vector<std::size_t>> byParent;
    for (std::size_t i = 0; i < cuts.size(); ++i)
        if (auto parent = cuts[i].first->parent()) byParent[parent.get()].push_back(i);
    for (auto& [parent, which] : byParent) {
        std::unordered_map<const element*, std::size_t> cutOf;
        for (std::size_t i : which) cutOf[cuts[i].first] = i;
        auto& children = ElementAccess::children(*parent);
        std::vector<element::ptr> rebuilt;
        rebuilt.reserve(children.size() + which.size());
        for (const element::ptr& child : children) {
            const auto it = cutOf.find(child.get());
            if (it == cutOf.end()) {
                rebuilt.push_back(child);
                continue;
            }
            const bool firstJoined = joined.count(child.get()) != 0;
            auto made = makePieces(*document, parent->shared_from_this(), cuts[it->second].second);
            for (std::size_t k = 0; k < made.size(); ++k) {
                if (k > 0 || firstJoined) joined.insert(made[k].get());
                rebuilt.push_back(std::move(made[k]));
            }
        }
        children = std::move(rebuilt);
    }
}

void arrangeLines(const std::shared_ptr<litehtml::document>& document) {
    if (!document || !document->root()) return;
    std::vector<element*> walk{document->root().get()};
    std::vector<Line> lines;
    litehtml::elements_vector placed;
    while (!walk.empty()) {
        element* e = walk.back();
        walk.pop_back();
        if (hidden(*e)) continue;
        for (std::size_t i = e->get_children_count(); i-- > 0;) walk.push_back(e->get_child(static_cast<int>(i)).get());
        auto* tag = dynamic_cast<litehtml::html_tag*>(e);
        if (!tag || e->get_children_count() == 0) continue;
        auto& boxes = TagAccess::boxes(*tag);
        lines.clear();
        const litehtml::position box = e->get_placement();
        for (const auto& b : boxes) {
            if (!b || b->get_type() != litehtml::box_line) continue;
            placed.clear();
            b->get_elements(placed);
            Line line;
            line.left = static_cast<long long>(box.x) + BoxAccess::left(*b);
            line.right = static_cast<long long>(box.x) + BoxAccess::right(*b);
            for (const auto& item : placed) {
                if (!item || hidden(*item) || item->get_element_position() == litehtml::element_position_absolute ||
                    item->get_element_position() == litehtml::element_position_fixed ||
                    item->get_float() != litehtml::float_none)
                    continue;
                const litehtml::position p = item->get_placement();
                line.items.push_back({item.get(), p.x, p.width});
            }
            if (!line.items.empty()) lines.push_back(std::move(line));
        }
        if (lines.empty()) continue;
        if (TagAccess::align(*tag) == litehtml::text_align_justify)
            for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
                // A line ended by a line break is a last line too.
                const auto& items = lines[i].items;
                auto last = std::find_if(items.rbegin(), items.rend(), [](const Item& it) { return !it.e->skip(); });
                if (last != items.rend() && last->e->is_break()) continue;
                bool breakAfter = false;
                for (auto it = items.rbegin(); it != items.rend() && it->e->skip(); ++it) breakAfter = breakAfter || it->e->is_break();
                // (The engine may put the break at the next line's start.)
                for (const Item& next : lines[i + 1].items) {
                    if (next.e->is_break()) breakAfter = true;
                    if (!next.e->is_white_space() || next.e->is_break()) break;
                }
                if (!breakAfter) justify(lines[i]);
            }
        orderBlock(*e, lines);
    }
}

namespace {

bool inFixedOrSticky(const element& e) {
    for (auto up = e.parent(); up; up = up->parent()) {
        if (up->get_element_position() == litehtml::element_position_fixed) return true;
        const char* sticky = up->get_style_property("-web-sticky", false);
        if (sticky && std::string_view(sticky) == "1") return true;
    }
    return false;
}

}  // namespace

std::vector<element*> moveMarkersRight(const std::shared_ptr<litehtml::document>& document) {
    std::vector<element*> out;
    if (!document || !document->root()) return out;
    for (element* e : parentsUnder(document->root().get())) {
        auto* tag = dynamic_cast<litehtml::html_tag*>(e);
        if (!tag || statedDirection(*e) >= 0) continue;
        const std::string name = lowered(e->get_tagName());
        if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
            // The room for markers is at the list's start: its right.
            litehtml::css_margins& padding = ListAccess::padding(*tag);
            if (padding.right.val() == 0 && padding.left.val() != 0) std::swap(padding.left, padding.right);
            continue;
        }
        if (e->get_display() != litehtml::display_list_item ||
            ListAccess::position(*tag) != litehtml::list_style_position_outside || inFixedOrSticky(*e))
            continue;
        litehtml::list_style_type& type = ListAccess::type(*tag);
        if (type != litehtml::list_style_type_disc && type != litehtml::list_style_type_circle &&
            type != litehtml::list_style_type_square && type != litehtml::list_style_type_decimal)
            continue;
        // Kept in the attribute the engine numbers by, its type drawn here.
        e->set_attr("-web-marker", std::to_string(static_cast<int>(type)).c_str());
        type = litehtml::list_style_type_none;
        out.push_back(e);
    }
    return out;
}

void drawRightMarkers(const std::vector<element*>& items, std::uintptr_t hdc, double top, double bottom) {
    for (element* e : items) {
        if (hidden(*e) || e->skip()) continue;
        const char* kept = e->get_attr("-web-marker");
        if (!kept) continue;
        const auto type = static_cast<litehtml::list_style_type>(std::atoi(kept));
        const litehtml::position p = e->get_placement();
        const int lineHeight = e->line_height();
        if (p.y > bottom + 32 || p.y + lineHeight < top - 32 || std::abs(p.x) > (1 << 22) || std::abs(p.y) > (1 << 22))
            continue;
        const auto document = e->get_document();
        if (!document) continue;
        auto* container = document->container();
        litehtml::list_marker marker;
        marker.baseurl = nullptr;
        marker.marker_type = type;
        marker.color = e->get_color("color", true, litehtml::web_color(0, 0, 0));
        marker.font = e->get_font();
        marker.index = 0;
        const int size = e->get_font_size();
        const int right = p.x + p.width;
        if (type == litehtml::list_style_type_decimal) {
            // "1." read right to left: its stop on the number's left.
            const char* index = e->get_attr("list_index");
            const std::string text = std::string(".") + (index ? index : "1");
            const int space = container->text_width(" ", marker.font);
            const int width = container->text_width(text.c_str(), marker.font);
            container->draw_text(hdc, text.c_str(), marker.font, marker.color,
                                 litehtml::position(right + space, p.y, width, lineHeight));
            continue;
        }
        const int side = size - size * 2 / 3;
        marker.pos = litehtml::position(right + size - side, p.y + lineHeight / 2 - side / 2, side, side);
        container->draw_list_marker(hdc, marker);
    }
}

bool startsWithDirectionMark(const std::string& text) {
    return text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80' && (text[2] == '\x8E' || text[2] == '\x8F');
}

namespace {

constexpr std::string_view kSpacingMark = "-web-letter-spacing-";

}  // namespace

double letterSpacingOf(const std::string& family, std::string* rest) {
    const auto at = family.find(kSpacingMark);
    if (at == std::string::npos) {
        if (rest) *rest = family;
        return 0;
    }
    const double px = std::strtod(family.c_str() + at + kSpacingMark.size(), nullptr);
    if (rest) {
        std::string before = family.substr(0, at);
        while (!before.empty() && (before.back() == ' ' || before.back() == ',')) before.pop_back();
        *rest = before;
    }
    return std::isfinite(px) ? std::clamp(px, -1000.0, 1000.0) : 0;
}

void carryLetterSpacing(const std::shared_ptr<litehtml::document>& document) {
    if (!document || !document->root()) return;
    const std::vector<element*> all = elementsUnder(document->root().get());
    if (std::none_of(all.begin(), all.end(), [](element* e) {
            return !asWord(*e) && e->get_style_property("letter-spacing", false) != nullptr;
        }))
        return;
    bool changed = false;
    for (element* e : all) {
        auto* tag = dynamic_cast<litehtml::html_tag*>(e);
        if (!tag || asWord(*e)) continue;
        const char* own = e->get_style_property("letter-spacing", false);
        const char* ownFamily = e->get_style_property("font-family", false);
        if (!own && !ownFamily) continue;
        // The spacing it has: its own, else the one its family list carries
        // from above (a length is inherited as the pixels it came to).
        std::string family = e->get_style_property("font-family", true, "") ? e->get_style_property("font-family", true, "") : "";
        std::string base;
        double px = letterSpacingOf(family, &base);
        if (own) {
            const std::string value = lowered(own);
            if (value == "normal") px = 0;
            else if (value == "inherit") {
                auto parent = e->parent();
                const char* up = parent ? parent->get_style_property("font-family", true, "") : "";
                px = letterSpacingOf(up ? up : "");
            } else {
                litehtml::css_length length;
                length.fromString(value);
                px = length.is_predefined() ? 0 : document->cvt_units(length, e->get_font_size());
            }
        } else if (ownFamily) {
            // Its own family list carries nothing: the spacing comes from above.
            auto parent = e->parent();
            const char* up = parent ? parent->get_style_property("font-family", true, "") : "";
            px = letterSpacingOf(up ? up : "");
        }
        std::string wanted = base.empty() ? std::string("inherit") : base;
        if (px != 0) {
            char number[32];
            std::snprintf(number, sizeof number, "%.2f", px);
            wanted = (base.empty() ? std::string("sans-serif") : base) + ", " + std::string(kSpacingMark) + number;
        }
        if (wanted == family || (wanted == "inherit" && px == 0 && letterSpacingOf(family) == 0)) continue;
        tag->add_style("font-family: " + wanted, "");
        changed = true;
    }
    if (!changed) return;
    // Fonts again, and the words' sizes (measured as their styles are read).
    for (element* e : all) {
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(e); tag && !asWord(*e)) tag->init_font();
        else if (auto* text = dynamic_cast<litehtml::el_text*>(e)) text->parse_styles(false);
    }
}

}  // namespace web
