// Pages of any shape through the web view's path from a reply's bytes to
// drawn pixels, in the page process: decoding, tidying, layout, drawing,
// links and text (a crash or a runaway there fails the test); whole replies,
// beginnings of replies still arriving and replies that ended early, of
// types the view shows and types it does not. A short
// run by default; WEB_FUZZ_PAGES=100000 runs many more (outside CI) and
// prints the figures, WEB_FUZZ_SEED=N other pages; WEB_FUZZ_KEEP_SLOW=DIR
// keeps slow pages, WEB_FUZZ_KEEP_LAST=FILE the page under way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <cairo.h>

#include "PageTools.h"
#include "Utf16Page.h"
#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "web/Loader.h"
#include "web/PageProcess.h"
#include "web/Wire.h"

namespace {

// Links made long by their page's base: each address some 8 KB.
const char* longAddresses() {
    static const std::string page = [] {
        std::string p = "<html><head><base href=\"http://127.0.0.1:9/" + std::string(8000, 'b') + "/\"></head><body>";
        for (int i = 0; i < 60; ++i) p += "<a href=\"p" + std::to_string(i) + "\">link " + std::to_string(i) + "</a> ";
        p += "<a href=\"#top\">top</a> <a href=\"/short\">short</a></body></html>";
        return p;
    }();
    // The string is a function-local static, so the returned pointer stays valid for the rest of
    // the program.
    return page.c_str();
}

// Forced line breaks in every context, in both directions, and boxes fixed
// to the screen.
const char* const kBreaksAndFixed = R"HTML(<html><body><p>Call 555-0100<br>10 am to 6 pm</p>
<p dir="rtl">שלום<br>עולם<br/>12</p>
<span style="display:inline-block">$60<br>75 min</span><table><tr><td>a<br>b<br><br></td><td dir="rtl">א<br>b</td></tr></table>
<ul><li>one<br>two<li><br></ul><pre>x<br>y</pre><p style="white-space:nowrap">n<br>m</p><a href="x">link<br>next</a>
<div style="position:fixed;top:0;left:0;right:0;height:40px;background:#2a6">Book now<br><a href="/book">book</a></div>
<div style="position:fixed;bottom:0;right:0"><div style="position:fixed;top:50%">inner</div>bottom</div></body></html>)HTML";

// Starting pages for the mutator: each run picks one, sometimes two joined, then mutates it. They
// cover tables, floats, absolute and fixed boxes, odd link schemes, UTF-16 pages, a drawing,
// right-to-left text, emoji and many pictures.
const std::string kSeeds[] = {
    R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Dashboard</title>
<style>body{font-family:sans-serif;margin:0}h1{font-size:20px;background:#2a6;color:#fff;padding:8px}
.session{border:1px solid #ccc;border-radius:6px;margin:6px;padding:6px}.when{font-weight:bold}
table{width:100%;border-collapse:collapse}td,th{border:1px solid #999;padding:2px}
ul li{list-style:square}.r{float:right;width:30%}.abs{position:absolute;top:10px;left:-20px}</style></head>
<body><h1 id="top">Upcoming</h1><p><a href="history">History</a> | <a href="#s2">Second</a></p>
<div class="session"><span class="when">Mon 3 June, 9:00</span> Yoga, 2 people, Central Park<br>Ana K.: <em>bring a mat</em></div>
<div class="session" id="s2"><span class="when">Tue 4 June, 18:30</span> Boxing &amp; HIIT<div class="r">right</div></div>
<table><tr><th>Date</th><th colspan="2">Client</th></tr><tr><td>1</td><td rowspan="2">x</td><td>y</td></tr></table>
<ol><li>one<li>two<ul><li>three</ul></ol><img src="/a.png" width="20" height="10"><div class="abs">abs</div>
<pre>  pre   text
second line</pre><blockquote>quote</blockquote><hr></body></html>)HTML",
    R"HTML(<html><body style="background:url(/bg.png) repeat-x;text-transform:uppercase"><h2>FAQ</h2>
<dl><dt>How do I cancel?</dt><dd>Within 12 hours of the session you cannot.</dd></dl>
<p style="font-size:300%;line-height:0.1;letter-spacing:5px">Big</p><p style="display:inline-block;width:50%">half</p>
<span style="display:table-cell">cell</span><a href="javascript:alert(1)">js</a><a href="mailto:a@b">mail</a>
<a href="data:text/html,hi">data</a><a href="file:///etc/passwd">file</a><a href="//other.test/x">other</a>
<img src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==">
</body></html>)HTML",
    R"HTML(<table><tr><td><table><tr><td><div style="width:100000px;height:-5px;margin:-99999px;padding:1e9px">
nested</div></td></tr></table></td><td style="width:0">x</td></tr><caption>cap</caption><tfoot><tr><td>f</td></tr></tfoot></table>
<div style="position:fixed;bottom:0;z-index:99999">fixed</div><div style="overflow:hidden;height:3px;border:5px dotted red">clip</div>
<p style="white-space:nowrap">a very long line without any break that goes on and on and on and on and on and on</p>)HTML",
    longAddresses(),
    kBreaksAndFixed,
    utf16Page("<html><head><meta charset=\"iso-8859-1\"></head><body><p>Caf\xE9<br>ok</p></body></html>", true),
    utf16Page("<p>Call<br>555-0100</p><div style=\"position:fixed;bottom:0\">bar</div>", false),
    // A page that is a drawing.
    R"SVG(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="200"
viewBox="0 0 30 20"><defs><linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="Navy"/>
</linearGradient><filter id="f"><feGaussianBlur stdDeviation="2"/></filter></defs>
<rect width="30" height="20" fill="url(#g)"/><g id="a" filter="url(#f)"><circle cx="5" cy="5" r="4"/></g>
<use xlink:href="#a" x="10"/><text x="2" y="18" font-size="4">FAQ שלום</text>
<image href="file:///etc/passwd" width="5" height="5"/><image xlink:href="http://127.0.0.1:9/x.png" width="5" height="5"/>
</svg>)SVG",
    // Named colours in any case, right-to-left and emoji text, many pictures.
    R"HTML(<html><head><style>footer{background:NAVY;color:White}.w{color:currentColor;border:2px solid Red}
