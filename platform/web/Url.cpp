// Kept apart from the page's layout: the app's process resolves addresses
// too, and needs none of the layout code with it.
#include <algorithm>
#include <string>

#include <curl/curl.h>

#include "web/Page.h"

namespace web {

std::string resolveURL(const std::string& base, const std::string& relative) {
    // Control characters and spaces at the ends are no part of an address.
    const auto b = relative.find_first_not_of(" \t\r\n\f");
    if (b == std::string::npos && base.empty()) return {};
    std::string rel = b == std::string::npos ? std::string() : relative.substr(b, relative.find_last_not_of(" \t\r\n\f") - b + 1);
    std::erase_if(rel, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    if (rel.size() > 8192) return {};
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    bool ok = true;
    if (!base.empty()) ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    if (ok && !rel.empty()) ok = curl_url_set(u, CURLUPART_URL, rel.c_str(), CURLU_URLENCODE) == CURLUE_OK;
    char* scheme = nullptr;
    char* full = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
        (std::string(scheme) == "http" || std::string(scheme) == "https") &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full)
        out = full;
    curl_free(scheme);
    curl_free(full);
    curl_url_cleanup(u);
    return out;
}

}  // namespace web
