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
    Layout,      // page, layout, part, width, viewport, scale, first tiles
    Tile,        // layout, index, scale
    // Page process to app.
    Prepared = 101,  // page, showable, has a first screen, base, style sheets
    LaidOut,         // layout, the page's geometry, words, links, anchors, images
    TileDrawn,       // layout, index, scale, width, height, pixels
};

// What a layout lays out: the page's beginning, all of it, or its beginning
// with a notice that the rest could not be shown.
enum class Part : std::uint32_t { FirstScreen = 0, Whole = 1, Shortened = 2 };

// Tiles are this many points high, as wide as the page.
inline constexpr double kTileHeight = 256;
inline constexpr std::size_t kMaxFrameBytes = 48u << 20;
inline constexpr int kMaxTilePixels = 4096;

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
// Blocking; false at the end of the stream or on a frame past the bound.
bool readFrame(int fd, Kind& kind, std::string& payload);
// The same in two steps: a frame's kind and length, then its bytes read
// where the caller wants them (a tile's pixels straight into its surface).
bool readFrameHead(int fd, Kind& kind, std::uint32_t& length);
bool readBytes(int fd, char* data, std::size_t size);

}  // namespace web::wire
