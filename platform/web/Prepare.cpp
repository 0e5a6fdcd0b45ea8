// The HTML a reply is laid out as: the page process's work, kept apart from
// what the app's process reads of a reply, which needs none of the tidying.
#include <algorithm>
#include <string>

#include "web/Decode.h"
#include "web/Picture.h"
#include "web/Reply.h"
#include "web/Tidy.h"

namespace web {

// The kind is read from the content type and the body's first 1024 bytes; for a page the charset
// is the declared one, else one sniffed from the body. A reply of no shown kind, or a picture that
// does not read, comes back with empty HTML and only `base` set.
Prepared prepare(const net::TransferResult& result, const std::string& requestURL, Resources& resources, double width,
                 std::size_t beginning, bool endedEarly) {
    Prepared out;
    // A redirected reply's own address, when it has one, is the base and the image key; otherwise
    // the address that was asked for.
    const std::string url = result.response && !result.response->url.empty() ? result.response->url : requestURL;
    out.base = url;
    const ContentType type = parseContentType(header(result, "content-type"));
    const std::string& body = result.body;
    // No disposition is passed here, so an attachment header never makes the kind None in this
    // path.
    const ReplyKind kind = replyKind(header(result, "content-type"), {}, std::string_view(body).substr(0, 1024));
    if (kind == ReplyKind::Page) {
        const std::string charset = !type.charset.empty() ? type.charset : sniffCharset(body);
        TidyLimits limits;
        limits.inputCut = result.cut;
        limits.incomplete = endedEarly;
        // With a beginning, the cut is deliberate: no shortened note, and no incomplete note,
        // since the whole page is laid out next.
        if (beginning > 0) {
            limits.maxElements = beginning;
            limits.noteShortened = false;  // the whole page follows
            limits.incomplete = false;
        }
        TidyPage page = tidy(decodeText(body, charset), limits);
        out.html = std::move(page.html);
        out.cut = page.shortened;
        // The page's base is resolved against the reply's address; if it does not resolve, the
        // reply's address stays the base.
        if (!page.base.empty()) {
            const std::string base = resolveURL(url, page.base);
            if (!base.empty()) out.base = base;
        }
        // Sheets resolve against the final base, duplicates are skipped, and past kMaxStyleSheets
        // the rest are dropped in document order.
        for (const std::string& href : page.styleSheets) {
            const std::string sheet = resolveURL(out.base, href);
            if (!sheet.empty() && out.styleSheets.size() < kMaxStyleSheets &&
                std::find(out.styleSheets.begin(), out.styleSheets.end(), sheet) == out.styleSheets.end())
                out.styleSheets.push_back(sheet);
        }
        return out;
    }
    if (kind == ReplyKind::Text) {
        out.html = "<!DOCTYPE html><html><body><pre style=\"white-space: pre-wrap\">";
        // As much text as an HTML page may have.
        std::string text = decodeText(body, type.charset);
        std::size_t keep = std::min(text.size(), TidyLimits{}.maxTextBytes);
        std::size_t words = 0;
        // The smaller of the byte cap and the cut wordsWithin gives for the word cap.
        keep = std::min(keep, wordsWithin(text, words, TidyLimits{}.maxWords));
        while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        text.resize(keep);
        appendEscaped(out.html, text);
        out.html += "</pre>";
        if (endedEarly) {
            out.html += "<p style=\"font-style: italic; color: #555555\">";
            out.html += kIncompleteNote;
            out.html += "</p>";
        }
        out.html += "</body></html>";
        return out;
    }
    if (kind == ReplyKind::Picture || kind == ReplyKind::Svg) {
        auto image = kind == ReplyKind::Svg ? Picture::readSvg(body) : Picture::read(body);
        if (!image) return out;
        // Registered under the same address the img below names, so the engine finds it without
        // fetching.
        resources.images[url] = image;
        // As wide as it is, or as the view when it is wider, keeping its shape.
        const ui::Size size = image->size();
        // A 2000 x 1000 picture in an 800-wide view shows 800 x 400; a 300 x 150 one stays 300 x
        // 150; a view width of 0 or less counts as 1.
        const double shown = std::min(size.width, std::max(1.0, width));
        const double high = size.width > 0 ? size.height * shown / size.width : 0;
        out.html = "<!DOCTYPE html><html><body style=\"margin: 0\"><img src=\"";
        appendEscaped(out.html, url);
        // Both sizes are truncated to whole pixels: 333.7 becomes 333.
        out.html += "\" width=\"" + std::to_string(static_cast<int>(shown)) + "\" height=\"" +
                    std::to_string(static_cast<int>(high)) + "\"></body></html>";
        return out;
    }
    return out;  // nothing this view shows
}

}  // namespace web
