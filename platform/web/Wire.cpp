/*
 * Encodes and decodes the messages two processes exchange over a socket, and parses date and time
 * text. Each message travels as a frame: an 8-byte head with the kind and payload length as
 * little-endian u32s, then the payload, whose size is capped per kind. Payloads are built with
 * Writer and parsed with Reader, whose failure is sticky, and each read function also bounds every
 * count, string and number. frames() splits an Ask with a long option list into several payloads,
 * and AskParts joins them again in order.
 */
#include "web/Wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace web::wire {

std::size_t maxFrameBytes(Kind kind) {
    // Kinds other than Shown and Choose, including unknown values read from a frame head, get the
    // request limit.
    return kind == Kind::Shown ? kMaxShownBytes : kind == Kind::Choose ? kMaxChooseBytes : kMaxRequestBytes;
}

// Truncates to at most `bytes` bytes without splitting a UTF-8 sequence: while the byte at the cut
// is a continuation byte (10xxxxxx), the cut moves back. Example: 'aé' is 61 C3 A9, so a cut at 2
// lands on A9 and backs up to 1, giving 'a'.
std::string_view cut(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// The field order here must match read exactly. Options beyond kMaxOptions are not written. total
// is raised to at least from plus the options written, so the frame passes read's check that they
// fit.
void Ask::write(std::string& out) const {
    Writer w;
    w.u32(id);
    w.u32(static_cast<std::uint32_t>(type));
    w.str(cut(message, kMaxDialogBytes));
    w.str(cut(defaultText, kMaxDialogBytes));
    const std::size_t n = std::min(options.size(), kMaxOptions);
    w.u32(from);
    w.u32(std::max<std::uint32_t>(total, from + static_cast<std::uint32_t>(n)));
    w.u32(multiple ? 1 : 0);
    w.u32(count);
    w.u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const Option& o = options[i];
        w.str(cut(o.label, kMaxOptionBytes));
        // Flag bits: 1 enabled, 2 selected, 4 group label, 8 gone, 16 past. read refuses any value
        // above 31.
        w.u32((o.enabled ? 1u : 0u) | (o.selected ? 2u : 0u) | (o.groupLabel ? 4u : 0u) | (o.gone ? 8u : 0u) |
              (o.past ? 16u : 0u));
        w.u32(o.key);
    }
    for (const std::string* part : {&field, &value, &min, &max, &step, &base}) w.str(cut(*part, kMaxFieldBytes));
    w.str(cut(origin, kMaxAddressBytes));
    out = std::move(w.bytes());
}

// Caps the options at kMaxListRows and splits them into frames of at most kMaxOptions each. Every
// frame carries the whole dialog text, the same total and its own `from`. The do-while still gives
// one frame when there are no options.
std::vector<std::string> Ask::frames() const {
    std::vector<std::string> out;
    const std::size_t n = std::min(options.size(), kMaxListRows);
    Ask part = *this;
    part.total = static_cast<std::uint32_t>(n);
    std::size_t at = 0;
    do {
        const std::size_t end = std::min(n, at + kMaxOptions);
        part.from = static_cast<std::uint32_t>(at);
        part.options.assign(options.begin() + static_cast<std::ptrdiff_t>(at), options.begin() + static_cast<std::ptrdiff_t>(end));
        out.emplace_back();
        part.write(out.back());
        at = end;
    } while (at < n);
    return out;
}

