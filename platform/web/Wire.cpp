#include "web/Wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace web::wire {

std::size_t maxFrameBytes(Kind kind) {
    switch (kind) {
    case Kind::Prepared: return kMaxPreparedBytes;
    case Kind::LaidOut: return kMaxLaidOutBytes;
    case Kind::AddressFound: return kMaxAddressFoundBytes;
    case Kind::TileDrawn:
        return kTileHeadBytes + std::size_t(kMaxTilePixels) * static_cast<std::size_t>(tilePixelsHigh(4)) * 4;
    default: return kMaxFrameBytes;
    }
}

double tileScale(double scale) { return std::isfinite(scale) ? std::clamp(scale, 0.25, 4.0) : 1.0; }

int tilePixelsHigh(double scale) { return static_cast<int>(std::ceil(kTileHeight * tileScale(scale))); }

int tilePixelsWide(double layoutWidth, double scale) {
    const double width = std::max(1.0, std::floor(std::isfinite(layoutWidth) ? std::clamp(layoutWidth, 1.0, 4096.0) : 1.0));
    return static_cast<int>(std::ceil(width * tileScale(scale)));
}

bool isWebAddress(std::string_view url) {
    return url.size() <= kMaxAddressBytes && (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
}

void Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Writer::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Writer::f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

void Writer::str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
}

bool Reader::take(std::size_t n) {
    if (!ok_ || data_.size() - at_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint32_t Reader::u32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    at_ += 4;
    return v;
}

std::uint64_t Reader::u64() {
    if (!take(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    at_ += 8;
    return v;
}

double Reader::f64() {
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) {
        ok_ = false;
        return 0;
    }
    return v;
}

std::string_view Reader::view(std::size_t maxBytes) {
    const std::uint32_t n = u32();
    if (!ok_ || n > maxBytes || !take(n)) {
        ok_ = false;
        return {};
    }
    const std::string_view s = data_.substr(at_, n);
    at_ += n;
    return s;
}

std::string Reader::str(std::size_t maxBytes) { return std::string(view(maxBytes)); }

std::size_t Reader::count(std::size_t itemBytes, std::size_t maxItems) {
    const std::uint32_t n = u32();
    if (!ok_ || n > maxItems || (itemBytes > 0 && n > (data_.size() - at_) / itemBytes)) {
        ok_ = false;
        return 0;
    }
    return n;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool writeFrame(int fd, Kind kind, std::string_view payload) {
    if (payload.size() > maxFrameBytes(kind)) return false;
    Writer head;
    head.u32(static_cast<std::uint32_t>(kind));
    head.u32(static_cast<std::uint32_t>(payload.size()));
    return writeAll(fd, head.bytes().data(), head.bytes().size()) && writeAll(fd, payload.data(), payload.size());
}

bool readFrameHead(int fd, Kind& kind, std::uint32_t& length) {
    char head[8];
    if (!readAll(fd, head, sizeof head)) return false;
    Reader r(std::string_view(head, sizeof head));
    kind = static_cast<Kind>(r.u32());
    length = r.u32();
    return length <= maxFrameBytes(kind);
}

bool readBytes(int fd, char* data, std::size_t size) { return readAll(fd, data, size); }

bool readFrame(int fd, Kind& kind, std::string& payload) {
    std::uint32_t length = 0;
    if (!readFrameHead(fd, kind, length)) return false;
    payload.resize(length);
    return readAll(fd, payload.data(), length);
}

}  // namespace web::wire
