#pragma once
// The web view's page process and the app speak in frames over a stream
// socket: a kind and a length (both 32-bit, little end first), then that many
// bytes. Numbers inside are written the same way; texts as a length and their
// bytes. Whatever the page process sends is read as outside input: every
// length is checked against what is left and against a bound.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web::wire {

class Writer;
class Reader;

enum class Kind : std::uint32_t {
    // App to page process; each starts with its sequence number (u64), which
    // the process's next Shown names once it has handled it.
    Load = 1,  // seq, url, width, height (points), scale (pixels a point)
    Resize,    // seq, width, height
    Tap,       // seq, x, y (points in the page's viewport)
    Type,      // seq, text
    Return,    // seq
    Scroll,    // seq, x, y, dx, dy, more: a swipe there, in points (more: the rest of one drag)
    ScrollTo,  // seq, x, y: the page scrolled to that point of its own
    Choose,    // seq, then a Choice (see below)
    Answer,    // seq, ask id, confirmed (0 or 1), text (a prompt's)
    Stop = 20,  // seq: the load on its way ends (failed when nothing of it shows)
    Hold = 21,  // seq, x, y: a long press there (points in the page's viewport): the word there is selected
    // Both ways, outside the sequence: the app's heartbeat (a number), which
    // the page process answers at once with the same from its own main
    // loop, whatever its engine does.
    Beat = 22,
    // Page process to app.
    Shown = 101,  // what the page shows now (see Shown below)
    Ask,          // what the engine asks of the app (see Ask below)
};

inline constexpr std::uint32_t kNoChoice = 0xFFFFFFFF;

// A Shown frame's flags.
inline constexpr std::uint32_t kLoading = 1;  // a page is on its way
inline constexpr std::uint32_t kFocus = 2;    // a field of the page has the focus
inline constexpr std::uint32_t kFailed = 4;   // the last load failed with no page shown
inline constexpr std::uint32_t kCutShort = 8;  // with kFailed: the page shows as far as it came

// The most the app reads of a Shown frame, and of its parts: past any, the
// frame breaks the protocol and the process is ended.
inline constexpr int kMaxPixels = 4096;  // a side of the frame's picture
inline constexpr std::size_t kMaxWords = 8192;
inline constexpr std::size_t kMaxWordBytes = 4096;
inline constexpr std::size_t kMaxGroups = 8192;
inline constexpr std::size_t kMaxAddressBytes = 8192;
inline constexpr std::size_t kMaxTextBytes = 4u << 20;  // the words and addresses together
inline constexpr std::size_t kMaxShownBytes = kMaxTextBytes + std::size_t(kMaxPixels) * kMaxPixels * 4 + 4096;
inline constexpr std::size_t kMaxRequestBytes = 1u << 20;
// A list's options (the first of a select's), those chosen past them it
// shows too, its rows (those options, their groups' labels, rows marked
// gone), all its parts together, and the rows one frame carries.
inline constexpr std::size_t kMaxListOptions = 16384;
inline constexpr std::size_t kMaxChosenPast = 64;
inline constexpr std::size_t kMaxListRows = 2 * kMaxListOptions + 2 * kMaxChosenPast;
inline constexpr std::size_t kMaxOptions = 1024;
inline constexpr std::size_t kMaxOptionBytes = 512;  // so that a part fits a frame
inline constexpr std::size_t kMaxChooseBytes = (kMaxListOptions + kMaxChosenPast) * (8 + kMaxOptionBytes) + 64;
std::size_t maxFrameBytes(Kind kind);

// At most `bytes` of the text, not ending inside a character.
std::string_view cut(std::string_view text, std::size_t bytes);

// An http or https address within kMaxAddressBytes.
bool isWebAddress(std::string_view url);

// A word the page shows, where it shows in the viewport (points), and the
// run of text it belongs to.
struct Word {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
    std::uint32_t group = 0;
};
struct Group {
    enum class Role : std::uint32_t { Text = 0, Link = 1, Heading = 2 };
    Role role = Role::Text;
    std::uint32_t level = 0;
    std::string url;  // a link's address, "" otherwise
};

// What the page shows now: its place (the viewport's scroll position and
// the page's size, in points), its words, and its picture (pixels, premultiplied
// ARGB rows, kept from the last frame when `samePixels`).
struct Shown {
    std::uint64_t seq = 0;
    std::uint32_t flags = 0;
    std::uint32_t refused = 0;  // replies refused so far (a download, no page)
    // Grows whenever a load receives anything (a part of its page, or of
    // what the page takes in); the same while nothing comes.
    std::uint64_t received = 0;
    std::string url;
    double scrollX = 0, scrollY = 0, pageWidth = 0, pageHeight = 0;
    std::vector<Word> words;
    std::vector<Group> groups;
    bool samePixels = false;
    std::uint32_t pixelsWide = 0, pixelsHigh = 0;
    std::string pixels;