// Returns false at the first value out of range. Strings and the option count are read with their
// limits.
bool Ask::read(std::string_view bytes, Ask& ask) {
    Reader in(bytes);
    ask.id = in.u32();
    const std::uint32_t type = in.u32();
    if (type > static_cast<std::uint32_t>(Ask::Type::Closed)) return false;
    ask.type = static_cast<Type>(type);
    ask.message = in.str(kMaxDialogBytes);
    ask.defaultText = in.str(kMaxDialogBytes);
    ask.from = in.u32();
    ask.total = in.u32();
    const std::uint32_t multiple = in.u32();
    if (multiple > 1) return false;
    ask.multiple = multiple == 1;
    ask.count = in.u32();
    // 12 bytes is the smallest encoded option (label length, flags and key, four bytes each), so a
    // count the remaining bytes cannot hold is refused before the resize.
    ask.options.resize(in.count(12, kMaxOptions));
    // The size is compared with total - from only after from <= total is known, which avoids
    // overflow in from + size.
    if (ask.total > kMaxListRows || ask.from > ask.total || ask.options.size() > ask.total - ask.from) return false;
    for (Option& o : ask.options) {
        o.label = in.str(kMaxOptionBytes);
        const std::uint32_t flags = in.u32();
        if (flags > 31) return false;
        o.enabled = (flags & 1) != 0;
        o.selected = (flags & 2) != 0;
        o.groupLabel = (flags & 4) != 0;
        o.gone = (flags & 8) != 0;
        o.past = (flags & 16) != 0;
        o.key = in.u32();
    }
    for (std::string* part : {&ask.field, &ask.value, &ask.min, &ask.max, &ask.step, &ask.base}) *part = in.str(kMaxFieldBytes);
    ask.origin = in.str(kMaxAddressBytes);
    return in.atEnd();
}

// The first part must start at row 0. Later parts must repeat the id, type and total and start
// exactly where the gathered rows end, so a part out of order or from another dialog is refused
// and the open one is left unchanged. Once the rows reach total, the dialog moves to whole_ and
// replaces any that was not taken.
bool AskParts::add(Ask part) {
    if (!open_) {
        if (part.from != 0) return false;
        open_ = std::move(part);
    } else {
        if (part.id != open_->id || part.type != open_->type || part.total != open_->total ||
            part.from != open_->options.size())
            return false;
        for (auto& o : part.options) open_->options.push_back(std::move(o));
    }
    if (open_->options.size() == open_->total) {
        whole_ = std::move(open_);
        // Moving from an optional leaves it engaged, so it is reset to let the next dialog start
        // at row 0.
        open_.reset();
    }
    return true;
}

std::optional<Ask> AskParts::take() {
    std::optional<Ask> out = std::move(whole_);
    // Reset for the same reason: a moved-from optional still holds a value, and take must return
    // it only once.
    whole_.reset();
    return out;
}

// A cancelled choice is just the id, followed by the kNoChoice marker where the row count would
// be.
void Choice::write(Writer& out) const {
    out.u32(id);
    if (cancelled) {
        out.u32(kNoChoice);
        return;
    }
    const std::size_t n = std::min(rows.size(), kMaxListOptions + kMaxChosenPast);
    out.u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        out.u32(rows[i].first);
        out.str(cut(rows[i].second, kMaxOptionBytes));
    }
}

// Only the id and the count are read when the choice is cancelled. Rows are read until the reader
// fails, and the result says whether every read succeeded.
bool Choice::read(Reader& in) {
    id = in.u32();
    rows.clear();
    const std::uint32_t n = in.u32();
    cancelled = n == kNoChoice;
    if (cancelled || !in.ok()) return in.ok();
    if (n > kMaxListOptions + kMaxChosenPast) return false;
    for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
        const std::uint32_t row = in.u32();
        rows.emplace_back(row, in.str(kMaxOptionBytes));
    }
    return in.ok();
}

