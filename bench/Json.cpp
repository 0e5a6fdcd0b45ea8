// Decoding a trainer search reply into the models against the raw parse of
// the same bytes, and its growth from 5,000 to 20,000 trainers.
#include <string>

#include <nlohmann/json.hpp>

#include "Bench.h"
#include "backend/Reply.h"
#include "backend/Trainer.h"
#include "net/HTTPClient.h"

namespace bench {

namespace {

// A reply like the search endpoint's: an object of numbered entries.
std::string searchReply(int trainers) {
    std::string out = "{";
    for (int i = 0; i < trainers; ++i) {
        const std::string n = std::to_string(i);
        if (i) out += ',';
        out += "\"" + n + "\":{\"host_id\":\"" + n + "\",\"firstname\":\"Trainer " + n +
               "\",\"username\":\"trainer" + n + "\",\"avatarUrl\":\"https://photos.example/" + n +
               ".jpg\",\"thumbnailUrl\":\"https://photos.example/t" + n +
               ".jpg\",\"accolades\":\"Ten years\",\"specialities\":\"Yoga, Boxing\",\"certification\":\"NASM\","
               "\"experience\":\"5\",\"past\":\"Gym\",\"rating\":4.5,\"description\":\"Strength and conditioning\","
               "\"result\":{\"date\":\"2024-03-10\",\"time\":\"10:00\"}}";
    }
    return out + "}";
}

const std::string& reply(int trainers) {
    static std::map<int, std::string> cache;
    auto& s = cache[trainers];
    if (s.empty()) s = searchReply(trainers);
    return s;
}

void rawParse(benchmark::State& state) {
    const std::string& bytes = reply(static_cast<int>(state.range(0)));
    for (auto _ : state) keep(nlohmann::json::parse(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// What the client and the search reader do with a reply: decode it, then
// fill one model per entry.
void decode(benchmark::State& state) {
    const std::string& bytes = reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::optional<net::JSON> value = net::decodeJSON(bytes);
        std::vector<std::shared_ptr<trevalyne::Trainer>> found;
        for (const auto& entry : *value) {
            auto trainer = std::make_shared<trevalyne::Trainer>();
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != "description") trainer->setValue(it.key(), it.value());
            found.push_back(std::move(trainer));
        }
        keep(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The masked copy a console line prints.
void printable(benchmark::State& state) {
    const std::optional<net::JSON> value = net::decodeJSON(reply(static_cast<int>(state.range(0))));
    for (auto _ : state) keep(trevalyne::Reply::printable(value));
}

}  // namespace

void registerJsonBenchmarks() {
    const int small = quick() ? 1000 : 5000, big = quick() ? 4000 : 20000;
    for (auto [name, fn] : {Named{"json/raw-parse", rawParse}, Named{"json/decode-search", decode},
                            Named{"json/printable", printable}})
    {
        // A large reply takes one iteration per repetition otherwise, and that
        // one meets a heap the earlier benchmarks gave back: warm it first.
        auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(small)->Arg(big)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!quick()) b->MinWarmUpTime(0.2)->MinTime(0.5);
    }
    const std::string s = std::to_string(small), b = std::to_string(big);
    addRow({"search reply decoded into models vs raw parse (" + s + " trainers)", "json/decode-search/" + s,
            "json/raw-parse/" + s, 1.3});
    addRow({"search reply decoding, " + b + " vs " + s + " trainers", "json/decode-search/" + b,
            "json/decode-search/" + s, 4.4});
    addRow({"masked console copy, " + b + " vs " + s + " trainers", "json/printable/" + b, "json/printable/" + s, 4.4});
}

}  // namespace bench
