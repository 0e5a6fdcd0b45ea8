/*
 * Keeps rendered bitmaps of documents as files in one folder, each named by a hash of the document
 * and the pixel size. A file holds the header, then the whole document text, then the raw pixels.
 * load accepts a file only when its length, every header field, the stored document and the
 * pixels' CRC all match; anything else reads as no raster. store writes to a temporary file and
 * renames it into place, then trim deletes files by oldest modification time until the folder fits
 * its limit. A successful load refreshes that time.
 */
#include "ui/RasterFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <cairo.h>
#include <libdeflate.h>
#include <librsvg/rsvg.h>

#include "foundation/Files.h"

namespace ui {

namespace {

// The last character is the version of what Image::renderAt draws from a
// document: raise it when that drawing changes, so that no older raster is
// read back.
constexpr char kMagic[8] = {'T', 'R', 'V', 'R', 'A', 'S', 'T', '1'};

// What a file says it holds; compared field by field with what is asked.
struct Header {
    char magic[8];
    std::uint32_t width = 0, height = 0;
    std::uint32_t rsvgVersion = 0, cairoVersion = 0;
    std::uint32_t documentBytes = 0;
    std::uint32_t pixelsCRC = 0;
};

// Packs the librsvg version into one number, ten bits each for minor and micro and the rest for
// major, so a library change stops old files from matching.
std::uint32_t rsvgVersion() { return (rsvg_major_version << 20) | (rsvg_minor_version << 10) | rsvg_micro_version; }

// A name from the document and the size; the file itself holds the whole
// document, so two documents that share a name never pass for each other.
std::string fileName(const std::string& document, int width, int height) {
    // Each byte is XORed into the hash, which is then multiplied by a fixed constant; width and
    // height are mixed in as their raw int bytes. A name match alone proves nothing, since load
    // also compares the stored document.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(document.data(), document.size());
    mix(&width, sizeof width);
    mix(&height, sizeof height);
    char name[40];
    std::snprintf(name, sizeof name, "%016llx-%dx%d.raster", static_cast<unsigned long long>(h), width, height);
    return name;
}

bool readFully(int fd, void* to, std::size_t size) {
    auto* out = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes read means the file ended early, which fails like an error; a call
        // interrupted by a signal is retried.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const void* from, std::size_t size) {
    const auto* in = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t n = ::write(fd, in, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure rather than being retried forever.
        if (n <= 0) return false;
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RasterFiles::RasterFiles(std::string folder, std::size_t limitBytes)
    : folder_(std::move(folder)), limitBytes_(limitBytes) {}

std::string RasterFiles::pathFor(const std::string& document, int width, int height) const {
    return folder_ + "/" + fileName(document, width, height);
}

std::optional<Image::Bitmap> RasterFiles::load(const std::string& document, int width, int height) const {
    if (folder_.empty() || width <= 0 || height <= 0) return std::nullopt;
    const std::string path = pathFor(document, width, height);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<Image::Bitmap> out;
    // Four bytes per pixel: a 512 × 512 raster has 1,048,576 pixel bytes.
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    Header header;
    std::string kept(document.size(), '\0');
    struct stat st;
    // The exact-length check comes first, so a truncated or padded file is rejected before
    // anything is read. The checks stop at the first mismatch, and the descriptor is still closed
    // below.
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == sizeof header + document.size() + pixelBytes &&
        readFully(fd, &header, sizeof header) && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
        header.width == static_cast<std::uint32_t>(width) && header.height == static_cast<std::uint32_t>(height) &&
        header.rsvgVersion == rsvgVersion() && header.cairoVersion == static_cast<std::uint32_t>(cairo_version()) &&
        header.documentBytes == document.size() && readFully(fd, kept.data(), kept.size()) && kept == document) {
        Image::Bitmap bitmap;
        bitmap.width = width;
        bitmap.height = height;
        bitmap.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // The CRC is taken over the bytes just read and must equal the one store wrote.
        if (readFully(fd, bitmap.pixels.data(), pixelBytes) &&
            libdeflate_crc32(0, bitmap.pixels.data(), pixelBytes) == header.pixelsCRC)
            out = std::move(bitmap);
    }
    ::close(fd);
    // Used: the last to go when the folder is trimmed.
    if (out) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return out;
}

bool RasterFiles::store(const std::string& document, const Image::Bitmap& raster) const {
    const std::size_t pixelBytes = raster.pixels.size() * sizeof(std::uint32_t);
    // The header holds the document length in 32 bits, so longer documents are refused.
    if (folder_.empty() || raster.width <= 0 || raster.height <= 0 ||
        raster.pixels.size() != static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height) ||
        document.size() > UINT32_MAX)
        return false;
    if (!foundation::makeDirectories(folder_)) return false;
    Header header;
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.width = static_cast<std::uint32_t>(raster.width);
    header.height = static_cast<std::uint32_t>(raster.height);
    header.rsvgVersion = rsvgVersion();
    header.cairoVersion = static_cast<std::uint32_t>(cairo_version());
    header.documentBytes = static_cast<std::uint32_t>(document.size());
    header.pixelsCRC = libdeflate_crc32(0, raster.pixels.data(), pixelBytes);
    // Written beside its place under a name of its own, then renamed: a
    // reader (another process too) sees the whole file or none.
    static std::atomic<unsigned> serial{0};
    const std::string path = pathFor(document, raster.width, raster.height);
    // The process id and a per-process counter make the temporary name unique, and O_EXCL below
    // refuses an existing file instead of sharing it.
    const std::string temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeFully(fd, &header, sizeof header) && writeFully(fd, document.data(), document.size()) &&
              writeFully(fd, raster.pixels.data(), pixelBytes);
    // close runs even after a failed write, and its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    // rename replaces any older file at the path in one step.
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    trim();
    return true;
}

void RasterFiles::trim() const {
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code ec;
    // With the error-code overload, a missing or unreadable folder yields no entries, so nothing
    // is trimmed.
    for (const auto& item : fs::directory_iterator(folder_, ec)) {
        std::error_code e1, e2;
        if (!item.is_regular_file(e1) || e1) continue;
        Entry entry{item.path(), item.last_write_time(e1), item.file_size(e2)};
        // Files whose time or size cannot be read are neither counted nor removed.
        if (e1 || e2) continue;
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    if (total <= limitBytes_) return;
    // Oldest modification time first; load refreshes that time, so recently read files go last.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const auto& entry : entries) {
        if (total <= limitBytes_) break;
        // A file that cannot be removed keeps its size in the total. With a 64 MiB limit and 70
        // MiB held, removing a 4 MiB file and then a 3 MiB file leaves 63 MiB and stops.
        if (fs::remove(entry.path, ec)) total -= entry.size;
    }
}

}  // namespace ui