p{background-color:LightGoldenRodYellow}</style></head><body bgcolor="Yellow" style="color:DarkSlateGrey">
<p dir="rtl">שלום <a href="x">עולם</a> 12 abc</p>
<p>مرحبا بك <b>في</b> Trevalyne</p>
<p dir="auto">❤️ 👍🏽🇫🇷 👨‍👩‍👧 ok</p>
<div dir="rtl" style="text-align:center"><span class="w">א</span><img src="/p0.png" width="40" height="40"> ב</div>
<p><img src="/p1.png" width="40" height="40"><img src="/p2.png" width="40" height="40"><img src="/p3.png" width="40" height="40"><img src="/p4.png" width="40" height="40"><img src="/p5.png" width="40" height="40"><img src="/p6.png" width="40" height="40"><img src="/p7.png" width="40" height="40"><img src="/p8.png"><img src="/p9.png" width="400" height="400"></p>
<footer>white on navy</footer></body></html>)HTML",
};

// Fragments the mutator inserts whole: tags, broken CSS, extreme lengths, partial UTF-8 sequences,
// byte order marks, charset switches, self-referring variables and imports, and fixed positioning.
const char* const kPieces[] = {
    "<div>", "</div>", "<table>", "</table>", "<tr>", "<td>", "</td>", "<li>", "<ul>", "<ol>", "<p>", "</p>", "<span>",
    "<a href=\"x\">", "</a>", "<a href=\"#top\">", "<img src=\"/i.png\">", "<br>", "<hr>", "<pre>", "<b>", "<i>",
    "<style>", "</style>", "{", "}", ";", ":", "width:", "height:", "-2147483648px", "99999999999px", "1e308em",
    "-1px", "0", "%", "display:table-cell", "display:inline-block", "float:left", "position:absolute", "position:relative",
    "font-size:0", "font-size:9999px", "<script>alert(1)</script>", "<iframe src=x>", "&amp;", "&#0;", "&#x10FFFF;",
    "\xff", "\xc3", "\xe2\x80", "\xf0\x9f\x98\x80", "\0", "<!--", "-->", "<![CDATA[", "<svg><text>s</text></svg>",
    "<math><mi>x</mi></math>", "colspan=\"1000\"", "rowspan=\"-1\"", "style=\"", "\"", "'", "<", ">", "/", " ", "\n",
    "<base href=\"javascript:x\">", "<link rel=stylesheet href=x.css>", "@import url(y.css);", "@media (max-width:1px){",
    "background:url(data:image/png;base64,AAAA)", "<xmp>", "<plaintext>", "<template>", "<select><option>",
    "<button>", "<textarea>", "list-style:decimal", "text-transform:capitalize", "white-space:pre",
    "border-radius:50%", "border:99999px solid", "<caption>", "<colgroup><col span=9999>", "<th>", "<h1>", "<dt>",
    "@import url(page);", "@import 'x.css' screen;", "@media screen{@media print{", ":not(", ":not(:not(", "div div ",
    "> + ~", "background:linear-gradient(", "radial-gradient(circle,red", "hsl(120,100%,50%)", "#ff000080", "#f008",
    "var(--x)", "--x:", "--x:var(--x)", "var(--x,var(--y,", "-web-var--x:", "calc(100% - 2em)", "calc((1px*",
    "@media (prefers-color-scheme: dark){", "@media not all and (width>=1px),(hover){", "<q>", "<mark>", "initial", "unset", "oklch(0.6 0.2 30)", "rgb(1 2 3 / 50%)", "/*", "*/", "\\", "!important",
    "<meta charset=utf-7>", "+ADw-b+AD4-", "<base href=\"http://127.0.0.1:9/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/\">",
    "color:WHITE", "background:Navy", "red", "Transparent", "currentcolor", "bgcolor=\"Yellow\"", "<p dir=\"rtl\">",
    "<div dir=auto>", " dir=\"RTL\"", "direction:rtl", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
    "\xE2\x80\x8F", "\xE2\x80\xAE", "\xEF\xB8\x8F", "\xF0\x9F\x8F\xBD", "\xE2\x80\x8D", "\xF0\x9F\x87\xAB",
    "<img src=\"/p3.png\" width=\"40\" height=\"40\">", "<img src=\"/p4.png\" style=\"width:5000px;height:5000px\">",
    "<br/>", "<br clear=all>", "<wbr>", "position:fixed", "position:fixed;top:-99999px", "position:fixed;bottom:0;height:200%",
    "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "<li>", "display:inline-block",
};