// A prefix test only, and case-sensitive.
bool isWebAddress(std::string_view url) {
    return url.size() <= kMaxAddressBytes && (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
}

// The field order must match Shown::read. Strings are written uncut; read refuses any beyond its
// limits.
void Shown::write(std::string& out) const {
    Writer w;
    w.u64(seq);
    w.u32(flags);
    w.u32(refused);
    w.u64(received);
    w.str(url);
    for (double v : {scrollX, scrollY, pageWidth, pageHeight}) w.f64(v);
    w.u32(static_cast<std::uint32_t>(words.size()));
    for (const Word& word : words) {
        w.str(word.text);
        for (double v : {word.x, word.y, word.width, word.height}) w.f64(v);
        w.u32(word.group);
    }
    w.u32(static_cast<std::uint32_t>(groups.size()));
    for (const Group& group : groups) {
        w.u32(static_cast<std::uint32_t>(group.role));
        w.u32(group.level);
        w.str(group.url);
    }
    w.u32(samePixels ? 1 : 0);
    w.u32(pixelsWide);
    w.u32(pixelsHigh);
    w.str(pixels);
    out = std::move(w.bytes());
}

bool Shown::read(std::string_view bytes, Shown& s) {
    Reader in(bytes);
    s.seq = in.u64();
    s.flags = in.u32();
    s.refused = in.u32();
    s.received = in.u64();
    s.url = in.str(kMaxAddressBytes);
    // Besides http(s) addresses, an empty url or about:blank is allowed.
    if (!s.url.empty() && s.url != "about:blank" && !isWebAddress(s.url)) return false;
    s.scrollX = in.f64();
    s.scrollY = in.f64();
    s.pageWidth = in.f64();
    s.pageHeight = in.f64();
    // Positions and sizes must lie within ±1e7; Reader::f64 has already refused NaN and
    // infinities.
    constexpr double kFar = 1e7;
    for (double v : {s.scrollX, s.scrollY, s.pageWidth, s.pageHeight})
        if (v < -kFar || v > kFar) return false;
    std::size_t text = 0;
    // 40 bytes is the smallest encoded word: a 4-byte length, four 8-byte doubles and a 4-byte
    // group.
    s.words.resize(in.count(4 + 32 + 4, kMaxWords));
    for (Word& word : s.words) {
        word.text = in.str(kMaxWordBytes);
        word.x = in.f64();
        word.y = in.f64();
        word.width = in.f64();
        word.height = in.f64();
        word.group = in.u32();
        text += word.text.size();
        if (!in.ok()) return false;
        for (double v : {word.x, word.y, word.width, word.height})
            if (v < -kFar || v > kFar) return false;
    }
    // 12 bytes per group: role, level and url length.
    s.groups.resize(in.count(12, kMaxGroups));
    for (Group& group : s.groups) {
        const std::uint32_t role = in.u32();
        if (role > 2) return false;
        group.role = static_cast<Group::Role>(role);
        group.level = in.u32();
        group.url = in.str(kMaxAddressBytes);
        text += group.url.size();
        if (!in.ok() || group.level > 6 || (!group.url.empty() && !isWebAddress(group.url))) return false;
    }
    // Checked only after the groups are read, because the words come first. With no groups, any
    // word is refused.
    for (const Word& word : s.words)
        if (word.group >= s.groups.size()) return false;
    // Word text and group urls together must fit in kMaxTextBytes.
    if (text > kMaxTextBytes) return false;
    s.samePixels = in.u32() != 0;
    s.pixelsWide = in.u32();
    s.pixelsHigh = in.u32();
    if (s.pixelsWide > static_cast<std::uint32_t>(kMaxPixels) || s.pixelsHigh > static_cast<std::uint32_t>(kMaxPixels))
        return false;
    // The pixel string may be as large as the largest picture allows. Its real size is checked
    // against the stated dimensions next, at 4 bytes per pixel, so 2 by 3 pixels need 24 bytes.
    // With samePixels set it must be empty.
    const std::string_view pixels = in.view(std::size_t(kMaxPixels) * kMaxPixels * 4);
    if (!in.atEnd()) return false;
    if (!s.samePixels && pixels.size() != std::size_t(s.pixelsWide) * s.pixelsHigh * 4) return false;
    if (s.samePixels && !pixels.empty()) return false;
    s.pixels.assign(pixels);
    return true;
}

// Little-endian: 0x01020304 is written as 04 03 02 01, and Reader::u32 rebuilds it in the same
// order.
void Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Writer::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The double's bit pattern is sent as a u64, so both sides must use the same floating-point
// format.
void Writer::f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

// A u32 length, then the raw bytes with no terminator.
void Writer::str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
}

// Checks that n more bytes remain without moving at_. It compares against size - at_ so a huge n
// cannot overflow. Once a read fails, ok_ stays false and every later read fails too.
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

// NaN and infinities also fail the reader, so a decoded double is always finite.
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

