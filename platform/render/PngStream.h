#pragma once
// An opaque picture written as an RGB PNG a band of rows at a time, packed
// as the rows come by ISA-L's streaming deflate at its fastest level (a
// screen in a few milliseconds, in a fixed few hundred kilobytes). Window
// snapshots are written this way; it needs only ISA-L, libdeflate's
// checksum and the C library. A picture packed whole elsewhere (RGB or RGBA)
// is written through it too, so that one place writes the file's chunks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace render {

class PngStream {
public:
    // `alpha`: the file holds RGBA rows, not RGB.
    PngStream(const std::string& path, int width, int height, bool alpha = false);
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    // False once the file could not be opened or a write failed.
    bool ok() const;
    // Bytes of one row as the file holds it: a filter byte, then RGB (RGBA).
    std::size_t rowBytes() const;

    // Appends `count` ARGB32 rows (premultiplied, `stride` bytes apart) to
    // `rows` (count * rowBytes() bytes) as an RGB file holds them. False, and
    // `rows` half-filled, when a pixel is not opaque (or the file is RGBA).
    bool convertRows(const unsigned char* data, int stride, int count, unsigned char* rows) const;

    // Packs rows made by convertRows; `last` ends the picture (IEND). True
    // when the file took them (and, with `last`, was closed whole).
    bool write(const unsigned char* rows, int count, bool last);

    // Writes the whole picture's rows, already packed as one zlib stream,
    // and ends the file. True when the file took them and was closed whole.
    bool writePacked(const unsigned char* zlib, std::size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace render
