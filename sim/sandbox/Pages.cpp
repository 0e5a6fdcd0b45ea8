// The web pages the app shows in its web views: the FAQ, the terms and a
// trainer's dashboard, with one style sheet. Plain HTML that any browser
// reads; no scripts. Every value from the state is escaped: clients write
// the comments and names shown here.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Context.h"
#include "foundation/Text.h"

namespace sandbox {

// The key in a dashboard link is a digest of the session token, never the token itself. trainerOf
// matches tokens whose dashboard column equals the digest of this key, so that column must hold
// digest(dashboardKey(token)).
std::string dashboardKey(const std::string& token) { return digest("dashboard:" + token); }

std::string dashboardURL(Context& c, std::int64_t account, const std::string& token) {
    // The account id comes first and the key is the only parameter, for example origin +
    // "/dashboard/42?key=K". The /dashboard/(\d+) route takes 42 as matches[1].
    return c.origin + "/dashboard/" + std::to_string(account) + "?key=" + dashboardKey(token);
}

namespace {

// These caps bound the rows each dashboard list reads. sendDashboard adds a note when a list comes
// back exactly this long, since more sessions may lie past it.
constexpr int kUpcomingShown = 200;
constexpr int kHistoryShown = 100;
// A session counts as upcoming until an hour after its start.
constexpr std::time_t kSessionSeconds = 3600;

// This sheet is served at /style.css. The Content-Security-Policy set by sendHTML allows only
// same-origin style sheets, so page builders style through these classes and not inline.
const char* const kStyle = R"CSS(body { margin: 0; padding: 16px 16px 32px 16px; font-family: "Source Sans Pro", Helvetica, Arial, sans-serif;
  font-size: 16px; line-height: 1.4; color: #4a4a4a; background: #ffffff; }
h1 { font-size: 26px; font-weight: normal; color: #333333; margin: 0 0 6px 0; }
h2 { font-size: 19px; font-weight: bold; color: #333333; margin: 22px 0 6px 0; }
p { margin: 0 0 10px 0; }
a { color: #2f9e6c; }
ul { margin: 0 0 10px 0; padding-left: 20px; }
li { margin-bottom: 4px; }
.summary { color: #888888; margin-bottom: 12px; }
.tabs { border-bottom: 1px solid #dddddd; padding-bottom: 8px; margin-bottom: 8px; }
.tabs a { font-weight: bold; text-decoration: none; margin-right: 20px; }
.tabs a.current { color: #333333; border-bottom: 2px solid #55cc96; }
ul.sessions { list-style: none; padding: 0; margin: 0; }
ul.sessions li { border-bottom: 1px solid #eeeeee; padding: 10px 0; margin: 0; }
.when { font-weight: bold; color: #333333; }
.soon { color: #2f9e6c; font-weight: normal; }
.detail { color: #666666; margin: 0; }
.comment { font-style: italic; color: #4a4a4a; margin: 4px 0 0 0; }
.stars { color: #d4880f; font-weight: bold; }
.empty { color: #888888; }
.note { color: #888888; font-size: 14px; border-top: 1px solid #eeeeee; padding-top: 8px; margin-top: 24px; }
.contents { background: #f4faf7; padding: 10px 10px 4px 30px; }
)CSS";

// The five characters that matter in HTML text and in double-quoted attribute values are replaced,
// so the result can go in element text and in href values. Every other byte is copied unchanged,
// so multi-byte UTF-8 passes through whole.
std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

// Runs without a space longer than this many characters may break anywhere
// (shorter ones fit the smallest phone's column: some 240 of its 288 pixels).
constexpr std::size_t kLongestUnbroken = 32;
// ... every this many characters: narrow enough for the smallest phone.
constexpr std::size_t kBrokenPiece = 10;

// Only these four ASCII blanks end a run, compared as whole graphemes. A no-break space or other
// Unicode space counts as part of the run.
bool isSpace(const std::string& character) {
    return character == " " || character == "\t" || character == "\n" || character == "\r";
}

// A client's text, escaped, with its long unbroken runs given a place to
// break (<wbr>) every few characters: such a run would otherwise run past the
// page's right edge, and style sheets' word-break rules are not honoured by
// every web view. Characters are whole graphemes: an emoji with its modifiers
// or a letter with its accents never breaks apart.
std::string wrapping(const std::string& text) {
    const std::vector<std::string> characters = foundation::graphemes(text);

    std::string out;
    // The reservation leaves some headroom for the added <wbr> tags, each five bytes.
    out.reserve(text.size() + text.size() / 8);
    std::size_t runStart = 0;
    // The loop runs one step past the last grapheme so that the final run is flushed. At i ==
    // size, the step acts as a blank that adds nothing itself.
    for (std::size_t i = 0; i <= characters.size(); ++i) {
        if (i < characters.size() && !isSpace(characters[i])) continue;
        // Runs are counted in graphemes, not bytes. A run of 35 (offsets 0 to 34) is over 32, so
        // it gets <wbr> before offsets 10, 20 and 30, giving pieces of 10, 10, 10 and 5. A run of
        // exactly 32 stays whole.
        const bool breaks = i - runStart > kLongestUnbroken;
        for (std::size_t k = runStart; k < i; ++k) {
            // The k > runStart test keeps a break from ever leading a run.
            if (breaks && k > runStart && (k - runStart) % kBrokenPiece == 0) out += "<wbr>";
            out += escape(characters[k]);
        }
        // The blank that ended the run is copied as well. Nothing is added at i == size.
        if (i < characters.size()) out += escape(characters[i]);
        runStart = i + 1;
    }
    return out;
}

// A stored comment of nothing but blanks and line breaks says nothing.
bool saysNothing(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// A client's comment set apart from the text around it, as a browser isolates
// it: its own direction inside, so the English paragraph's quotes stay at its
// two ends even when the comment starts or ends in right-to-left words.
std::string isolated(const std::string& comment) { return "<bdi>" + wrapping(comment) + "</bdi>"; }

// The curly quotes sit outside the <bdi>, in a paragraph fixed to left-to-right, so each quote
// stays at its end whatever direction the comment takes.
std::string quotedComment(const std::string& comment) {
    return "<p class=\"comment\" dir=\"ltr\">&ldquo;" + isolated(comment) + "&rdquo;</p>\n";
}

// Every page passes through here. The title is escaped, but the body is inserted as given, so each
// caller must escape or wrap any value from the state itself. Refusals pass 403 or 404 in place of
// the default 200.
void sendHTML(httplib::Response& res, const std::string& title, const std::string& body, int status = 200) {
    res.status = status;
    // Nothing but our own style sheet may load, and no address leaves with a
    // link: dashboard addresses carry their key.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
                        escape(title) + "</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n<body>\n" + body +
                        "\n</body></html>\n",
                    "text/html; charset=utf-8");
}

// Texts for people -------------------------------------------------------------

// "6:30 PM"
std::string clockText(std::time_t t) {
    std::string text = localText(t, "%I:%M %p");
    return text[0] == '0' ? text.substr(1) : text;
}

// "Today, Dec 13", "Tuesday, Dec 15", "Monday, Jan 4, 2027"
std::string dayText(Context& c, std::time_t t) {
    const std::time_t now = c.now();
    const std::string date = dateText(t);
    // %e pads a one-digit day with a space ("Dec  4"). Removing one of the two spaces gives "Dec
    // 4".
    std::string day = localText(t, "%b %e");
    if (day.find("  ") != std::string::npos) day.erase(day.find("  "), 1);
    // The year is added only when it differs from the current one, giving "Jan 4, 2027" from any
    // other year.
    if (localText(t, "%Y") != localText(now, "%Y")) day += ", " + localText(t, "%Y");
    // Calendar dates are compared as dateText strings, checking today, tomorrow and yesterday in
    // turn. Any other day is named by its weekday.
    if (date == dateText(now)) return "Today, " + day;
    if (date == dateText(addDays(now, 1))) return "Tomorrow, " + day;
    if (date == dateText(addDays(now, -1))) return "Yesterday, " + day;
    return localText(t, "%A") + ", " + day;
}

// How soon a session starts, for the next day's sessions: "in 2 hours".
std::string soonText(Context& c, std::time_t start) {
    // For example, ahead = 5400 s gives 90 minutes, which is not under 60, so hours = lround(1.5)
    // = 2 and the text is "in 2 hours". With 3570 s, minutes = lround(59.5) = 60, so hours =
    // lround(0.99) = 1 and the text is "in an hour". With 89 s, minutes is 1 and the text is "in a
    // minute".
    const std::time_t ahead = start - c.now();
    // A session that has started still counts as upcoming for an hour, and it reads "now"
    // throughout.
    if (ahead <= 0) return "now";
    // From 24 hours ahead the text is empty, and whenText then adds no "soon" span.
    if (ahead >= 24 * 3600) return "";
    const long minutes = std::lround(static_cast<double>(ahead) / 60);
    if (minutes < 60) return minutes <= 1 ? "in a minute" : "in " + std::to_string(minutes) + " minutes";
    const long hours = std::lround(static_cast<double>(ahead) / 3600);
    return hours == 1 ? "in an hour" : "in " + std::to_string(hours) + " hours";
}

// Two stored sizes get readable labels. Any other value is shown as stored, and callers escape it.
std::string sizeText(const std::string& size) {
    if (size == "small-group") return "Small group";
    if (size == "1-On-1") return "One-on-one";
    return size;
}

// "Casey M."
std::string clientName(const std::string& first, const std::string& last) {
    // Only the first grapheme of the last name is kept, so an accented or emoji initial is never
    // cut mid-character. An empty last name leaves the first name alone.
    return last.empty() ? first : first + " " + foundation::firstGrapheme(last) + ".";
}

// Only exactly 1 takes the singular, so 0 reads "0 sessions" and 3 reads "3 stars".
std::string count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whole amounts lose their cents (40 gives "$40", 39.5 gives "$39.50"). A missing or non-numeric
// price gives an empty string.
std::string money(const JSON& value) {
    if (!value.is_number()) return "";
    char buffer[32];
    const double amount = value.get<double>();
    if (amount == std::floor(amount)) std::snprintf(buffer, sizeof buffer, "$%.0f", amount);
    else std::snprintf(buffer, sizeof buffer, "$%.2f", amount);
    return buffer;
}

// The dashboard ----------------------------------------------------------------

struct TrainerPage {
    std::int64_t account = 0;
    std::string firstname, trainerId, key;
    std::string link(const std::string& path = "") const {
        // link("/history") gives "/dashboard/42/history?key=K". Every page's links carry the same
        // key, so moving between pages keeps the dashboard open.
        return "/dashboard/" + std::to_string(account) + path + "?key=" + key;
    }
};

// The trainer whose page the address names, when its key is a live one of
// theirs. The page is the session's: it ends when the session has been idle
// too long, and opening it is a use of the session, as a request is.
std::optional<TrainerPage> trainerOf(Context& c, const httplib::Request& req) {
    // The route's \d+ lets only digits reach stoll, and the 12-digit cap keeps the value within
    // int64. The key's length is bounded before it is digested.
    const std::string idText = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    const std::string key = req.get_param_value("key");
    if (idText.empty() || idText.size() > 12 || key.empty() || key.size() > 128) return std::nullopt;
    // The token must belong to this very account, and only accounts whose type is not 'User' have
    // a dashboard. The key is compared by its digest, so the key itself is never stored.
    auto rows = c.db.query(
        "SELECT a.id, a.firstname, a.trainer_id, t.digest, t.last_used FROM tokens t "
        "JOIN accounts a ON a.id = t.account_id WHERE t.dashboard = ? AND a.id = ? AND a.type <> 'User' LIMIT 1",
        {digest(key), std::stoll(idText)});
    if (rows.empty()) return std::nullopt;
    const std::time_t now = c.now();
    // Column 3 is the token's own digest, which names the row to delete or touch.
    const std::string session = rows[0].text(3);
    const std::time_t lastUsed = rows[0].integer(4);
    // A last use at or before the idle limit ends the whole session. The token row is deleted, so
    // the app's log-in ends along with the page.
    if (lastUsed <= now - kSessionIdleSeconds) {
        c.db.run("DELETE FROM tokens WHERE digest = ?", {session});
        return std::nullopt;
    }
    // Written at most once a minute, as for requests.
    if (lastUsed < now - 60)
        c.db.run("UPDATE tokens SET last_used = ? WHERE digest = ?", {std::int64_t(now), session});
    return TrainerPage{rows[0].integer(0), rows[0].text(1), rows[0].text(2), key};
}

void refuseDashboard(httplib::Response& res) {
    // The refusal is never cached, so a later valid link is not met with a stored 403.
    res.set_header("Cache-Control", "no-store");
    sendHTML(res, "Trainer Dashboard",
             "<h1>Please log in again.</h1>\n<p>This dashboard link has ended. Open the Trevalyne app and log in to "
             "see your sessions.</p>",
             403);
}

// at holds the start as a time_t, or 0 when date and start do not parse.
struct Session {
    std::string id, date, start, type, size, location, comments, ratingComments, client;
    std::int64_t rating = 0;
    std::time_t at = 0;
};

// Only workouts with status 0 or 1 are listed, counted or opened. The trailing space lets callers
// append their own AND clause.
const char* const kSessionSelect =
    "SELECT w.id, w.date, w.start, w.class_type, w.size, w.location, w.comments, w.rating, w.rating_comments, "
    "a.firstname, a.lastname FROM workouts w JOIN accounts a ON a.id = w.account_id "
    "WHERE w.trainer_id = ? AND w.status IN (0, 1) ";

// The field order follows the SELECT: rating is column 7, its comments column 8, and the client's
// names columns 9 and 10.
Session sessionOf(const DbRow& r) {
    Session s{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6), r.text(8),
              clientName(r.text(9), r.text(10)), r.integer(7), 0};
    s.at = parseDateTime(s.date, s.start).value_or(0);
    return s;
}

std::vector<Session> sessions(Context& c, const TrainerPage& t, bool upcoming) {
    // The cut is an hour before now, so a session starting at 14:00 stays upcoming until 15:00.
    // Upcoming takes starts strictly after the cut and history takes those at or before it, so
    // each session falls on exactly one list. Dates and times compare as text, so stored values
    // must use the same form as dateText and timeText.
    const std::time_t cut = c.now() - kSessionSeconds;
    const std::string sql =
        std::string(kSessionSelect) +
        (upcoming ? "AND (w.date > ? OR (w.date = ? AND w.start > ?)) ORDER BY w.date, w.start, w.id LIMIT " +
                        std::to_string(kUpcomingShown)
                  : "AND (w.date < ? OR (w.date = ? AND w.start <= ?)) ORDER BY w.date DESC, w.start DESC, w.id DESC "
                    "LIMIT " + std::to_string(kHistoryShown));
    std::vector<Session> out;
    for (const auto& row : c.db.query(sql, {t.trainerId, dateText(cut), dateText(cut), timeText(cut)}))
        out.push_back(sessionOf(row));
    return out;
}

// A rating of 0 or less means the session has no rating yet.
std::string starsText(std::int64_t rating) {
    return rating > 0 ? "<span class=\"stars\">" + count(rating, "star", "stars") + " of 5</span>"
                      : "<span class=\"empty\">Not rated yet</span>";
}

std::string whenText(Context& c, const Session& s, bool withSoon) {
    std::string text = dayText(c, s.at) + ", " + clockText(s.at);
    const std::string soon = withSoon ? soonText(c, s.at) : "";
    // The day and clock texts are escaped here. The "soon" span appears only on upcoming lists and
    // pages.
    return escape(text) + (soon.empty() ? "" : " <span class=\"soon\">(" + escape(soon) + ")</span>");
}

std::string detailText(const Session& s) {
    // Type and size are escaped. The client's name and location, which clients write, also go
    // through wrapping so that long runs break.
    return "<p class=\"detail\">" + escape(s.type) + " &middot; " + escape(sizeText(s.size)) + " &middot; " +
           wrapping(s.client) + "</p>\n<p class=\"detail\">" + wrapping(s.location) + "</p>";
}

std::string header(Context& c, const TrainerPage& t, bool upcomingPage) {
    // Booked sessions this week (Monday to Sunday) and this calendar month.
    const std::time_t now = c.now();
    std::tm today{};
    localtime_r(&now, &today);
    // tm_wday counts from Sunday (0), so Sunday steps back (0+6)%7 = 6 days and Wednesday steps
    // back 2, always landing on this week's Monday. BETWEEN then takes Monday to Sunday inclusive
    // as date text.
    const std::time_t monday = addDays(now, -((today.tm_wday + 6) % 7));
    auto week = c.db.query(
        "SELECT COUNT(*) FROM workouts WHERE trainer_id = ? AND status IN (0, 1) AND date BETWEEN ? AND ?",
        {t.trainerId, dateText(monday), dateText(addDays(monday, 6))});
    // The month matches the first seven characters of stored dates against those of today's
    // dateText.
    auto month = c.db.query(
        "SELECT COUNT(*) FROM workouts WHERE trainer_id = ? AND status IN (0, 1) AND substr(date, 1, 7) = ?",
        {t.trainerId, dateText(now).substr(0, 7)});
    const std::int64_t inWeek = week.empty() ? 0 : week[0].integer(0);
    const std::int64_t inMonth = month.empty() ? 0 : month[0].integer(0);
    // The href is escaped because it carries the key. Only the current tab gets the underlined
    // style.
    auto tab = [&](const std::string& path, const char* name, bool current) {
        return "<a href=\"" + escape(t.link(path)) + "\"" + (current ? " class=\"current\"" : "") + ">" + name + "</a>";
    };
    // The week count takes its noun ("1 session") and the month count follows bare, as in "this
    // week, 3 this month".
    return "<h1>Hello, " + wrapping(t.firstname) + "</h1>\n<p class=\"summary\">" +
           count(inWeek, "session", "sessions") + " this week, " + std::to_string(inMonth) + " this month.</p>\n" +
           "<p class=\"tabs\">" + tab("", "Upcoming", upcomingPage) + " " + tab("/history", "History", !upcomingPage) +
           "</p>\n";
}

void sendDashboard(Context& c, const httplib::Request& req, httplib::Response& res, bool upcoming) {
    // The lock is held for the whole page, across trainerOf's delete or update and every query, so
    // one request sees one state. It is a recursive mutex, so the same thread may lock it again
    // inside.
    std::lock_guard<std::recursive_mutex> lock(c.db.mutex());
    auto trainer = trainerOf(c, req);
    if (!trainer) return refuseDashboard(res);
    const auto list = sessions(c, *trainer, upcoming);
    std::string body = header(c, *trainer, upcoming);
    body += upcoming ? "<h2>Upcoming sessions</h2>\n" : "<h2>Past sessions</h2>\n";
    // The list is opened only when rows exist, and it is closed at the end under the same test.
    if (list.empty())
        body += upcoming ? "<p class=\"empty\">No sessions booked yet.</p>\n" : "<p class=\"empty\">No past sessions yet.</p>\n";
    else
        body += "<ul class=\"sessions\">\n";
    for (const Session& s : list) {
        // Each entry links to that session's own page, with the key carried along.
        body += "<li><p class=\"when\"><a href=\"" + escape(trainer->link("/sessions/" + s.id)) + "\">" +
                whenText(c, s, upcoming) + "</a></p>\n" + detailText(s) + "\n";
        if (upcoming) {
            // Upcoming entries show the client's booking comments. Past ones show the rating and
            // its comments. Blank comments are left out.
            if (!saysNothing(s.comments)) body += quotedComment(s.comments);
        } else {
            body += "<p class=\"detail\">" + starsText(s.rating) + "</p>\n";
            if (!saysNothing(s.ratingComments)) body += quotedComment(s.ratingComments);
        }
        body += "</li>\n";
    }
    if (!list.empty()) body += "</ul>\n";
    const std::size_t shown = static_cast<std::size_t>(upcoming ? kUpcomingShown : kHistoryShown);
    // The query never returns more than the cap, so a full list (for example 200 upcoming) may
    // hide more sessions, and the note says that only some are shown.
    if (list.size() == shown)
        body += "<p class=\"note\">" + std::string(upcoming ? "The next " : "The latest ") + std::to_string(shown) +
                " sessions.</p>\n";
    // Pages carry client data and the key in their links, so none is stored by a cache.
    res.set_header("Cache-Control", "no-store");
    sendHTML(res, upcoming ? "Upcoming sessions" : "Past sessions", body);
}

void sendSession(Context& c, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::recursive_mutex> lock(c.db.mutex());
    auto trainer = trainerOf(c, req);
    if (!trainer) return refuseDashboard(res);
    res.set_header("Cache-Control", "no-store");
    // The session id is bounded like the account id. The query is limited to this trainer and to
    // statuses 0 and 1, so any other session id gives the 404 page.
    const std::string idText = req.matches.size() > 2 ? std::string(req.matches[2]) : "";
    std::vector<DbRow> rows;
    if (!idText.empty() && idText.size() <= 12)
        rows = c.db.query(std::string(kSessionSelect) + "AND w.id = ?", {trainer->trainerId, std::stoll(idText)});
    if (rows.empty())
        return sendHTML(res, "No such session",
                        header(c, *trainer, true) + "<h2>No such session</h2>\n<p class=\"empty\">It may have been "
                                                    "cancelled.</p>\n",
                        404);
    const Session s = sessionOf(rows[0]);
    // This is the same threshold as sessions(), so a session is past once its start is an hour
    // old. The threshold decides which tab is marked current.
    const bool past = s.at <= c.now() - kSessionSeconds;
    std::string body = header(c, *trainer, !past);
    body += "<h2>" + escape(s.type) + " with " + wrapping(s.client) + "</h2>\n";
    body += "<p class=\"when\">" + whenText(c, s, !past) + "</p>\n";
    body += "<p>Class size: " + escape(sizeText(s.size)) + "</p>\n";
    body += "<p>Place: " + wrapping(s.location) + "</p>\n";
    body += "<p>Client: " + wrapping(s.client) + "</p>\n";
    // The label stays left-to-right, and an isolated comment cannot reorder it, even one written
    // right-to-left.
    body += "<p dir=\"ltr\">Client&rsquo;s comments: " +
            (saysNothing(s.comments) ? std::string("<span class=\"empty\">none</span>") : isolated(s.comments)) +
            "</p>\n";
    if (past) {
        body += "<p>Rating: " + starsText(s.rating) + "</p>\n";
        if (!saysNothing(s.ratingComments)) body += quotedComment(s.ratingComments);
    }
    // The title is built raw here, and sendHTML escapes it.
    sendHTML(res, s.type + " with " + s.client, body);
}

// The FAQ and the terms ---------------------------------------------------------

struct Section {
    // Headings and html are inserted as given, so only the fixed texts below go into them. The id
    // serves as both the anchor and the contents link.
    const char* id;
    std::string heading;
    std::string html;
};

// A contents list comes first, then each section under a heading with its id. The ids must be
// unique within a page.
std::string sectionsPage(const std::vector<Section>& sections) {
    std::string body = "<ul class=\"contents\">\n";
    for (const Section& s : sections)
        body += "<li><a href=\"#" + std::string(s.id) + "\">" + s.heading + "</a></li>\n";
    body += "</ul>\n";
    for (const Section& s : sections)
        body += "<h2 id=\"" + std::string(s.id) + "\">" + s.heading + "</h2>\n" + s.html + "\n";
    return body;
}

const char* const kSandboxNote =
    "<p class=\"note\">This is the sandbox: no card is charged and no trainer comes.</p>";

std::string faqBody(Context& c) {
    const JSON& prices = c.seed.raw.at("prices");
    // A missing plan or per-session price falls back to an empty object or null, and money then
    // gives an empty amount.
    const JSON& plan = prices.value("subscriptionPrice", JSON::object());
    const JSON& each = prices.value("persession", JSON::object());
    const std::string single = money(each.value("1", JSON()));
    const std::string four = money(plan.value("4", JSON()));
    const std::string eight = money(plan.value("8", JSON()));
    // An advanceHour of zero or less, or none at all, leaves the phrase out. A value of 3 gives "
    // at least 3 hours ahead".
    const int advance = c.seed.raw.value("advanceHour", 0);
    const std::string ahead =
        advance > 0 ? " at least " + count(advance, "hour", "hours") + " ahead" : std::string();
    std::vector<Section> sections = {
        {"booking", "How do I book a trainer?",
         "<p>On the home screen choose where you want to work out (an address, your place on the map or one of our "
         "partner gyms), the date and time" + ahead + ", up to five class types and whether you train one-on-one or "
         "in a small group. Tap <b>Apply</b> and pick a trainer from the list, or let us choose for you. Check the "
         "booking, add comments for your trainer and tap <b>Confirm Booking</b>.</p>"
         "<p>Your sessions are under <b>My Workouts</b> in the side menu.</p>"},
        {"cancelling", "Can I cancel a session?",
         "<p>Yes, from <b>My Workouts</b>. A session cancelled more than 12 hours before it starts costs nothing, and "
         "a passport session is given back. A session cancelled <b>within 12 hours</b> of its start is charged in "
         "full: the app warns you before it cancels. See the <a href=\"/terms#cancelling\">cancellation terms</a>.</p>"
         "<p>To train with the same trainer again, tap <b>Rebook</b> and pick one of their free times.</p>"},
        {"passports", "What is a passport?",
         "<p>A monthly plan: 4 sessions a month for " + four + " or 8 sessions a month for " + eight +
             ", with any trainer, any time. Sessions on a passport cost less than the " + single +
             " of a single session paid by card. The plan renews every month; sessions left at the end of a month do "
             "not carry over. You can cancel a passport at any time.</p>"
             "<p>Buy one under <b>My Account</b>, or when the app asks how you want to pay.</p>"},
        {"promo-codes", "How do promo codes work?",
         "<p>Tap <b>+ Promo Code?</b> on the booking screen, or when you buy a passport, and type the code. The "
         "discount shows on the button. A code applies to one booking paid by card or to one passport purchase; it "
         "cannot be exchanged for cash.</p>"},
        {"cards", "Which cards can I use, and is my card safe?",
         "<p>Visa, MasterCard, American Express, Discover, JCB and Diners Club. Your card number goes straight to our "
         "payment service, which gives the app a one-time token; Trevalyne keeps only the card&rsquo;s brand and "
         "last four digits. A card is charged when a session is booked (unless a passport pays for it) and when a "
         "passport is bought or renewed.</p>"
         "<p>You can change your card under <b>My Account</b>.</p>"},
        {"account", "How do I change my e-mail, phone number or password?",
         "<p>Under <b>My Account</b>. If you forgot your password, tap <b>Forgot password?</b> on the log-in screen: "
         "we text you a code to let you in.</p>"},
    };
    // The FAQ links to /terms#cancelling, so the terms' "cancelling" id must stay as it is.
    return "<h1>Frequently asked questions</h1>\n" + sectionsPage(sections) +
           "<p>Anything else? Read our <a href=\"/terms\">terms and conditions</a>.</p>\n" + kSandboxNote;
}

std::string termsBody() {
    std::vector<Section> sections = {
        {"service", "1. The service",
         "<p>Trevalyne puts you in touch with independent personal trainers and takes your payment for their "
         "sessions. Your trainer, not Trevalyne, is responsible for the training itself.</p>"},
        {"booking", "2. Booking",
         "<p>A booking is confirmed when the app shows <b>Enjoy your Workout!</b>. The trainer meets you at the "
         "place and time of the booking. Tell your trainer about injuries or health conditions in the booking&rsquo;s "
         "comments.</p>"},
        {"cancelling", "3. Cancelling",
         "<p>You may cancel a session at any time before it starts. Sessions cancelled more than 12 hours before "
         "their start are not charged. Sessions cancelled within 12 hours of their start, and sessions you miss, "
         "are charged in full.</p>"},
        {"passports", "4. Passports",
         "<p>A passport is a monthly plan of 4 or 8 sessions, paid in advance each month by the card on file until "
         "you cancel it. Unused sessions expire at the end of the month.</p>"},
        {"payment", "5. Payment and cards",
         "<p>Prices are shown before you confirm. Card details are handled by our payment service; Trevalyne stores "
         "only the card&rsquo;s brand and last four digits. A booking or purchase whose card is declined does not go through.</p>"},
        {"promo-codes", "6. Promo codes",
         "<p>One promo code per booking or passport purchase. Codes have no cash value and may end at any time.</p>"},
        {"account", "7. Your account",
         "<p>Keep your password to yourself and log out on shared phones. We may close accounts that misuse the "
         "service.</p>"},
    };
    // Both pages end with the same sandbox note.
    return "<h1>Terms and conditions</h1>\n" + sectionsPage(sections) +
           "<p>Questions? See the <a href=\"/faq\">frequently asked questions</a>.</p>\n" + kSandboxNote;
}

}  // namespace

// Handlers keep a pointer to the context, so the context must outlive the server. Each dashboard
// pattern must match the whole path, so /dashboard/42/history reaches only the history route. The
// key comes from the query, outside the path.
void addPages(httplib::Server& server, Context& context) {
    Context* c = &context;
    server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        // The style sheet is fixed text, sent with nosniff so it is read only as CSS.
        res.set_content(kStyle, "text/css; charset=utf-8");
    });
    // The FAQ is built on each request from the seed's prices. The terms are fixed text.
    server.Get("/faq", [c](const httplib::Request&, httplib::Response& res) {
        sendHTML(res, "Frequently asked questions", faqBody(*c));
    });
    server.Get("/terms", [](const httplib::Request&, httplib::Response& res) {
        sendHTML(res, "Terms and conditions", termsBody());
    });
    server.Get(R"(/dashboard/(\d+))",
               [c](const httplib::Request& req, httplib::Response& res) { sendDashboard(*c, req, res, true); });
    server.Get(R"(/dashboard/(\d+)/history)",
               [c](const httplib::Request& req, httplib::Response& res) { sendDashboard(*c, req, res, false); });
    server.Get(R"(/dashboard/(\d+)/sessions/(\d+))",
               [c](const httplib::Request& req, httplib::Response& res) { sendSession(*c, req, res); });
}

}  // namespace sandbox
