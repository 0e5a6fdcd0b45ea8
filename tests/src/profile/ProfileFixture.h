/*
 * Shared base for the profile screen tests. It builds trainers with fixed default texts and fills
 * a TrainerDetailsScreen from one, as the trainer list's row tap does. It also forms single review
 * objects and the backend's reviews reply around them. Because profileOf empties both global
 * review lists, every screen starts with none, and a test can wait for an exact count of loaded
 * reviews.
 */
#pragma once
// Profile screen tests: a navigation stack, a fake backend, and a profile
// filled the way the trainer list's row tap fills it.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/Trainer.h"
#include "profile/TrainerDetailsScreen.h"
#include "support/NavigationFixture.h"

namespace profiletest {

using nlohmann::ordered_json;

class ProfileTest : public screentest::NavigationTest {
protected:
    ProfileTest() : NavigationTest("/tmp/trevalyne-profile-XXXXXX") {}

    // Each call makes a new Trainer, so a test can change its fields without touching another's.
    // Only name, specialities and id vary; rating 4 and the three texts are fixed.
    static std::shared_ptr<trevalyne::Trainer> trainer(const std::string& name, const std::string& specialities = "Yoga",
                                                       const std::string& id = "7") {
        auto t = std::make_shared<trevalyne::Trainer>();
        t->host_id = id;
        t->firstname = name;
        t->specialities = specialities;
        t->accolades = "Coach.";
        t->experience = "5";
        t->past = "Gym.";
        t->rating = 4;
        return t;
    }

    // As the trainer list's row tap fills the profile before pushing it.
    static std::shared_ptr<trevalyne::TrainerDetailsScreen> profileOf(const std::shared_ptr<trevalyne::Trainer>& t) {
        auto screen = std::make_shared<trevalyne::TrainerDetailsScreen>();
        screen->trainerData = t;
        for (char c : t->specialities)
            if (c == ',') screen->specialtiesCount += 1;
        screen->trainerID = t->host_id;
        screen->trainerHeader->name->setText(t->firstname);
        screen->trainerHeader->photo->setImage(t->image);
        screen->trainerHeader->stars->rating = t->rating;
        screen->trainerHeader->stars->displayStars();
        // The review lists are global. Emptying them here keeps one screen's reviews out of the
        // next and makes size checks such as trainerReviews().size() == 10 count only this load.
        trevalyne::trainerReviews().clear();
        trevalyne::trainerReviewsNoComment().clear();
        return screen;
    }

    static ordered_json review(const std::string& first, const std::string& comment, const std::string& rating = "4") {
        return {{"comments", comment}, {"firstname", first}, {"lastname", "Lee"}, {"rating", rating}};
    }
    static ordered_json reviewsReply(const ordered_json& list) {
        // Every reply carries an average of 4.2, which later tests read as four gold stars in the
        // header.
        return {{"result", "success"}, {"data", {{"avgRating", 4.2}, {"reviews", list}}}};
    }
};

}  // namespace profiletest
