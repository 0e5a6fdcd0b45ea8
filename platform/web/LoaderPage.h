#pragma once
// The loader's record of a page loading or shown, with what it is made
// from: shared by the loader (Loader.cpp) and its side of the page
// process's life (PageHost.cpp).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "web/Arrival.h"
#include "web/Loader.h"
#include "web/Reply.h"
#include "web/Wire.h"

namespace web {

struct Loader::Page {
    std::uint64_t generation = 0;
    std::uint64_t id = 0;  // in the page process now running; 0: not sent to it
    std::string requestURL, url, type, body;
    bool cut = false;  // the body is the reply's beginning only
    bool hasFirstScreen = false;
    bool sheetsFetched = false;
    int pendingSheets = 0;
    std::vector<std::tuple<std::string, std::string, std::string>> sheets;  // url, type, body
    std::map<std::string, std::size_t> sheetDepth;  // asked for; linked ones 1
    std::vector<std::pair<std::string, std::string>> images;                // url, body
    std::set<std::string> imagesAsked;
    bool ready = false;        // prepared, with its style sheets: may be laid out
    wire::Part part = wire::Part::Whole;  // what of it shows
    bool wholeWanted = false;  // its beginning shows; all of it comes next
    bool lost = false;         // laid out in a page process that is gone
    int losses = 0;
    double spent = 0;              // seconds on the clock its load's work took
    // Shortened: the elements of its beginning shown, and whether a longer
    // one is still tried, within seconds of its own (`grown`); the shortest
    // beginning that ran out of time (0: none yet), and the seconds the
    // last layout shown took.
    std::size_t beginning = kFirstScreenElements;
    bool growing = false;
    double grown = 0;
    std::size_t tooLong = 0;
    double took = 0;
    std::size_t imagesSent = 0;    // of `images`, those the page process has
    std::size_t imagesShown = 0;   // those the layout shown reads
    // A reply still arriving: `body` is what had come (`arrivedBytes` of
    // it, before the cut at a whole tag) when it was last taken.
    std::shared_ptr<Arrival> arrival;
    bool arriving = false;
    std::size_t arrivedBytes = 0;
    double nextStep = 0;     // on the clock: the earliest next layout of what came
    bool endedEarly = false; // the reply ended before it was whole
    bool renewed = false;    // `body` changed: it is prepared and laid out anew
};

}  // namespace web
