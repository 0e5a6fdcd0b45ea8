#include "web/Reply.h"

#include <algorithm>
#include <cctype>

#include "web/Decode.h"
#include "web/Picture.h"
#include "web/Tidy.h"

namespace web {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string header(const net::HTTPResponse& response, const std::string& name) {
    auto it = response.headers.find(name);
    return it == response.headers.end() ? std::string() : it->second;
}

std::string header(const net::TransferResult& result, const std::string& name) {
    return result.response ? header(*result.response, name) : std::string();
}

std::string arrivedPart(const std::string& body, ReplyKind kind, std::string_view charset) {
    std::string l(charset);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool bom = startsWith(body, "\xFF\xFE") || startsWith(body, "\xFE\xFF");
    if (bom || l.rfind("utf-16", 0) == 0 || l.rfind("utf16", 0) == 0) {
        // Whole code units, and no surrogate left without its pair.
        std::size_t end = body.size() & ~std::size_t(1);
        const bool big = startsWith(body, "\xFE\xFF") || (!bom && (l == "utf-16be" || l == "utf16be"));
        if (end >= 2) {
            const auto high = static_cast<unsigned char>(body[end - (big ? 2 : 1)]);
            if (high >= 0xD8 && high <= 0xDB) end -= 2;
        }
        return body.substr(0, end);
    }
    // Up to the last space or tag's end, and before a tag still coming: a
    // paragraph shows as far as its words came.
    std::size_t end = body.find_last_of(" \t\r\n");
    end = end == std::string::npos ? 0 : end + 1;
    if (kind != ReplyKind::Text) {
        const auto open = body.rfind('<'), close = body.rfind('>');
        if (open != std::string::npos && (close == std::string::npos || open > close)) end = open;
        else if (close != std::string::npos) end = std::max(end, close + 1);
    }
    return body.substr(0, end);
}

ReplyKind replyKind(std::string_view contentType, std::string_view disposition, std::string_view firstBytes) {
    // A download is saved by a browser, not shown.
    std::string how(disposition.substr(0, disposition.find(';')));
    std::transform(how.begin(), how.end(), how.begin(), [](unsigned char c) { return std::tolower(c); });
    if (how.find("attachment") != std::string::npos) return ReplyKind::None;
    const std::string mime = parseContentType(contentType).mime;
    if (mime == "text/html" || mime == "application/xhtml+xml") return ReplyKind::Page;
    if (mime == "image/svg+xml") return ReplyKind::Svg;
    if (startsWith(mime, "image/")) return ReplyKind::Picture;
    // Text a browser shows as it is.
    for (const char* text : {"text/plain", "text/css", "text/javascript", "application/javascript", "application/json",
                             "text/xml", "application/xml"})
        if (mime == text) return ReplyKind::Text;
    if (!mime.empty()) return ReplyKind::None;
    // No type: read from its first bytes, as browsers sniff it.
    if (startsWith(firstBytes, "\xEF\xBB\xBF") || startsWith(firstBytes, "\xFF\xFE") || startsWith(firstBytes, "\xFE\xFF"))
        return ReplyKind::Page;
    if (startsWith(firstBytes, "\x89PNG\r\n\x1a\n") || startsWith(firstBytes, "\xFF\xD8\xFF") ||
        startsWith(firstBytes, "GIF87a") || startsWith(firstBytes, "GIF89a") ||
        (startsWith(firstBytes, "RIFF") && firstBytes.size() >= 12 && firstBytes.substr(8, 4) == "WEBP"))
        return ReplyKind::Picture;
    for (unsigned char c : firstBytes.substr(0, 512))
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return ReplyKind::None;
    return ReplyKind::Page;
}

Prepared prepare(const net::TransferResult& result, const std::string& requestURL, Resources& resources, double width,
                 std::size_t beginning, bool endedEarly) {
    Prepared out;
    const std::string url = result.response && !result.response->url.empty() ? result.response->url : requestURL;
    out.base = url;
    const ContentType type = parseContentType(header(result, "content-type"));
    const std::string& body = result.body;
    const ReplyKind kind = replyKind(header(result, "content-type"), {}, std::string_view(body).substr(0, 1024));
    if (kind == ReplyKind::Page) {
        const std::string charset = !type.charset.empty() ? type.charset : sniffCharset(body);
        TidyLimits limits;
        limits.inputCut = result.cut;
        limits.incomplete = endedEarly;
        if (beginning > 0) {
            limits.maxElements = beginning;
            limits.noteShortened = false;  // the whole page follows
            limits.incomplete = false;
        }
        TidyPage page = tidy(decodeText(body, charset), limits);
        out.html = std::move(page.html);
        out.cut = page.shortened;
        if (!page.base.empty()) {
            const std::string base = resolveURL(url, page.base);
            if (!base.empty()) out.base = base;
        }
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
        resources.images[url] = image;
        // As wide as it is, or as the view when it is wider, keeping its shape.
        const ui::Size size = image->size();
        const double shown = std::min(size.width, std::max(1.0, width));
        const double high = size.width > 0 ? size.height * shown / size.width : 0;
        out.html = "<!DOCTYPE html><html><body style=\"margin: 0\"><img src=\"";
        appendEscaped(out.html, url);
        out.html += "\" width=\"" + std::to_string(static_cast<int>(shown)) + "\" height=\"" +
                    std::to_string(static_cast<int>(high)) + "\"></body></html>";
        return out;
    }
    return out;  // nothing this view shows
}

}  // namespace web