// Applies 1 to 8 random edits to `page` and returns the result; the same generator state always
// yields the same edits, so a seed reproduces a run.
std::string mutate(std::mt19937& random, std::string page) {
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int s = 0; s < steps; ++s) {
        // The edit position ranges over 0..size inclusive, so edits can land after the last byte;
        // an empty page always edits at 0.
        const std::size_t at = page.empty() ? 0 : random() % (page.size() + 1);
        // Seven equally likely choices, with inserting a piece taking two of them, so about 2 in 7
        // edits add a fragment.
        switch (random() % 7) {
        case 0:
        case 1: page.insert(at, kPieces[random() % std::size(kPieces)]); break;
        case 2:
            // Overwrites one byte with any value 0 to 255; a position equal to the size has no
            // byte and is skipped.
            if (!page.empty() && at < page.size()) page[at] = static_cast<char>(random() % 256);
            break;
        // Removes up to 63 bytes; erasing at the end or past the remaining length just removes
        // what is there.
        case 3: page.erase(at, random() % 64); break;
        case 4: {
            // A run repeated: deep nesting or long text.
            const std::size_t length = 1 + random() % 32;
            // At the very end `substr` yields an empty run, so this edit then inserts nothing.
            const std::string run = page.substr(at, length);
            // A run of up to 32 bytes repeated up to 200 times adds at most 6400 bytes per edit.
            const int times = 1 + static_cast<int>(random() % 200);
            std::string many;
            for (int i = 0; i < times; ++i) many += run;
            page.insert(at, many);
            break;
        }
        // Cuts the page at the position, mimicking a truncated reply.
        case 5: page.resize(at); break;
        // Inserts one control byte in 0 to 31, NUL included.
        case 6: page.insert(at, std::string(1, static_cast<char>(random() % 32))); break;
        }
        // Caps the page at 2u << 20 = 2,097,152 bytes after every edit, so repeated runs cannot
        // grow it without bound.
        if (page.size() > (2u << 20)) page.resize(2u << 20);
    }
    return page;
}

// Content types given to the page process: HTML with good, odd and unknown charsets, an empty
// type, and types that are not pages at all, so both showable and not-showable paths run.
const char* const kTypes[] = {"text/html", "text/html; charset=utf-8", "text/html; charset=ISO-8859-1",
                              "text/html; charset=shift_jis", "text/html; charset=utf-16", "text/html; charset=bogus",
                              "text/plain", "", "image/png", "application/json", "image/svg+xml",
                              "application/octet-stream", "text/css", "application/pdf"};

// Totals gathered across one test's pages and printed at its end.
struct Figures {
    int pages = 0;
    long peakKB = 0;  // the page process's highest resident size
    // Milliseconds from sending the load to having the final layout, and from asking for the first
    // tile to having the last one.
    double slowestLayout = 0, slowestDraw = 0;
    // Size of the body that set slowestLayout.
    std::size_t slowestLayoutBytes = 0;
    int stopped = 0;  // pages that ran into the process's CPU limit
};

using Clock = std::chrono::steady_clock;

// The web view's page process, driven as the loader drives it: a reply in,
// its style sheets, a layout with its first tiles, a tile further down.
class Client {
public:
    // The main run loop adopts the test thread so that the `runUntil` calls below can process the
    // page process's messages on it.
    Client() {
        foundation::RunLoop::main().adoptCurrentThread();
        start();
    }
    // Starts a page process and routes its messages into `replies` and its end into
    // `ended`/`endStatus`; also called again after a process has ended or been reset.
    void start() {
        std::string error;
        web::PageProcess::Callbacks callbacks;
        // Messages are queued in arrival order; `next` takes them from this queue.
        callbacks.message = [this](web::wire::Kind kind, std::string payload) {
            replies.emplace_back(kind, std::move(payload));
        };
        callbacks.ended = [this](int status) {
            ended = true;
            endStatus = status;
        };
        // Cleared before starting so that the end of a previous process does not mark the new one
        // as ended.
        ended = false;
        process = web::PageProcess::start(tiles, std::move(callbacks), error);
        // An ASSERT in a void method only returns from it; callers check `process` themselves.
        ASSERT_TRUE(process) << error;
    }
    // The next reply of `kind`; false when the process ended first.
    bool next(web::wire::Kind kind, std::string& payload) { return next({kind}, kind, payload); }