    void write(std::string& out) const;
    // False when the bytes break any bound or are not a whole Shown frame.
    static bool read(std::string_view bytes, Shown& shown);
};

// What the engine asks the app to show: a select's options (the app's
// picker answers with Choose; a list longer than kMaxOptions comes in
// parts, one frame after another, each naming where its options start, and
// a list asked again under the same id while it shows is the page's list
// as it is now), a page's alert, confirm or prompt (the
// app's alert answers with Answer), or a date field's calendar (the app's
// date picker answers with Answer, its text the date as "YYYY-MM-DD", as is
// `defaultText`, the date the engine shows; "YYYY-MM-DDTHH:MM", "HH:MM",
// "YYYY-MM" or "YYYY-Www" for a date-and-time, time, month or week field,
// which the page process asks for on a tap). The page waits
// for the answer. Closed says that
// the question `id` is no longer asked (its page went on): the app takes
// its picker or dialog away and answers nothing.
struct Ask {
    enum class Type : std::uint32_t { Options = 0, Alert = 1, Confirm = 2, Prompt = 3, Date = 4, Closed = 5 };
    struct Option {
        std::string label;
        bool enabled = true, selected = false, groupLabel = false;
        // A row whose option went (with no successor) as the person chose
        // it: shown, never chosen. One chosen past the list's bound.
        bool gone = false, past = false;
        // Names the page's option the row was drawn from, for as long as
        // the page holds it (0: none, a group's label).
        std::uint32_t key = 0;
    };
    std::uint32_t id = 0;
    Type type = Type::Options;
    std::string message;      // a dialog's text
    std::string defaultText;  // a prompt's
    std::vector<Option> options;
    // These options are [from, from + options.size()) of a list of `total`.
    std::uint32_t from = 0, total = 0;
    bool multiple = false;  // a select that holds any number of choices
    // The select's options in all: more than the list holds past kMaxListOptions.
    std::uint32_t count = 0;
    // A date field's: its type ("date", "datetime-local"), its value, its
    // min, max and step attributes as the page set them ("" when none), and
    // its value attribute (the step's base when it has no min).
    std::string field, value, min, max, step, base;
    // A dialog's: the origin of the frame that asked, when it is not the
    // page's own ("" for the page's; "null" when it is not known).
    std::string origin;

    // One frame: the options from `from` on, at most kMaxOptions of them.
    void write(std::string& out) const;
    // The frames of the whole question, its list (up to kMaxListRows) in parts.
    std::vector<std::string> frames() const;
    static bool read(std::string_view bytes, Ask& ask);
};
inline constexpr std::size_t kMaxDialogBytes = 16 * 1024;

// Puts a list's parts back together as they are read.
class AskParts {
public:
    // False when the part is out of its place (another question's before
    // the last ended, or not where the last part stopped).
    bool add(Ask part);
    // The question the last part completed, if it did.
    std::optional<Ask> take();

private:
    std::optional<Ask> open_, whole_;
};

// The app's answer to a list: the rows chosen, each by its option's key and
// its label as the list showed it (an option the page has since taken away
// or relabelled is chosen no more), or `cancelled`.
struct Choice {
    std::uint32_t id = 0;
    bool cancelled = false;
    std::vector<std::pair<std::uint32_t, std::string>> rows;
    void write(Writer& out) const;
    bool read(Reader& in);
};

// A calendar date as a date field holds it.
struct Day {
    int year = 0, month = 0, day = 0;  // month 1...12
    std::string text() const;          // "YYYY-MM-DD"
    // Only "YYYY-MM-DD" naming a real day of years 1...9999.
    static bool read(std::string_view text, Day& day);
};

// A date field's time of day, "HH:MM" (seconds, if any, dropped).
struct TimeOfDay {
    int hour = 0, minute = 0;
    std::string text() const;
    // "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" naming a real time.
    static bool read(std::string_view text, TimeOfDay& time);
};
// A date-and-time field's value "YYYY-MM-DDTHH:MM[:SS[.fff]]" (a space for
// the T too), read into its parts.
bool readDateTime(std::string_view text, Day& day, TimeOfDay& time);
inline constexpr std::size_t kMaxFieldBytes = 64;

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
    std::string str(std::size_t maxBytes = kMaxRequestBytes);
    std::string_view view(std::size_t maxBytes = kMaxRequestBytes);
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

}  // namespace web::wire
