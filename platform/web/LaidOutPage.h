#pragma once
// What the app knows of a page its page process laid out, read from that
// process's description as outside input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Geometry.h"
#include "web/Page.h"
#include "web/Wire.h"

namespace web {

// The most pictures a page shows.
inline constexpr std::size_t kMaxImages = 64;

// What the app knows of a laid-out page: its size, and where its words,
// links and anchors are. The pixels stay in the page process, as tiles.
struct LaidOutPage {
    std::uint64_t layout = 0;  // 0: the empty page
    double width = 0, height = 0;
    // Where the widest content ends (a wide table, a line that does not
    // wrap): past `width`, the page scrolls sideways that far.
    double right = 0;
    double contentWidth() const { return std::max(width, right); }
    // What a screen reader reaches as one element (see Group): a link's by
    // the index of its address.
    struct GroupBox {
        Group::Role role = Group::Role::Text;
        int level = 0;
        std::uint32_t address = wire::kNoAddress;
    };
    std::vector<GroupBox> groups;
    std::vector<Word> words;
    // A link's frame and the index of its address.
    struct LinkBox {
        ui::Rect frame;  // in a box fixed to the screen, in the screen's coordinates
        std::uint32_t address = 0;
        bool fixed = false;
        std::uint32_t sticky = kNotSticky;
        std::uint32_t box = kNoScrollBox;
    };
    std::vector<LinkBox> links;
    // The page's link addresses by index: short ones came with the page;
    // "" for one asked of the page process when its link is tapped.
    std::vector<std::string> addresses;
    std::vector<std::pair<std::string, double>> anchors;
    std::vector<std::string> imageURLs;
    bool hasFixed = false;  // boxes fixed to the screen show over the page (and their words' and links' `fixed`)
    bool hasUnderFixed = false;  // and under it (a negative z-index)
    // Sticky boxes, in the order they are painted (and their words' and
    // links' `sticky`).
    std::vector<StickyBox> sticky;
    // Boxes that scroll sideways (and their words' and links' `box`).
    std::vector<ScrollBox> scrollBoxes;

    // Where a word shows with the visible area's top at `line` on the page
    // (a sticky box's moved with it; one fixed to the screen stays in the
    // screen's coordinates).
    ui::Rect frameOf(const Word& word, double line) const;

    // The address index of the link under `point` (or nearest within a
    // finger's width), the page scrolled to `offset` (where its boxes fixed
    // to the screen are, and the line sticky boxes stick to); a fixed box's
    // link first, then a sticky box's, as they are drawn on top.
    // `boxOffsets`: how far each box that scrolls sideways is scrolled.
    std::optional<std::uint32_t> linkAt(ui::Point point, ui::Point offset = {},
                                        const std::vector<double>& boxOffsets = {}) const;
    // Where something of box `box` (kNoScrollBox: none) shows, that box
    // scrolled by `boxOffsets`: moved with its content and clipped to the
    // box (empty when it is out of it).
    ui::Rect inBox(const ui::Rect& frame, std::uint32_t box, const std::vector<double>& boxOffsets) const;
    std::optional<double> anchor(const std::string& name) const;
    // The address at `index` as far as it came with the page ("" else).
    const std::string& addressAt(std::uint32_t index) const;
    // The bytes held for its links (frames and addresses): bounded
    // whatever the page's addresses.
    std::size_t linkBytes() const;

    // Reads a page process's description; null when it breaks the protocol.
    static std::shared_ptr<LaidOutPage> read(std::string_view payload);
};

}  // namespace web