    // The first of `kinds` to come; `kind` says which.
    bool next(std::initializer_list<web::wire::Kind> kinds, web::wire::Kind& kind, std::string& payload) {
        // Matches a queued reply whose kind is one of `kinds`.
        const auto wanted = [&](const auto& r) { return std::find(kinds.begin(), kinds.end(), r.first) != kinds.end(); };
        // Spins the main loop until a wanted reply is queued or the process ends, with 120 as the
        // limit given to `runUntil`.
        const bool done = foundation::RunLoop::main().runUntil(
            [&] { return ended || std::any_of(replies.begin(), replies.end(), wanted); }, 120);
        // An ended process reports false even if a wanted reply had already been queued.
        if (!done || ended) return false;
        auto it = std::find_if(replies.begin(), replies.end(), wanted);
        kind = it->first;
        payload = std::move(it->second);
        // Removes the match and every reply queued before it, so older replies of other kinds are
        // dropped and never seen later.
        replies.erase(replies.begin(), it + 1);
        return true;
    }

    // Shared with the page process; drawn tiles arrive here rather than through `replies`.
    std::shared_ptr<web::TileCache> tiles = std::make_shared<web::TileCache>();
    std::unique_ptr<web::PageProcess> process;
    std::vector<std::pair<web::wire::Kind, std::string>> replies;
    bool ended = false;
    int endStatus = 0;
    // Counter for load and layout ids; only ever incremented, so ids are unique for the life of
    // this client.
    std::uint64_t ids = 0;
    // The process ended at its CPU limit: a runaway page, stopped as it should be.
    bool stoppedAtLimit() const { return ended && WIFSIGNALED(endStatus) && WTERMSIG(endStatus) == SIGXCPU; }
};

Client& client() {
    // Allocated once and never deleted, so one page process serves every test in the binary and
    // outlives each of them.
    static Client* c = new Client();
    return *c;
}


// A picture of 2048 x 2048 pixels in a few KB of PNG.
const std::string& largePicture() {
    // Built once: a 2048 x 2048 image filled with one colour, which compresses to a small PNG
    // while decoding to the full size.
    static const std::string bytes = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2048, 2048);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.2, 0.5, 0.9);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string out;
        // `appendBytes` receives the PNG stream, with `out` as its closure, and adds the bytes to
        // `out`.
        cairo_surface_write_to_png_stream(surface, appendBytes, &out);
        cairo_surface_destroy(surface);
        return out;
    }();
    return bytes;
}


