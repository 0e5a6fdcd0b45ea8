// The places web API client against the loopback fake: what it asks, how it
// escapes, which replies it takes and what it prints for the others.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LocationFixture.h"
#include "location/Place.h"
#include "ui/Application.h"

using namespace trevalyne;
using locationtest::autocompletePath;
using locationtest::detailsPath;

namespace {

class PlacesClientTest : public locationtest::LocationTest {
protected:
    // Sends one autocomplete for `text` and waits for its outcome: the reply
    // handed to the callback, or a console line.
    std::optional<PlacesJSON> autocomplete(const std::string& text, const std::string& key = "test-key") {
        std::optional<PlacesJSON> got;
        const std::size_t before = places->requests().size();
        PlacesRequestHelpers::doRequest(PlacesRequestHelpers::endpoint(PlacesRequestHelpers::autocompletePath),
                                        {{"input", text}, {"key", key}, {"types", description(PlaceType::All)}},
                                        [&](const PlacesJSON& reply) {
                                            EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
                                            got = reply;
                                        });
        places->waitForRequests(before + 1);
        pump([&] { return got.has_value() || printedStarting("Places"); });
        drain();
        return got;
    }
};

TEST_F(PlacesClientTest, QueryOrderAndEscaping) {
    places->on(autocompletePath, FakeBackend::json(FakePlaces::predictions({})));
    struct Case {
        std::string input;
        std::string query;
    } cases[] = {
        {"12 Main St", "input=12%20Main%20St&key=test-key&types="},
        {"a/b+c&d", "input=a%2Fb%2Bc%26d&key=test-key&types="},
        {"café", "input=caf%C3%A9&key=test-key&types="},
        {"x-y.z_w~1,#", "input=x-y.z_w~1%2C%23&key=test-key&types="},
    };
    for (const auto& c : cases) {
        autocomplete(c.input);
        ASSERT_FALSE(places->requests().empty());
        EXPECT_EQ(places->requests().back().query, c.query) << c.input;
        EXPECT_EQ(places->requests().back().path, autocompletePath);
    }
    EXPECT_EQ(PlacesRequestHelpers::query({}), "");
    EXPECT_EQ(description(PlaceType::Regions), "(regions)");
    EXPECT_EQ(description(PlaceType::Cities), "(cities)");
    EXPECT_EQ(description(PlaceType::Geocode), "geocode");
}

TEST_F(PlacesClientTest, DetailsPutKeyBeforePlaceIdAndAnEmptyKeyWithoutOne) {
    places->on(detailsPath, FakeBackend::json(FakePlaces::details("12 Main St, Los Angeles, CA 90012, USA", 34.05, -118.24)));
    Place place("abc/1", "12 Main St");
    std::optional<PlaceDetails> got;
    place.getDetails([&](const PlaceDetails& d) {
        EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
        got = d;
    });
    ASSERT_TRUE(pump([&] { return got.has_value(); }));
    EXPECT_EQ(places->requests().back().query, "key=&placeid=abc%2F1");
    EXPECT_EQ(got->name, "12 Main St, Los Angeles, CA 90012, USA");
    EXPECT_DOUBLE_EQ(got->latitude, 34.05);
    EXPECT_DOUBLE_EQ(got->longitude, -118.24);
    EXPECT_TRUE(got->raw.contains("status"));
    EXPECT_EQ(got->description(), "PlaceDetails: 12 Main St, Los Angeles, CA 90012, USA, )");
    EXPECT_TRUE(printed("ADDRESS: 12 Main St, Los Angeles, CA 90012, USA"));

    place.apiKey = "k";
    got.reset();
    place.getDetails([&](const PlaceDetails& d) { got = d; });
    ASSERT_TRUE(pump([&] { return got.has_value(); }));
    EXPECT_EQ(places->requests().back().query, "key=k&placeid=abc%2F1");
}

TEST_F(PlacesClientTest, EachFailurePrintsItsLineAndCallsNothing) {
    struct Case {
        FakeBackend::Response reply;
        std::string line;
    } cases[] = {
        {FakeBackend::drop(), "Places Error: "},
        {FakeBackend::raw("oops", "text/plain", 500), "Places Error: Invalid status code 500 from API"},
        {FakeBackend::raw("", "application/json", 200), "Places Error: The data could not be read because it is empty."},
        {FakeBackend::raw("<html>", "text/html", 200),
         "Places Error: The data could not be read because it isn't in the correct format."},
        {FakeBackend::raw("[1,2]", "application/json", 200), "Places Error: The reply is not a JSON object"},
        {FakeBackend::json({{"status", "ZERO_RESULTS"}, {"predictions", nlohmann::json::array()}}),
         "Places API Error: ZERO_RESULTS"},
    };
    for (auto& c : cases) {
        foundation::Console::shared().clear();
        places->queue(autocompletePath, c.reply);
        EXPECT_FALSE(autocomplete("12 Main St", "secret-key").has_value()) << c.line;
        auto lines = console();
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        // No line names the address, its query or the key.
        EXPECT_EQ(lines[0].find("secret-key"), std::string::npos);
        EXPECT_EQ(lines[0].find("127.0.0.1"), std::string::npos);
        EXPECT_EQ(lines[0].find("Main"), std::string::npos);
    }
}

TEST_F(PlacesClientTest, AReplyWithoutStatusIsTakenAndTheIndicatorGoesOff) {
    places->on(autocompletePath, FakeBackend::json({{"predictions", {{{"place_id", "p1"}, {"description", "One"}}}}}));
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    auto reply = autocomplete("One");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // A status that is not a text passes too.
    places->on(autocompletePath, FakeBackend::json({{"status", 1}, {"predictions", nlohmann::json::array()}}));
    EXPECT_TRUE(autocomplete("One").has_value());
}

TEST_F(PlacesClientTest, PredictionsAndDetailsNeedTheirFields) {
    EXPECT_NE(Place::fromPrediction({{"place_id", "a"}, {"description", "A"}}, "k"), nullptr);
    EXPECT_EQ(Place::fromPrediction({{"description", "A"}}, "k"), nullptr);
    EXPECT_EQ(Place::fromPrediction({{"place_id", 3}, {"description", "A"}}, "k"), nullptr);
    EXPECT_EQ(Place::fromPrediction(PlacesJSON::array(), "k"), nullptr);
    EXPECT_EQ(Place::fromPrediction({{"place_id", "a"}, {"description", "A"}}, "k")->apiKey, "k");

    EXPECT_TRUE(PlaceDetails::fromJSON(FakePlaces::details("A", 1, 2)).has_value());
    PlacesJSON noLat = FakePlaces::details("A", 1, 2);
    noLat["result"]["geometry"]["location"].erase("lat");
    EXPECT_FALSE(PlaceDetails::fromJSON(noLat).has_value());
    PlacesJSON textLat = FakePlaces::details("A", 1, 2);
    textLat["result"]["geometry"]["location"]["lat"] = "1";
    EXPECT_FALSE(PlaceDetails::fromJSON(textLat).has_value());
    EXPECT_FALSE(PlaceDetails::fromJSON({{"status", "OK"}}).has_value());
    EXPECT_FALSE(PlaceDetails::fromJSON({{"result", {{"formatted_address", 5}}}}).has_value());
}

TEST_F(PlacesClientTest, ChecksRunOffTheMainThread) {
    std::atomic<bool> offMain{false};
    std::thread worker([&] {
        offMain = !foundation::RunLoop::main().isMainThread();
        PlacesRequestHelpers::handleResponse(std::nullopt, std::nullopt, std::nullopt, [](const PlacesJSON&) {});
    });
    worker.join();
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(printed("Places Error: No response from API"));
}

}  // namespace
