/*
 * Writes an 8-bit RGB or RGBA PNG file while its rows are still arriving. The constructor writes
 * the signature and IHDR. write() then pushes rows through an ISA-L level-1 zlib stream and sends
 * out each filled 64 KiB output buffer as an IDAT chunk. Its call with last set finishes the
 * stream and writes IEND. writePacked instead takes an already complete zlib stream as a single
 * IDAT. convertRows turns 32-bit opaque pixels into unfiltered RGB rows for write(). Every byte
 * goes through State::put, so a single failed write leaves ok() false for good.
 */
#include "render/PngStream.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

namespace render {

struct PngStream::State {
    int width = 0, height = 0;
    bool alpha = false;
    FILE* file = nullptr;
    bool ok = true;
    isal_zstream stream{};
    // The packer's memory, made by the first write (a picture packed whole
    // elsewhere needs none).
    std::vector<unsigned char> levelBuffer;
    // Output buffer of the packer; it stays empty until the first write(), which is how write()
    // knows to call startPacking.
    std::vector<unsigned char> packed;

    ~State() {
        if (file) std::fclose(file);
    }

    // The short-circuit skips fwrite once anything has failed, so a broken file gets no further
    // bytes.
    void put(const void* bytes, std::size_t size) { ok = ok && std::fwrite(bytes, 1, size, file) == size; }

    // PNG stores lengths and CRCs big-endian: 13 becomes 00 00 00 0D.
    static void be32(std::uint32_t v, unsigned char* out) {
        out[0] = static_cast<unsigned char>(v >> 24);
        out[1] = static_cast<unsigned char>(v >> 16);
        out[2] = static_cast<unsigned char>(v >> 8);
        out[3] = static_cast<unsigned char>(v);
    }

    void startPacking() {
        // A level-1 stream needs a level buffer of ISAL_DEF_LVL1_MEDIUM bytes, which it uses as
        // scratch space.
        levelBuffer.resize(ISAL_DEF_LVL1_MEDIUM);
        packed.resize(64 * 1024);
        isal_deflate_init(&stream);
        stream.level = 1;
        stream.level_buf = levelBuffer.data();
        stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
        // The zlib wrapper (header and Adler-32) is what IDAT data must carry, not raw deflate.
        stream.gzip_flag = IGZIP_ZLIB;
    }

    // IEND, and the file closed.
    void end() {
        chunk("IEND", nullptr, 0);
        // fclose is checked because buffered bytes may fail to flush only then. Nulling file stops
        // the destructor from closing it again and makes later writes return false.
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        ok = ok && closed;
    }

    void chunk(const char type[4], const unsigned char* body, std::size_t size) {
        unsigned char head[8];
        be32(static_cast<std::uint32_t>(size), head);
        std::memcpy(head + 4, type, 4);
        put(head, 8);
        if (size) put(body, size);
        // The CRC covers the chunk type and body but not the length.
        std::uint32_t crc = libdeflate_crc32(0, type, 4);
        if (size) crc = libdeflate_crc32(crc, body, size);
        unsigned char tail[4];
        be32(crc, tail);
        put(tail, 4);
    }
};

PngStream::PngStream(const std::string& path, int width, int height, bool alpha)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.width = width;
    s.height = height;
    s.alpha = alpha;
    s.file = std::fopen(path.c_str(), "wb");
    // With no file, ok stays false and write or writePacked return false at once.
    if (!s.file) {
        s.ok = false;
        return;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    s.put(signature, 8);
    unsigned char header[13];
    State::be32(static_cast<std::uint32_t>(width), header);
    State::be32(static_cast<std::uint32_t>(height), header + 4);
    header[8] = 8;  // bits per component
    header[9] = alpha ? 6 : 2;  // RGBA or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
    s.chunk("IHDR", header, sizeof header);
}

PngStream::~PngStream() = default;

bool PngStream::ok() const { return state_->ok; }

std::size_t PngStream::rowBytes() const {
    // A filter byte plus 3 or 4 bytes per pixel: a width of 100 in RGB gives 1 + 300 = 301.
    return 1 + static_cast<std::size_t>(state_->width) * (state_->alpha ? 4 : 3);
}

// Only for RGB streams. Each pixel is read as a 32-bit value with alpha in the top byte and then
// red, green and blue.
bool PngStream::convertRows(const unsigned char* data, int stride, int count, unsigned char* rows) const {
    if (state_->alpha) return false;
    const int width = state_->width;
    const std::size_t bytes = rowBytes();
    for (int y = 0; y < count; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        unsigned char* row = rows + bytes * static_cast<std::size_t>(y);
        // No filter: deflate finds a screen's flat colour and repeats as
        // they are, and more quickly than after a filter.
        row[0] = 0;
        unsigned char* out = row + 1;
        // ANDing every pixel leaves 255 in the top byte only if every alpha is 255. On the first
        // row that fails, it returns false, and earlier rows are already written.
        std::uint32_t all = 0xffffffffu;
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t v = px[x];
            all &= v;
            out[0] = static_cast<unsigned char>(v >> 16);
            out[1] = static_cast<unsigned char>(v >> 8);
            out[2] = static_cast<unsigned char>(v);
        }
        if ((all >> 24) != 255) return false;
    }
    return true;
}

bool PngStream::write(const unsigned char* rows, int count, bool last) {
    State& s = *state_;
    if (!s.file) return false;
    if (s.packed.empty()) s.startPacking();
    s.stream.next_in = const_cast<unsigned char*>(rows);
    // count rows of rowBytes each: 10 rows at width 100 in RGB give 3010 input bytes.
    s.stream.avail_in = static_cast<std::uint32_t>(rowBytes() * static_cast<std::size_t>(count));
    s.stream.end_of_stream = last ? 1 : 0;
    s.stream.flush = NO_FLUSH;
    // Each filled piece of the packed stream goes out as an IDAT chunk.
    do {
        // The loop runs while input remains or the buffer came back full (more output may be
        // pending). On the last call it also runs until the stream reaches ZSTATE_END, so the zlib
        // trailer is written before IEND.
        s.stream.next_out = s.packed.data();
        s.stream.avail_out = static_cast<std::uint32_t>(s.packed.size());
        // Assigning false makes the failure stick for later calls and for ok().
        if (isal_deflate(&s.stream) != COMP_OK) return s.ok = false;
        const std::size_t made = s.packed.size() - s.stream.avail_out;
        // A pass that produced nothing writes no empty IDAT.
        if (made) s.chunk("IDAT", s.packed.data(), made);
    } while (s.stream.avail_in > 0 || s.stream.avail_out == 0 ||
             (last && s.stream.internal_state.state != ZSTATE_END));
    if (last) s.end();
    return s.ok;
}

bool PngStream::writePacked(const unsigned char* zlib, std::size_t size) {
    State& s = *state_;
    if (!s.file) return false;
    // The caller's bytes must be the whole zlib stream of all filtered rows; the packer's own
    // stream is never used here.
    s.chunk("IDAT", zlib, size);
    s.end();
    return s.ok;
}

}  // namespace render