// One reply through the path a web view takes: prepared, laid out and drawn
// in the page process; what it answers read as the app reads it.
// `pictures`: how many of the page's pictures come (each 2048 x 2048), as
// the app sends them once a layout names them; the page is laid out again.
// `flags`: the body is a reply's beginning (web::wire::kBodyCut, or
// kBodyEndedEarly for one that ended early); 0 for a whole one.
void renderOne(const std::string& body, const std::string& type, Figures& figures,
               const std::string& sheetText = "div{color:red;width:-1px}", std::size_t pictures = 0,
               std::uint32_t flags = 0) {
    // WEB_FUZZ_KEEP_LAST=FILE: each page is written there first, so a crash leaves it behind.
    if (const char* last = std::getenv("WEB_FUZZ_KEEP_LAST")) {
        // The type goes on the first line and the body follows as raw bytes; writing before
        // anything is sent means a crash of the test itself still leaves the page on disk.
        if (FILE* f = std::fopen(last, "wb")) {
            std::fprintf(f, "%s\n", type.c_str());
            std::fwrite(body.data(), 1, body.size(), f);
            std::fclose(f);
        }
    }
    Client& c = client();
    // A process that crashed or hit its CPU limit on the previous page is replaced before this
    // page is sent.
    if (!c.process || c.ended) c.start();
    ASSERT_TRUE(c.process);
    // The page id; it also serves as the first layout's id.
    const std::uint64_t id = ++c.ids;
    const auto start = Clock::now();
    // The Load message in wire order: id, the width 375 used by the layouts below, the page
    // address twice, the type, the flags and the body.
    web::wire::Writer load;
    load.u64(id);
    load.f64(375);
    load.str("http://127.0.0.1:9/page");
    load.str("http://127.0.0.1:9/page");
    load.str(type);
    load.u32(flags);
    load.str(body);
    c.process->send(web::wire::Kind::Load, std::move(load.bytes()));
    std::string payload;
    // A page stopped at the CPU limit is counted as handled and as stopped, not as a failure, and
    // the caller then returns.
    const auto stopped = [&] {
        if (!c.stoppedAtLimit()) return false;
        ++figures.stopped;
        ++figures.pages;
        return true;
    };
    // The page process must answer a load with Prepared; a timeout or an end for another reason
    // fails the test.
    if (!c.next(web::wire::Kind::Prepared, payload)) {
        if (stopped()) return;
        if (c.ended) FAIL() << "the page process ended, status " << c.endStatus;
        FAIL() << "no answer from the page process";
    }
    // The sheets a Prepared names, sent as the app sends them; whether the page shows.
    const auto sendSheets = [&](const std::string& payload, bool& showable) {
        // Reads a Prepared in its wire order: id, a showable flag, a u32 and a string that are
        // skipped, then the sheet addresses.
        web::wire::Reader prepared(payload);
        ASSERT_EQ(prepared.u64(), id);
        showable = prepared.u32() != 0;
        prepared.u32();
        prepared.str();
        const std::size_t sheets = prepared.count(4, 16);
        for (std::size_t i = 0; i < sheets; ++i) {
            const std::string url = prepared.str();
            // Every sheet address the process names must already be absolute http.
            EXPECT_TRUE(url.rfind("http", 0) == 0) << url;
            web::wire::Writer sheet;
            sheet.u64(id);
            sheet.str(url);
            sheet.str("text/css");
            // Each sheet gets the same text, so a sheet that imports its own address or the page's
            // address can loop back into the engine.
            sheet.str(sheetText);
            c.process->send(web::wire::Kind::StyleSheet, std::move(sheet.bytes()));
        }
        // Nothing may follow the last sheet address.
        ASSERT_TRUE(prepared.atEnd());
    };
    bool showable = false;
    sendSheets(payload, showable);
    // A fatal assertion inside the lambda only returns from the lambda, so the failure has to be
    // checked here before going on.
    if (::testing::Test::HasFatalFailure()) return;
    // A reply the view does not show ends after Prepared, with no layout or drawing.
    if (!showable) {
        ++figures.pages;
        return;
    }
    // A long page's rest may name sheets its beginning did not: the layout
    // is asked again once they are sent.
    web::wire::Kind kind = web::wire::Kind::Prepared;
    // At most two layout requests; the loop repeats only when the answer is another Prepared
    // naming more sheets. A third Prepared would leave `kind` as Prepared and fail below.
    for (int ask = 0; ask < 2 && kind == web::wire::Kind::Prepared; ++ask) {
        web::wire::Writer layout;
        // The page id, then the layout id; for this first layout they are equal.
        layout.u64(id);
        layout.u64(id);
        layout.u32(static_cast<std::uint32_t>(web::wire::Part::Whole));
        layout.f64(375);
        layout.f64(667);
        layout.f64(2);
        layout.u32(3);
        layout.u32(0);
        c.process->send(web::wire::Kind::Layout, std::move(layout.bytes()));
        if (!c.next({web::wire::Kind::LaidOut, web::wire::Kind::Prepared}, kind, payload)) {
            if (stopped()) return;
            if (c.ended) FAIL() << "the page process ended, status " << c.endStatus;
            FAIL() << "no answer from the page process";
        }
        if (kind == web::wire::Kind::Prepared) sendSheets(payload, showable);
        if (::testing::Test::HasFatalFailure()) return;
    }
    ASSERT_EQ(kind, web::wire::Kind::LaidOut) << "the layout was asked for twice";
    auto page = web::LaidOutPage::read(payload);
    ASSERT_TRUE(page);
    // Pictures are sent only for addresses the layout named, at most `pictures` of them: with 64
    // asked for and 9 named, 9 are sent.
    if (pictures > 0 && !page->imageURLs.empty()) {
        for (std::size_t i = 0; i < std::min(pictures, page->imageURLs.size()); ++i) {
            web::wire::Writer image;
            image.u64(id);
            image.str(page->imageURLs[i]);
            image.str(largePicture());
            c.process->send(web::wire::Kind::Image, std::move(image.bytes()));
        }
        web::wire::Writer layout;
        // A fresh layout id lets the loop below skip any LaidOut that belongs to an earlier layout
        // of this page.
        const std::uint64_t again = ++c.ids;
        layout.u64(id);
        layout.u64(again);
        layout.u32(static_cast<std::uint32_t>(web::wire::Part::Whole));
        layout.f64(375);
        layout.f64(667);
        layout.f64(2);
        layout.u32(3);
        layout.u32(0);
        c.process->send(web::wire::Kind::Layout, std::move(layout.bytes()));
        for (;;) {
            if (!c.next(web::wire::Kind::LaidOut, payload)) {
                if (stopped()) return;
                if (c.ended) FAIL() << "the page process ended, status " << c.endStatus;
                FAIL() << "no answer from the page process";
            }
            page = web::LaidOutPage::read(payload);
            ASSERT_TRUE(page);
            if (page->layout == again) break;
        }
    }
    // Covers the load, the sheets, every layout and any pictures, from the first message to the
    // final LaidOut.
    const double laidOut = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(page->height, 0);
    for (const std::string& url : page->imageURLs) EXPECT_TRUE(url.rfind("http", 0) == 0) << url;

    // A tile halfway down, as a scroll would ask for it.
    const auto drawStart = Clock::now();
    // The tile index at half the page's height; a page of height 0 asks for tile 0.
    const auto index = static_cast<std::uint32_t>(page->height / 2 / web::wire::kTileHeight);
    // The key matches the request below: this layout, this index and scale 2.
    const web::TileCache::Key key{page->layout, index, web::TileCache::scaleKey(2)};
    web::wire::Writer tile;
    tile.u64(page->layout);
    tile.u32(index);
    tile.f64(2);
    // The key is registered as asked before the request goes out; the wait below ends once the
    // tile cache no longer reports it as asked, or the process ends.
    c.tiles->ask(key);
    c.process->send(web::wire::Kind::Tile, std::move(tile.bytes()));
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return c.ended || !c.tiles->asked(key); }, 120));
    if (stopped()) return;
    ASSERT_FALSE(c.ended) << "the page process ended (status " << c.endStatus << ")";
    // Boxes fixed to the screen: the screen's first tile of them.
    if (page->hasFixed) {
        // Fixed boxes are drawn into a separate tile index, kFixedTiles, rather than into a
        // page-position tile.
        const web::TileCache::Key fixed{page->layout, web::wire::kFixedTiles, web::TileCache::scaleKey(2)};
        web::wire::Writer ask;
        ask.u64(page->layout);
        ask.u32(fixed.index);
        ask.f64(2);
        c.tiles->ask(fixed);
        c.process->send(web::wire::Kind::Tile, std::move(ask.bytes()));
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return c.ended || !c.tiles->asked(fixed); }, 120));
        if (stopped()) return;
        ASSERT_FALSE(c.ended) << "the page process ended (status " << c.endStatus << ")";
    }
    const double draw = std::chrono::duration<double, std::milli>(Clock::now() - drawStart).count();
    // Resident size of the page process, sampled after drawing; the maximum seen is kept.
    figures.peakKB = std::max(figures.peakKB, peakKB(c.process->pid()));
    c.tiles->keep(page->layout, index, 4);
    // Links' addresses: short ones came with the page, long ones are asked for.
    EXPECT_LE(page->linkBytes(), page->links.size() * sizeof(web::LaidOutPage::LinkBox) +
                                     page->addresses.size() * sizeof(std::string) + web::wire::kInlineAddressBudget);
    // Probes seven points across the first row, at x = 5, 65, ..., 365 and y 20.
    for (double x = 5; x < 375; x += 60) {
        const auto link = page->linkAt({x, 20});
        if (!link) continue;
        // A link's index must fall within the page's address table.
        ASSERT_LT(*link, page->addresses.size());
        std::string url = page->addresses[*link];
        // An empty address was not sent with the layout; it is asked for by layout id and link
        // index, and the answer must echo both.
        if (url.empty()) {
            web::wire::Writer ask;
            ask.u64(page->layout);
            ask.u32(*link);
            c.process->send(web::wire::Kind::Address, std::move(ask.bytes()));
            ASSERT_TRUE(c.next(web::wire::Kind::AddressFound, payload)) << "no address for link " << *link;
            web::wire::Reader found(payload);
            EXPECT_EQ(found.u64(), page->layout);
            EXPECT_EQ(found.u32(), *link);
            url = found.str();
            EXPECT_TRUE(found.atEnd());
        }
        // Every address reached must be http or https, including those of links written with other
        // schemes.
        EXPECT_TRUE(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) << url;
    }
    ++figures.pages;
    // Layouts over 500 ms are reported and, if WEB_FUZZ_KEEP_SLOW is set, saved under a name built
    // from the page count, which was just incremented and so differs for each page.
    if (laidOut > 500) {
        std::printf("slow page: %.0f ms, %zu bytes, %s\n", laidOut, body.size(), type.c_str());
        std::fflush(stdout);
        if (const char* folder = std::getenv("WEB_FUZZ_KEEP_SLOW")) {
            const std::string path = std::string(folder) + "/slow-" + std::to_string(figures.pages) + ".html";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(body.data(), 1, body.size(), f);
                std::fclose(f);
            }
        }
    }
    if (laidOut > figures.slowestLayout) {
        figures.slowestLayout = laidOut;
        figures.slowestLayoutBytes = body.size();
    }
    figures.slowestDraw = std::max(figures.slowestDraw, draw);
}