// The returned view points into the Reader's input, so it is valid only while that buffer lives;
// str copies it.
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

// Refuses counts above maxItems, and counts whose items, at least itemBytes each, could not fit in
// what remains. Example: with 30 bytes left and itemBytes 12, any count above 2 fails. This keeps
// a resize on a bad count small.
std::size_t Reader::count(std::size_t itemBytes, std::size_t maxItems) {
    const std::uint32_t n = u32();
    if (!ok_ || n > maxItems || (itemBytes > 0 && n > (data_.size() - at_) / itemBytes)) {
        ok_ = false;
        return 0;
    }
    return n;
}

namespace {

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a closed peer into an error
// return instead of SIGPIPE.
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

// A return of 0, the end of the stream, before size bytes arrive counts as failure.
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

// An oversized payload is refused before anything is sent, so this check never leaves a partial
// frame on the stream.
bool writeFrame(int fd, Kind kind, std::string_view payload) {
    if (payload.size() > maxFrameBytes(kind)) return false;
    Writer head;
    head.u32(static_cast<std::uint32_t>(kind));
    head.u32(static_cast<std::uint32_t>(payload.size()));
    return writeAll(fd, head.bytes().data(), head.bytes().size()) && writeAll(fd, payload.data(), payload.size());
}

namespace {

// The kind is taken as sent, unchecked. Its length limit is checked before readFrame allocates.
bool readFrameHead(int fd, Kind& kind, std::uint32_t& length) {
    char head[8];
    if (!readAll(fd, head, sizeof head)) return false;
    Reader r(std::string_view(head, sizeof head));
    kind = static_cast<Kind>(r.u32());
    length = r.u32();
    return length <= maxFrameBytes(kind);
}

}  // namespace

// On failure, payload may be left partly filled.
bool readFrame(int fd, Kind& kind, std::string& payload) {
    std::uint32_t length = 0;
    if (!readFrameHead(fd, kind, length)) return false;
    payload.resize(length);
    return readAll(fd, payload.data(), length);
}

std::string Day::text() const {
    char out[16];
    // Zero-padded: year 7, month 3, day 9 gives '0007-03-09'.
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

// Accepts only exactly 'YYYY-MM-DD' in digits, with a year of at least 1, a month from 1 to 12 and
// a day within the month. Leap years follow the Gregorian rule (divisible by 4 and not by 100, or
// by 400), so a year divisible by 100 but not by 400 has a 28-day February.
bool Day::read(std::string_view text, Day& out) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    auto number = [&](std::size_t from, std::size_t n, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    Day d;
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return false;
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.day > kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0)) return false;
    out = d;
    return true;
}

std::string TimeOfDay::text() const {
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", hour, minute);
    return out;
}

// Accepts 'HH:MM', 'HH:MM:SS' and 'HH:MM:SS.f' with one to three fraction digits; a bare trailing
// '.' (size 9) is refused. Seconds and fraction are checked but not stored.
bool TimeOfDay::read(std::string_view text, TimeOfDay& out) {
    if (text.size() < 5 || text[2] != ':') return false;
    auto digits = [&](std::size_t from, std::size_t n) {
        int value = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int hour = digits(0, 2), minute = digits(3, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || digits(6, 2) < 0 || digits(6, 2) > 59) return false;
        if (text.size() > 8 && (text[8] != '.' || text.size() > 12 || text.size() == 9 ||
                                digits(9, text.size() - 9) < 0))
            return false;
    }
    out = {hour, minute};
    return true;
}

// Needs at least 16 characters, as in 'YYYY-MM-DDTHH:MM', with 'T' or a space between date and
// time. The outputs change only when both halves parse.
bool readDateTime(std::string_view text, Day& day, TimeOfDay& time) {
    if (text.size() < 16 || (text[10] != 'T' && text[10] != ' ')) return false;
    Day d;
    TimeOfDay t;
    if (!Day::read(text.substr(0, 10), d) || !TimeOfDay::read(text.substr(11), t)) return false;
    day = d;
    time = t;
    return true;
}

}  // namespace web::wire
