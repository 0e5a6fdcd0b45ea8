#pragma once
// The web view's page process and the app speak in frames over a stream
// socket: a kind and a length (both 32-bit, little end first), then that many
// bytes. Numbers inside are written the same way; texts as a length and their
// bytes. Whatever the page process sends is read as outside input: every
// length is checked against what is left and against a bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace web::wire {

enum class Kind : std::uint32_t {
    // App to page process.
    Load = 1,    // page, width, request url, url, type, cut, body: prepare a reply
    StyleSheet,  // page, url, type, body
    Image,       // page, url, body
    Layout,      // page, layout, part, width, viewport, scale, first tiles, a beginning's elements
    Tile,        // layout, index, scale
    Address,     // layout, address index: a tapped link's address
    // Page process to app.
    Prepared = 101,  // page, showable, has a first screen, base, style sheets
    LaidOut,         // layout, the page's geometry, words, addresses, links, anchors, images, fixed boxes
    TileDrawn,       // layout, index, scale, width, height, pixels
    AddressFound,    // layout, address index, address ("" when there is none)
};

// A Load's body flags: the reply was longer than it (cut at a bound), or
// ended before it was whole (a page says so at its end).
inline constexpr std::uint32_t kBodyCut = 1;
inline constexpr std::uint32_t kBodyEndedEarly = 2;

// What a layout lays out: the page's beginning, all of it, or its beginning
// with a notice that the rest could not be shown.
enum class Part : std::uint32_t { FirstScreen = 0, Whole = 1, Shortened = 2 };

// Tiles are this many points high, as wide as the page is laid out; a page
// whose content is wider has columns of them side by side: a page tile's
// index is its row, plus its column from kColumnShift up.
inline constexpr double kTileHeight = 256;
inline constexpr std::uint32_t kColumnShift = 20;
inline constexpr std::uint32_t kMaxRows = 1u << kColumnShift;
inline constexpr std::uint32_t kMaxColumns = 256;
inline std::uint32_t pageTile(std::uint32_t row, std::uint32_t column) { return row | column << kColumnShift; }
inline std::uint32_t tileRow(std::uint32_t index) { return index & (kMaxRows - 1); }
inline std::uint32_t tileColumn(std::uint32_t index) { return index >> kColumnShift; }
// Tiles from this index on hold a layout's boxes fixed to the screen, the
// screen's rows from (index - kFixedTiles) * kTileHeight down, over
// whatever part of the page shows.
inline constexpr std::uint32_t kFixedTiles = 0x80000000u;
inline constexpr std::uint32_t kMaxFixedTiles = 64;
inline bool isFixedTile(std::uint32_t index) { return index >= kFixedTiles; }
// From here, the fixed boxes painted under the page's text (a negative
// z-index), the same rows.
inline constexpr std::uint32_t kUnderFixedTiles = kFixedTiles + kMaxFixedTiles;
inline bool isUnderFixedTile(std::uint32_t index) {
    return index >= kUnderFixedTiles && index < kUnderFixedTiles + kMaxFixedTiles;
}
// Sticky boxes, each drawn alone: box b's rows from its top down, a tile
// (kTileHeight, or what is left of the box) for each of kStickyRows at most.
inline constexpr std::uint32_t kStickyTiles = 0x40000000u;
inline constexpr std::uint32_t kStickyRows = 16;
inline constexpr std::uint32_t kMaxStickyBoxes = 1024;
inline bool isStickyTile(std::uint32_t index) {
    return index >= kStickyTiles && index < kStickyTiles + kMaxStickyBoxes * kStickyRows;
}
inline std::uint32_t stickyTile(std::uint32_t box, std::uint32_t row) { return kStickyTiles + box * kStickyRows + row; }
// Boxes that scroll their overflow sideways, each one's content drawn alone
// as if not scrolled: box b's tile in row r and column c from the top left
// of its padding box, kTileHeight high and as wide as the layout.
inline constexpr std::uint32_t kScrollTiles = 0x20000000u;
inline constexpr std::uint32_t kMaxScrollBoxes = 64;
inline constexpr std::uint32_t kScrollColumns = 64;
inline constexpr std::uint32_t kScrollRows = 1u << 16;
inline bool isScrollTile(std::uint32_t index) {
    return index >= kScrollTiles && index < kScrollTiles + (kMaxScrollBoxes << 22);
}
inline std::uint32_t scrollTile(std::uint32_t box, std::uint32_t row, std::uint32_t column) {
    return kScrollTiles | box << 22 | column << 16 | row;
}
inline std::uint32_t scrollTileBox(std::uint32_t index) { return (index - kScrollTiles) >> 22; }
inline std::uint32_t scrollTileRow(std::uint32_t index) { return index & (kScrollRows - 1); }
inline std::uint32_t scrollTileColumn(std::uint32_t index) { return (index >> 16) & (kScrollColumns - 1); }
inline constexpr std::size_t kMaxFrameBytes = 48u << 20;
inline constexpr int kMaxTilePixels = 4096;

// What the app reads of each kind the page process sends, at most: a frame
// past its kind's bound is not read (and the process is ended). A layout
// description past its bound is cut short by the page process itself.
inline constexpr std::size_t kMaxPreparedBytes = 256u << 10;
inline constexpr std::size_t kMaxLaidOutBytes = 24u << 20;
inline constexpr std::size_t kMaxAddressFoundBytes = 16u << 10;
// A tile frame's fields before its pixels: layout, index, scale, width,
// height and the pixels' length.
inline constexpr std::size_t kTileHeadBytes = 8 + 4 + 8 + 4 + 4 + 4;
// The bound for a frame of `kind` (app-to-process kinds: kMaxFrameBytes).
std::size_t maxFrameBytes(Kind kind);

// A tile's pixels are as high as a tile at its scale (within what a page
// may be drawn at), as wide as the page laid out at that scale.
double tileScale(double scale);
int tilePixelsHigh(double scale);
int tilePixelsWide(double layoutWidth, double scale);

// Links are sent as frames with an index into the layout's addresses; an
// address is sent with them only while it is short and the layout's
// addresses stay within their budget. Others ("" in the table) are asked
// for (Address) when their link is tapped: a page of many long addresses
// costs the app no more than one of short ones.
inline constexpr std::size_t kMaxAddressBytes = 8192;
inline constexpr std::size_t kMaxInlineAddressBytes = 1024;
inline constexpr std::size_t kInlineAddressBudget = 64u << 10;
inline constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// An http or https address within kMaxAddressBytes.
bool isWebAddress(std::string_view url);

class Writer {
public:
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void f64(double v);
    void str(std::string_view s);
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    std::uint32_t u32();
    std::uint64_t u64();
    double f64();  // finite, or the reader fails
    std::string str(std::size_t maxBytes = kMaxFrameBytes);
    std::string_view view(std::size_t maxBytes = kMaxFrameBytes);
    // A count of items each at least `itemBytes` long, bounded by what is left.
    std::size_t count(std::size_t itemBytes, std::size_t maxItems);
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == data_.size(); }
    void fail() { ok_ = false; }

private:
    bool take(std::size_t n);
    std::string_view data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Blocking; false when the other end is gone.
bool writeFrame(int fd, Kind kind, std::string_view payload);
// Blocking; false at the end of the stream or on a frame past its kind's bound.
bool readFrame(int fd, Kind& kind, std::string& payload);
// The same in two steps: a frame's kind and length, then its bytes read
// where the caller wants them (a tile's pixels straight into its surface).
bool readFrameHead(int fd, Kind& kind, std::uint32_t& length);
bool readBytes(int fd, char* data, std::size_t size);

}  // namespace web::wire
