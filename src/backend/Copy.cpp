/*
 * Fetches the backend's "copy" texts and stores them in the AppState globals. getCopy sends a GET
 * and hands its reply to readCopy, which checks for a "data" object and all six string fields
 * before writing any global, so a partial reply changes nothing. Only the two plan descriptions
 * pass through replaceLineMarkers.
 */
#include "backend/Copy.h"

#include "backend/AppState.h"
#include "backend/Reply.h"

namespace trevalyne {

std::string Copy::replaceLineMarkers(const std::string& text) {
    static const std::string marker = "<r>";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // Each pass copies the stretch before a marker, then a carriage return: "a<r>b" finds the
    // marker at 1, appends "a" and '\r', moves to 4, finds none, and the tail adds "b", giving
    // "a\rb".
    while (true) {
        std::size_t found = text.find(marker, at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        out += '\r';
        at = found + marker.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

void Copy::getCopy(Completion completion) {
    Reply::send(net::Method::GET, "copy", std::nullopt,
                [completion](const auto& reply, const auto& error) { readCopy(reply, error, completion); });
}

void Copy::readCopy(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                    const Completion& completion) {
    const net::JSON* body = Reply::object(reply);
    const net::JSON* data = body ? Reply::childObject(*body, "data") : nullptr;
    // A missing body or data object leaves every global untouched.
    if (!data) return completion(std::nullopt, Reply::failure(error, "copy reply lacks data"));
    auto page = Reply::text(*data, "sharePage");
    auto sms = Reply::text(*data, "shareSMS");
    auto trainerPage = Reply::text(*data, "trainerSharePage");
    auto trainerSms = Reply::text(*data, "trainershareSMS");
    auto gold = Reply::text(*data, "4session");
    auto platinum = Reply::text(*data, "8session");
    if (!page || !sms || !trainerPage || !trainerSms || !gold || !platinum)
        return completion(std::nullopt, Reply::failure(error, "copy reply lacks a text"));
    sharePage() = *page;
    shareSMS() = *sms;
    trainerSharePage() = *trainerPage;
    trainerShareSMS() = *trainerSms;
    goldDescription() = replaceLineMarkers(*gold);
    platinumDescription() = replaceLineMarkers(*platinum);
    completion(true, error);
}

}  // namespace trevalyne