int fuzzPages() {
    const char* count = std::getenv("WEB_FUZZ_PAGES");
    // An unset, non-numeric, zero or negative count falls back to 300 pages.
    const int n = count ? std::atoi(count) : 0;
    return n > 0 ? n : 300;
}

// WEB_FUZZ_SEED runs other pages (several runs side by side).
unsigned fuzzSeed() {
    const char* seed = std::getenv("WEB_FUZZ_SEED");
    // Without a seed the run uses a fixed default, so every run makes the same pages.
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240613u;
}

}  // namespace

TEST(WebFuzzTest, MutatedPagesLayOutAndDrawWithoutCrashing) {
    // One generator drives choice, mutation, type, truncation and pictures, so a seed and a page
    // number identify a page.
    std::mt19937 random(fuzzSeed());
    Figures figures;
    const int pages = fuzzPages();
    for (int i = 0; i < pages; ++i) {
        std::string page = kSeeds[random() % std::size(kSeeds)];
        // One page in four is two seeds joined end to end.
        if (random() % 4 == 0) page += kSeeds[random() % std::size(kSeeds)];
        page = mutate(random, std::move(page));
        const std::string type = kTypes[random() % std::size(kTypes)];
        // Now and then only the reply's beginning: still arriving, or ended early.
        std::uint32_t flags = 0;
        if (random() % 4 == 0) {
            // The body is cut to a random prefix of 0 to size bytes; half of these are flagged as
            // ended early and the rest keep flags 0.
            page.resize(random() % (page.size() + 1));
            flags = random() % 2 == 0 ? web::wire::kBodyEndedEarly : 0;
        }
        // Now and then the page's pictures come, large.
        renderOne(page, type, figures, "div{color:red;width:-1px}", random() % 16 == 0 ? 64 : 0, flags);
        // Stops at the first fatal failure, naming the page's number, its type and its first 2000
        // bytes.
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "page " << i << " (" << type << "): " << page.substr(0, 2000);
            return;
        }
    }
    std::printf("web fuzz: %d pages through the page process, slowest layout %.1f ms (%zu bytes), slowest tile %.1f ms, "
                "%d stopped at the CPU limit, page process peak %.1f MB, no crash\n",
                figures.pages, figures.slowestLayout, figures.slowestLayoutBytes, figures.slowestDraw, figures.stopped,
                figures.peakKB / 1024.0);
}

