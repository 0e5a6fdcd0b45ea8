#include "backend/Trainer.h"

#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Reply.h"
#include "backend/Reviews.h"

namespace trevalyne {

const char* const Trainer::searchFailedMessage = "We could not search for trainers right now. Please try again.";

bool Trainer::setValue(const std::string& key, const net::JSON& value) {
    static const std::pair<const char*, std::string Trainer::*> texts[] = {
        {"host_id", &Trainer::host_id},
        {"avatarUrl", &Trainer::avatarUrl},
        {"thumbnailUrl", &Trainer::thumbnailUrl},
        {"firstname", &Trainer::firstname},
        {"accolades", &Trainer::accolades},
        {"specialities", &Trainer::specialities},
        {"username", &Trainer::username},
        {"certification", &Trainer::certification},
        {"experience", &Trainer::experience},
        {"past", &Trainer::past},
    };
    if (Reply::setNamedField<Trainer>(*this, key, value, texts)) return true;
    if (key == "result" && value.is_object()) {
        result = value;
        return true;
    }
    if (key == "rating" && value.is_number()) {
        rating = value.get<double>();
        return true;
    }
    return false;
}

bool Trainer::isBackendPick() const { return firstname == "Trevalyne's Choice" || firstname == "Let Us Choose"; }

void Trainer::fetchImage(ImageCompletion completion) {
    std::shared_ptr<Trainer> self = weak_from_this().lock();
    if (!self) self = std::make_shared<Trainer>(*this);
    const std::string first = PhotoDownload::address(avatarUrl);
    if (PhotoDownload::isPlaceholderAddress(thumbnailUrl)) thumbnailUrl = avatarUrl;
    const std::string second = PhotoDownload::address(thumbnailUrl);
    PhotoDownload::fetch(first, self, [self](auto photo) { self->thumbnailImage = std::move(photo); }, completion);
    PhotoDownload::fetch(second, self, [self](auto photo) { self->image = std::move(photo); }, completion);
}

void Trainer::getAvailability(const std::string& id, AvailabilityCompletion completion) {
    Reply::send(net::Method::GET, "trainersInfo", net::Parameters{{"id", id}},
                [completion](const auto& reply, const auto& error) { readAvailability(reply, error, completion); });
}

void Trainer::readAvailability(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                               const AvailabilityCompletion& completion) {
    auto fail = [&](const char* why) {
        completion(net::JSON::object(), {}, std::string(), Reply::failure(error, why));
    };
    const net::JSON* body = Reply::fields(reply);
    if (!body) return fail("availability reply is not JSON");
    net::JSON slots = net::JSON::object();
    std::vector<std::string> types;
    std::string message;
    auto available = body->find("slots-available");
    if (available != body->end()) {
        bool emptyList = available->is_array() && available->empty();
        if (!available->is_object() && !emptyList) return fail("free slots are not an object");
        if (available->empty())
            message = "empty";
        else
            slots = *available;
    }
    auto offered = body->find("classType");
    if (offered != body->end()) {
        if (!offered->is_array()) return fail("class types are not a list");
        for (const auto& type : *offered) {
            if (!type.is_string()) return fail("a class type is not a text");
            types.push_back(type.get<std::string>());
        }
    }
    completion(slots, types, message, error);
}

void Trainer::search(const std::string& goal, const std::string& zipcode, const std::string& date,
                     const std::string& time, SearchCompletion completion) {
    Reply::send(net::Method::GET, "trainerslist",
                net::Parameters{{"goal", goal}, {"zipcode", zipcode}, {"date", date}, {"time", time}},
                [completion](const auto& reply, const auto& error) { readSearch(reply, error, completion); });
}

void Trainer::readSearch(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                         const SearchCompletion& completion) {
    auto fail = [&](const char* why) { completion(std::string(searchFailedMessage), Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    if (!body) return fail("trainer list is not an object");

    // Read every entry before keeping any, so that a bad entry keeps nothing.
    struct Found {
        std::shared_ptr<Trainer> trainer;
        bool pick;
        bool refused;
    };
    std::vector<Found> found;
    std::string message;
    for (const auto& entry : *body) {
        if (!entry.is_object()) return fail("a trainer entry is not an object");
        auto trainer = std::make_shared<Trainer>();
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "description") trainer->setValue(it.key(), it.value());
        bool pick = trainer->isBackendPick();
        bool refused = false;
        if (pick) {
            auto problem = trainer->result.find("error");
            if (problem != trainer->result.end()) {
                if (!problem->is_string()) return fail("the pick's error is not a text");
                message = problem->get<std::string>();
                refused = true;
            }
        }
        found.push_back({trainer, pick, refused});
    }

    for (const auto& [trainer, pick, refused] : found) {
        Reviews::getTrainerRating(trainer->host_id, [trainer = trainer](const std::optional<double>& average,
                                                                       const std::optional<net::Error>&) {
            if (average) trainer->rating = *average;
        });
        if (refused) continue;
        (pick ? trevalyneTrainer() : trainers()).push_back(trainer);
    }
    auto& list = trainers();
    const auto picks = trevalyneTrainer();
    list.insert(list.end(), picks.begin(), picks.end());
    completion(message, error);
}

void Trainer::addToCart(const std::string& accessToken, const std::string& trainer_id, const std::string& date,
                        const std::string& time, const std::string& session_class_type, const std::string& location,
                        const std::string& comments, CartCompletion completion) {
    Reply::send(net::Method::POST, "cart",
                net::Parameters{{"access_token", accessToken},
                                {"trainer_id", trainer_id},
                                {"date", date},
                                {"time", time},
                                {"session_class_type", session_class_type},
                                {"location", location},
                                {"comments", comments}},
                [completion](const auto& reply, const auto& error) { readCart(reply, error, completion); });
}

void Trainer::readCart(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                       const CartCompletion& completion) {
    // A cart the backend refused must not be booked.
    completion(Reply::refusalOf(reply, error));
}

void Trainer::bookTrainer(const std::string& accessToken, const std::string& workout_size, BookCompletion completion) {
    Reply::send(net::Method::POST, "book", net::Parameters{{"access_token", accessToken}, {"workout_size", workout_size}},
                [completion](const auto& reply, const auto& error) { readBooking(reply, error, completion); });
}

void Trainer::readBooking(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const BookCompletion& completion) {
    auto fail = [&](const char* why) { completion(std::string("error"), std::string(), Reply::failure(error, why)); };
    const net::JSON* body = Reply::fields(reply);
    if (!body) return fail("booking reply is not JSON");
    std::string result;
    std::string errors;
    auto resultField = body->find("result");
    if (resultField != body->end()) {
        if (!resultField->is_string()) return fail("booking result is not a text");
        result = resultField->get<std::string>();
    }
    auto errorsField = body->find("errors");
    if (errorsField != body->end()) {
        if (!errorsField->is_array()) return fail("booking errors are not a list");
        errors = errorsField->dump(-1, ' ', false, net::JSON::error_handler_t::replace);
    }
    completion(result, errors, error);
}

}  // namespace trevalyne
