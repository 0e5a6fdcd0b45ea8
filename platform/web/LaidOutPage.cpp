/*
 * Holds the page process's description of a laid-out page in the app and answers questions about
 * it. read parses the payload section by section through wire::Reader, bounding each count and
 * checking every cross-reference (a word's group, a link's address, the sticky and scroll-box
 * indices) against sections already read, so sections must come in this order. The queries work on
 * those vectors: frameOf moves a word with its sticky box, inBox shifts a frame by its scroll
 * box's offset and clips it to that box, and linkAt uses both to find the link a touch lands on.
 * An index past a vector's end means the item has no such box.
 */
#include "web/LaidOutPage.h"

#include <algorithm>
#include <cmath>

namespace web {

namespace {

// Page coordinates the app takes from the page process: finite (the reader
// checks), and brought within what a page may measure (hostile styles place
// boxes anywhere an int reaches).
constexpr double kFar = 1e7;

double within(double v) { return std::clamp(v, -kFar, kFar); }

// Position is clamped to plus or minus kFar and size to 0..kFar, so a rect's far edge stays within
// 2e7.
ui::Rect readRect(wire::Reader& in) {
    const double x = in.f64(), y = in.f64(), w = in.f64(), h = in.f64();
    return {within(x), within(y), std::clamp(w, 0.0, kFar), std::clamp(h, 0.0, kFar)};
}

}  // namespace

// A linear search; with duplicate names the first wins.
std::optional<double> LaidOutPage::anchor(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    for (const auto& [n, y] : anchors)
        if (n == name) return y;
    return std::nullopt;
}

ui::Rect LaidOutPage::frameOf(const Word& word, double line) const {
    if (word.sticky >= sticky.size()) return word.frame;
    return word.frame.offsetBy(0, sticky[word.sticky].shift(line));
}

// The offset given for the box, 0 when none is, is subtracted from x. Example: a frame from x 100
// to 150 in a box clipped to 0..50 with offset 80 moves to 20..70 and clips to 20..50. Nothing
// left visible gives an empty rect at (-kFar, -kFar), which no page point falls in.
ui::Rect LaidOutPage::inBox(const ui::Rect& frame, std::uint32_t box, const std::vector<double>& boxOffsets) const {
    if (box >= scrollBoxes.size()) return frame;
    const double by = box < boxOffsets.size() ? boxOffsets[box] : 0;
    const ui::Rect moved = frame.offsetBy(-by, 0);
    const ui::Rect& clip = scrollBoxes[box].frame;
    const double x0 = std::max(moved.minX(), clip.minX()), y0 = std::max(moved.minY(), clip.minY());
    const double x1 = std::min(moved.maxX(), clip.maxX()), y1 = std::min(moved.maxY(), clip.maxY());
    if (x1 <= x0 || y1 <= y0) return {-kFar, -kFar, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Fixed links are tested first by exact containment of point - offset, then sticky ones from the
// last to the first, and only then every link by distance.
std::optional<std::uint32_t> LaidOutPage::linkAt(ui::Point point, ui::Point offset,
                                                 const std::vector<double>& boxOffsets) const {
    // A finger is wider than a word: the nearest link within a few points.
    constexpr double kSlop = 6;
    const LinkBox* best = nullptr;
    double bestDistance = kSlop;
    const ui::Point onScreen{point.x - offset.x, point.y - offset.y};
    const auto frameOf = [&](const LinkBox& link) {
        // A scroll box takes precedence over a sticky box for the same link.
        if (link.box < scrollBoxes.size()) return inBox(link.frame, link.box, boxOffsets);
        return link.sticky < sticky.size() ? link.frame.offsetBy(0, sticky[link.sticky].shift(offset.y)) : link.frame;
    };
    if (hasFixed)
        for (const LinkBox& link : links)
            if (link.fixed && link.frame.contains(onScreen)) return link.address;
    if (!sticky.empty())
        for (auto link = links.rbegin(); link != links.rend(); ++link)
            if (link->sticky < sticky.size() && frameOf(*link).contains(point)) return link->address;
    for (const LinkBox& link : links) {
        const ui::Point p = link.fixed ? onScreen : point;
        const ui::Rect frame = frameOf(link);
        const double dx = std::max({frame.minX() - p.x, 0.0, p.x - frame.maxX()});
        const double dy = std::max({frame.minY() - p.y, 0.0, p.y - frame.maxY()});
        const double d = std::hypot(dx, dy);
        // A link containing the point wins at once, even after a nearer miss. Otherwise a point 4
        // right of a link and 3 below it is 5 away, inside kSlop.
        if (d == 0) return link.address;
        if (d < bestDistance) {
            best = &link;
            bestDistance = d;
        }
    }
    if (!best) return std::nullopt;
    return best->address;
}

std::size_t LaidOutPage::linkBytes() const {
    // Strings with capacity above 15 are counted as holding that many bytes beyond the object,
    // shorter ones as holding none; only the link and address vectors are counted, by capacity
    // rather than size.
    const auto held = [](const std::string& s) { return sizeof s + (s.capacity() > 15 ? s.capacity() : 0); };
    std::size_t bytes = links.capacity() * sizeof(LinkBox) + addresses.capacity() * sizeof(std::string);
    for (const std::string& a : addresses) bytes += held(a) - sizeof a;
    return bytes;
}

const std::string& LaidOutPage::addressAt(std::uint32_t index) const {
    // Out of range gives a reference to one shared empty string, so callers always get a valid
    // reference.
    static const std::string none;
    return index < addresses.size() ? addresses[index] : none;
}

// The page process's description (see PageServer.cpp's describe), read as
// outside input: every count and length bounded by what is left and by the
// page's own bounds; short link addresses within their budget, each an
// http(s) address.
std::shared_ptr<LaidOutPage> LaidOutPage::read(std::string_view payload) {
    auto page = std::make_shared<LaidOutPage>();
    wire::Reader in(payload);
    page->layout = in.u64();
    page->width = in.f64();
    page->height = in.f64();
    // in.fail() puts the reader in its failed state, and every loop below stops on in.ok().
    if (page->width < 0 || page->width > 4096 || page->height < 0 || page->height > kFar) in.fail();
    // count's first argument matches the fewest bytes one entry takes: an address's 4-byte length,
    // a group's three u32s (12), a word's length, four doubles and a u32 (40).
    const std::size_t addresses = in.count(4, 1u << 22);
    page->addresses.reserve(addresses);
    std::size_t inlineBytes = 0;
    for (std::size_t i = 0; i < addresses && in.ok(); ++i) {
        std::string url = in.str(wire::kMaxInlineAddressBytes);
        inlineBytes += url.size();
        // Empty addresses pass; the budget is on the running total of all of them.
        if ((!url.empty() && !wire::isWebAddress(url)) || inlineBytes > wire::kInlineAddressBudget) in.fail();
        page->addresses.push_back(std::move(url));
    }
    const std::size_t groups = in.count(12, 1u << 22);
    page->groups.reserve(groups);
    for (std::size_t i = 0; i < groups && in.ok(); ++i) {
        GroupBox g;
        const std::uint32_t role = in.u32();
        g.level = static_cast<int>(in.u32());
        g.address = in.u32();
        // The address may be kNoAddress; otherwise it must name an address already read.
        if (role > 2 || g.level > 6 || (g.address != wire::kNoAddress && g.address >= page->addresses.size())) in.fail();
        g.role = static_cast<Group::Role>(role);
        page->groups.push_back(g);
    }
    // With no groups one default group is added, so group 0 is valid for every word read next.
    if (page->groups.empty()) page->groups.push_back(GroupBox{});
    const std::size_t words = in.count(40, 1u << 22);
    page->words.reserve(words);
    for (std::size_t i = 0; i < words && in.ok(); ++i) {
        Word w;
        w.text = in.str(1u << 20);
        w.frame = readRect(in);
        w.group = in.u32();
        if (w.group >= page->groups.size()) in.fail();
        page->words.push_back(std::move(w));
    }
    const std::size_t links = in.count(36, 1u << 22);
    page->links.reserve(links);
    for (std::size_t i = 0; i < links && in.ok(); ++i) {
        LinkBox l;
        l.frame = readRect(in);
        l.address = in.u32();
        // Unlike a group's, a link's address has no kNoAddress exception.
        if (l.address >= page->addresses.size()) in.fail();
        page->links.push_back(l);
    }
    const std::size_t anchors = in.count(12, 1u << 22);
    for (std::size_t i = 0; i < anchors && in.ok(); ++i) {
        std::string name = in.str(8192);
        const double y = within(in.f64());
        page->anchors.emplace_back(std::move(name), y);
    }
    const std::size_t images = in.count(4, kMaxImages);
    for (std::size_t i = 0; i < images && in.ok(); ++i) {
        std::string url = in.str(wire::kMaxAddressBytes);
        // An image address that is not a web address is dropped rather than failing the read.
        if (wire::isWebAddress(url)) page->imageURLs.push_back(std::move(url));
    }
    page->hasFixed = in.u32() != 0;
    const std::size_t fixedWords = in.count(4, page->words.size());
    for (std::size_t i = 0; i < fixedWords && in.ok(); ++i) {
        const std::uint32_t at = in.u32();
        if (at >= page->words.size()) in.fail();
        else page->words[at].fixed = true;
    }
    const std::size_t fixedLinks = in.count(4, page->links.size());
    for (std::size_t i = 0; i < fixedLinks && in.ok(); ++i) {
        const std::uint32_t at = in.u32();
        if (at >= page->links.size()) in.fail();
        else page->links[at].fixed = true;
    }
    page->hasUnderFixed = in.u32() != 0;
    const std::size_t sticky = in.count(48, wire::kMaxStickyBoxes);
    page->sticky.reserve(sticky);
    for (std::size_t i = 0; i < sticky && in.ok(); ++i) {
        StickyBox box;
        box.frame = readRect(in);
        box.top = within(in.f64());
        box.travel = std::clamp(in.f64(), 0.0, kFar);
        page->sticky.push_back(box);
    }
    // Each pair is an item index and a sticky box index; a later pair for the same item overrides
    // an earlier one.
    const auto readSticky = [&](auto& items) {
        const std::size_t count = in.count(8, items.size());
        for (std::size_t i = 0; i < count && in.ok(); ++i) {
            const std::uint32_t at = in.u32(), box = in.u32();
            if (at >= items.size() || box >= page->sticky.size()) in.fail();
            else items[at].sticky = box;
        }
    };
    readSticky(page->words);
    readSticky(page->links);
    page->right = std::clamp(in.f64(), 0.0, page->width * wire::kMaxColumns);
    const std::size_t boxes = in.count(40, wire::kMaxScrollBoxes);
    page->scrollBoxes.reserve(boxes);
    for (std::size_t i = 0; i < boxes && in.ok(); ++i) {
        ScrollBox box;
        box.frame = readRect(in);
        box.contentWidth = std::clamp(in.f64(), 0.0, page->width * wire::kScrollColumns);
        page->scrollBoxes.push_back(box);
    }
    const auto readBoxes = [&](auto& items) {
        const std::size_t count = in.count(8, items.size());
        for (std::size_t i = 0; i < count && in.ok(); ++i) {
            const std::uint32_t at = in.u32(), box = in.u32();
            if (at >= items.size() || box >= page->scrollBoxes.size()) in.fail();
            else items[at].box = box;
        }
    };
    readBoxes(page->words);
    readBoxes(page->links);
    // Leftover bytes or a zero layout reject the whole page.
    if (!in.atEnd() || page->layout == 0) return nullptr;
    return page;
}

}  // namespace web