// Fixed pages built to exhaust the engine, each of which must either show or be refused without
// crashing, hanging or being stopped with a failure.
TEST(WebFuzzTest, HostilePagesShowSomethingOrNothing) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "deep";
    std::string spans;
    for (int i = 0; i < 100000; ++i) spans += "<span>";
    // A body 16 bytes under the reply limit, made of seven-letter words: every eighth byte is a
    // space.
    std::string text(net::URLRequest::kMaxReplyBytes - 16, 'w');
    for (std::size_t i = 7; i < text.size(); i += 8) text[i] = ' ';
    std::string bytes;
    // 200,000 bytes of varied binary content; the largest product, 199,999 * 7919 = 1,583,792,081,
    // still fits in an int.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7919 % 256);
    // A PNG header that claims a picture of 100000 x 100000 pixels.
    std::string liar = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
    // Style sheets that import themselves or exhaust the engine, and a
    // page past the bounds.
    std::string media, nots = ".a", descendants, style, many = "<p>x</p>";
    // 50,000 nested @media blocks that are never closed.
    for (int i = 0; i < 50000; ++i) media += "@media screen {";
    // 60,000 nested `:not(` left open after `.a`.
    for (int i = 0; i < 60000; ++i) nots += ":not(";
    for (int i = 0; i < 10000; ++i) descendants += "div ";
    descendants += "{ color: red }";
    // Adds numbered rules until the sheet reaches 300 KB.
    for (int i = 0; style.size() < 300 * 1024; ++i) style += ".r" + std::to_string(i) + " { margin: 1px }\n";
    for (int i = 0; i < 60000; ++i) many += "<b>w</b>";
    const std::string linked = "<link rel=stylesheet href=\"page\"><link rel=stylesheet href=\"a.css\"><div>x</div>";
    // Drawings that lie about their size, expand without end or nest deep.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lollollollol\">";
    // Entities b to j each expand to ten of the one before, so &j; stands for 10^9 copies of the
    // 12-character "lollollollol", 12 GB of text.
    for (char e = 'b'; e <= 'j'; ++e) {
        laughs += std::string("<!ENTITY ") + e + " \"";
        for (int k = 0; k < 10; ++k) laughs += std::string("&") + char(e - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><text y=\"20\">&j;</text></svg>";
    std::string nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
    for (int i = 0; i < 100000; ++i) nested += "<g>";
    nested += "<rect width=\"5\" height=\"5\"/></svg>";
    std::string uses = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                       "width=\"100\" height=\"100\"><rect id=\"u0\" width=\"1\" height=\"1\"/>";
    // Each group uses the one before it twice, so u29 stands for 2^29, about 537 million, copies
    // of the first rect.
    for (int i = 1; i < 30; ++i)
        uses += "<g id=\"u" + std::to_string(i) + "\"><use xlink:href=\"#u" + std::to_string(i - 1) +
                "\"/><use xlink:href=\"#u" + std::to_string(i - 1) + "\" x=\"1\"/></g>";
    uses += "</svg>";
    // Claims a width of 100,000,000 units.
    const std::string huge = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000000\" height=\"1\"/>";
    const std::string tall = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 100000\"/>";
    // A page cut inside a tag, a character and an entity.
    const std::string cutPage = "<p>caf\xc3\xa9 &am";
    // Unless a case says otherwise, each page gets the default sheet and is sent whole.
    const struct {
        std::string body;
        std::string type;
        std::string sheet = "div{color:red;width:-1px}";
        std::uint32_t flags = 0;
    } cases[] = {
        {laughs, "image/svg+xml"},
        {nested, "image/svg+xml"},
        {uses, "image/svg+xml"},
        {huge, "image/svg+xml"},
        {tall, "image/svg+xml"},
        {"<svg", "image/svg+xml"},
        {bytes, "image/svg+xml"},
        {bytes, "application/octet-stream"},
        {bytes, ""},
        {cutPage, "text/html", "", web::wire::kBodyEndedEarly},
        {cutPage + "<div style=\"wid", "text/html", "", 0},
        {text.substr(0, 100001), "text/plain", "", web::wire::kBodyEndedEarly},
        {deep, "text/html", "", web::wire::kBodyEndedEarly},
        {many, "text/html", "", web::wire::kBodyEndedEarly | web::wire::kBodyCut},
        {linked, "text/html", "@import url(page); @import 'a.css'; div { color: blue }"},
        {"<style>@import url(a.css);</style>" + linked, "text/html", "@import url(a.css); div { width: 5px }"},
        {linked, "text/html", media},
        {linked, "text/html", nots},
        {linked, "text/html", descendants},
        {"<style>" + media + "</style><p>x</p>", "text/html"},
        {"<style>" + nots + "</style><p>x</p>", "text/html"},
        {"<style>" + style + "</style><p>x</p>", "text/html"},
        {"<body style=\"background: linear-gradient(red, blue)\"><p style=\"color: var(--x); background: #f008\">x</p>",
         "text/html"},
        {many, "text/html"},
        {"<meta charset=utf-7>+ADw-script+AD4-x+ADw-/script+AD4-", "text/html"},
        {"+ADw-b+AD4-x", "text/html; charset=utf-7"},
        {deep, "text/html"},
        {spans, "text/html"},
        {text, "text/html"},
        {text, "text/plain"},
        {bytes, "text/html"},
        {bytes, "text/html; charset=windows-1252"},
        {liar, "image/png"},
        {"<table>" + std::string(5000, 'x') + "<td colspan=999999 rowspan=999999>", "text/html"},
        {"<style>*{width:2147483647px;height:-2147483648px;margin:1e400px;font-size:-5px;border:1e9px solid}</style>"
         "<div><p>x</p><table><tr><td>y</td></tr></table></div>",
         "text/html"},
    };
    Figures figures;
    for (const auto& c : cases) {
        // No pictures are sent for these cases.
        renderOne(c.body, c.type, figures, c.sheet, 0, c.flags);
        // Names the type and the first 80 bytes of the failing case.
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << c.type << " " << c.body.substr(0, 80);
    }
    std::printf("hostile pages: slowest layout %.1f ms (%zu bytes), slowest frame %.1f ms\n", figures.slowestLayout,
                figures.slowestLayoutBytes, figures.slowestDraw);
}

// Sending 64 large pictures to a page that shows them small must grow the page process's peak by
// less than 64 MB.
TEST(WebFuzzTest, ManyLargePicturesKeepThePageProcessSmall) {
    // A 4.7 KB page of 64 pictures of 2048 x 2048 pixels, each shown at 40 x 40.
    std::string html = "<!DOCTYPE html><html><head><title>FAQ</title></head><body><h1>Trainers</h1>";
    // Adds img tags until the html reaches 4700 bytes: 75 tags, so every one of the 64 pictures
    // has a tag to go to.
    for (int i = 0; html.size() < 4700; ++i)
        html += "<img src=\"/faces/" + std::to_string(i) + ".png\" width=\"40\" height=\"40\" alt=\"trainer\">";
    html += "</body></html>";
    Client& c = client();
    // A process of its own, so that its peak is this page's. The address
    // sanitizer holds freed blocks back for reuse (256 MB by default); a
    // small hold lets the peak show what the page keeps.
#if defined(__SANITIZE_ADDRESS__)
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "");
    // Appends the smaller quarantine to any existing options before the process starts, so the new
    // process is started with it.
    setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=8").c_str(), 1);
#endif
    // Drops the shared process so the one started next has seen only this test's pages.
    c.process.reset();
    c.start();
#if defined(__SANITIZE_ADDRESS__)
    // Restores the previous ASAN_OPTIONS, or removes it, once the process has started.
    if (asan) setenv("ASAN_OPTIONS", options.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
#endif
    ASSERT_TRUE(c.process);
    // The page without its pictures first: fonts, the engine, a tile.
    Figures figures;
    // Baseline: the same page laid out and drawn with no pictures and no sheet text.
    renderOne(html, "text/html", figures, "", 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const long before = figures.peakKB;
    // The same page again with up to 64 pictures, each 2048 x 2048.
    renderOne(html, "text/html", figures, "", 64);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // A page stopped at the CPU limit would make its peak meaningless.
    ASSERT_EQ(figures.stopped, 0);
    // 64 pictures decoded whole are 1 GB; at their size, 1.6 MB.
    std::printf("64 pictures of 2048 x 2048 (%zu KB of PNG each) at 40 x 40: page process peak %.1f MB, %.1f MB "
                "without its pictures\n",
                largePicture().size() / 1024, figures.peakKB / 1024.0, before / 1024.0);
    // The bound is 64 MB in KB, an average of 1 MB per picture against the 16 MB each takes
    // decoded at full size.
    EXPECT_LT(figures.peakKB - before, 64 * 1024);
}
