// Decoding a trainer search reply into the models against the raw parse of
// the same bytes, and its growth from 5,000 to 20,000 trainers.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Bench.h"
#include "backend/Reply.h"
#include "backend/Trainer.h"
#include "net/HTTPClient.h"

namespace bench {

namespace {

// A reply like the search endpoint's: an object of numbered entries, the
// trainers numbered from `first` on.
std::string searchReply(int trainers, int first = 0) {
    std::string out = "{";
    for (int i = first; i < first + trainers; ++i) {
        const std::string n = std::to_string(i);
        if (i > first) out += ',';
        out += "\"" + n + "\":{\"host_id\":\"" + n + "\",\"firstname\":\"Trainer " + n +
               "\",\"username\":\"trainer" + n + "\",\"avatarUrl\":\"https://photos.example/" + n +
               ".jpg\",\"thumbnailUrl\":\"https://photos.example/t" + n +
               ".jpg\",\"accolades\":\"Ten years\",\"specialities\":\"Yoga, Boxing\",\"certification\":\"NASM\","
               "\"experience\":\"5\",\"past\":\"Gym\",\"rating\":4.5,\"description\":\"Strength and conditioning\","
               "\"result\":{\"date\":\"2024-03-10\",\"time\":\"10:00\"}}";
    }
    return out + "}";
}

const std::string& reply(int trainers, int first = 0) {
    static std::map<std::pair<int, int>, std::string> cache;
    auto& s = cache[{trainers, first}];
    if (s.empty()) s = searchReply(trainers, first);
    return s;
}

void rawParse(benchmark::State& state) {
    const std::string& bytes = reply(static_cast<int>(state.range(0)));
    for (auto _ : state) keep(nlohmann::json::parse(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// What the search does with a reply: decode it into one model per entry.
void decode(benchmark::State& state) {
    const std::string& bytes = reply(static_cast<int>(state.range(0)));
    for (auto _ : state) keep(trevalyne::Trainer::readSearchBody(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The counter of one size in growth(): CPU milliseconds per reply.
std::string label(int trainers) { return "cpu ms, " + std::to_string(trainers) + " trainers"; }

// Growth: a reply of 20,000 trainers against four of 5,000 that together
// hold the same trainers (the same bytes, each read once per iteration, as
// the large reply's are), both in every iteration, in turns (which goes
// first alternates), so that the two sizes share the machine's mood and the
// heap: apart, each met what the benchmark before it had left, and the row
// moved by half a step from run to run. `work(i)` does reply i: 0 to
// `times - 1` the small ones, `times` the large one.
template <class Work>
void inTurns(benchmark::State& state, int times, Work work) {
    double ms[2] = {};
    int turn = 0;
    // One untimed round first: a quick run's single iteration would
    // otherwise give the large reply the heap's first growth.
    work(times);
    for (int i = 0; i < times; ++i) work(i);
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = (k + turn) % 2;
            const double start = threadCpuMs();
            if (which) work(times);
            else
                for (int i = 0; i < times; ++i) work(i);
            ms[which] += threadCpuMs() - start;
        }
        turn ^= 1;
    }
    const int small = static_cast<int>(state.range(0)), large = static_cast<int>(state.range(1));
    state.counters[label(small)] = benchmark::Counter(ms[0] / times, benchmark::Counter::kAvgIterations);
    state.counters[label(large)] = benchmark::Counter(ms[1], benchmark::Counter::kAvgIterations);
}

// The replies of inTurns(): the small ones, then the large one.
std::vector<const std::string*> growthReplies(benchmark::State& state) {
    const int small = static_cast<int>(state.range(0)), large = static_cast<int>(state.range(1));
    std::vector<const std::string*> replies;
    for (int i = 0; i < large / small; ++i) replies.push_back(&reply(small, i * small));
    replies.push_back(&reply(large));
    return replies;
}

void growth(benchmark::State& state) {
    const auto replies = growthReplies(state);
    inTurns(state, static_cast<int>(replies.size()) - 1,
            [&](int i) { keep(trevalyne::Trainer::readSearchBody(*replies[static_cast<std::size_t>(i)])); });
}

// The masked copy a console line prints, growing as the decoding does.
void printableGrowth(benchmark::State& state) {
    std::vector<std::optional<net::JSON>> values;
    for (const std::string* bytes : growthReplies(state)) values.push_back(net::decodeJSON(*bytes));
    inTurns(state, static_cast<int>(values.size()) - 1,
            [&](int i) { keep(trevalyne::Reply::printable(values[static_cast<std::size_t>(i)])); });
}

}  // namespace

void registerJsonBenchmarks() {
    const int small = quick() ? 1000 : 5000, big = quick() ? 4000 : 20000;
    // The raw parse at both sizes shows the library's own growth beside ours.
    struct Sized {
        Named benchmark;
        std::vector<int> sizes;
    };
    for (const auto& [named, sizes] : {Sized{{"json/raw-parse", rawParse}, {small, big}},
                                       Sized{{"json/decode-search", decode}, {small}}}) {
        auto* b = benchmark::RegisterBenchmark(named.name, named.fn)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int n : sizes) b->Arg(n);
        // A large reply takes one iteration per repetition otherwise, and that
        // one meets a heap the earlier benchmarks gave back: warm it first.
        if (!quick()) b->MinWarmUpTime(0.2)->MinTime(0.5);
    }
    for (const Named& named : {Named{"json/decode-growth", growth}, Named{"json/printable-growth", printableGrowth}}) {
        auto* pair = benchmark::RegisterBenchmark(named.name, named.fn)->Args({small, big})->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!quick()) pair->MinWarmUpTime(0.3)->MinTime(2.0);
    }
    const std::string s = std::to_string(small), b = std::to_string(big);
    addRow({"search reply decoded into models vs raw parse (" + s + " trainers)", "json/decode-search/" + s,
            "json/raw-parse/" + s, 1.3});
    addRow({"search reply decoding, " + b + " vs " + s + " trainers", "json/decode-growth/" + s + "/" + b,
            "json/decode-growth/" + s + "/" + b, 4.4, label(big), label(small)});
    addRow({"masked console copy, " + b + " vs " + s + " trainers", "json/printable-growth/" + s + "/" + b,
            "json/printable-growth/" + s + "/" + b, 4.4, label(big), label(small)});
}

}  // namespace bench
