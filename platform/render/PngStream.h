#pragma once
// An opaque picture written as an RGB PNG a band of rows at a time, packed
// as the rows come by ISA-L's streaming deflate at its fastest level (a
// screen in a few milliseconds, in a fixed few hundred kilobytes). Window
// snapshots are written this way; it needs only ISA-L, libdeflate's
// checksum and the C library.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace render {

class PngStream {
public:
    PngStream(const std::string& path, int width, int height);
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    // False once the file could not be opened or a write failed.
    bool ok() const;
    // Bytes of one row as the file holds it: a filter byte, then RGB.
    std::size_t rowBytes() const;

    // Appends `count` ARGB32 rows (premultiplied, `stride` bytes apart) to
    // `rows` (count * rowBytes() bytes) as the file holds them. False, and
    // `rows` half-filled, when a pixel is not opaque.
    bool convertRows(const unsigned char* data, int stride, int count, unsigned char* rows) const;

    // Packs rows made by convertRows; `last` ends the picture (IEND). True
    // when the file took them (and, with `last`, was closed whole).
    bool write(const unsigned char* rows, int count, bool last);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace render
