// Layout + draw of every screen at 375x667 @2x. To add a screen, add a line
// to the table in screens(); its two rows and benchmarks follow from it.
#include <memory>

#include "Bench.h"
#include "app/OnBoarding.h"
#include "app/StartScreen.h"
#include "auth/ForgotPassword.h"
#include "auth/GetStarted.h"
#include "auth/Login.h"
#include "account/ChangeEmail.h"
#include "account/ChangePassword.h"
#include "account/InviteFriends.h"
#include "account/MyAccount.h"
#include "auth/ResetPassword.h"
#include "backend/AppState.h"
#include "backend/Workouts.h"
#include "contacts/AddressBook.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "booking/AdditionalComments.h"
#include "booking/RebookFilter.h"
#include "booking/RebookTrainer.h"
#include "booking/ReviewDetails.h"
#include "payment/AddCreditCard.h"
#include "payment/AddPromoCode.h"
#include "payment/CreditCardInput.h"
#include "payment/PassportMenu.h"
#include "payment/PaymentDetails.h"
#include "payment/PaymentOptions.h"
#include "profile/TrainerDetails.h"
#include "profile/TrainerDetailsScreen.h"
#include "foundation/RunLoop.h"
#include "location/PlacesAutocomplete.h"
#include "search/TrainerFilter.h"
#include "search/Trainers.h"
#include "render/Renderer.h"
#include "testing/Driver.h"
#include "ui/Image.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/MyWorkouts.h"
#include "workouts/RateTrainer.h"
#include "workouts/WorkoutDetails.h"

namespace bench {

namespace {

// A profile as the trainer list fills it (its reviews load from the backend).
std::shared_ptr<ui::ViewController> profileScreen() {
    // The header's name label is set from the same trainer as trainerData, so the profile's
    // heading matches the data behind it.
    auto trainer = std::make_shared<trevalyne::Trainer>();
    trainer->firstname = "Ana";
    trainer->specialities = "Yoga,Boxing,Pilates";
    trainer->accolades = "Ten years of coaching people of every level, from first steps to marathons.";
    trainer->experience = "10";
    trainer->past = "City Gym, Harbour Fitness";
    auto screen = std::make_shared<trevalyne::TrainerDetailsScreen>();
    screen->trainerData = trainer;
    // This is 3 because the specialities string holds three comma-separated entries (Yoga, Boxing,
    // Pilates); the two must be changed together.
    screen->specialtiesCount = 3;
    screen->trainerHeader->name->setText(trainer->firstname);
    return screen;
}

// A booking review as the trainer profile fills it, for a client paying per
// session with a card on file (no plan chooser over it).
std::shared_ptr<ui::ViewController> reviewScreen() {
    // These globals are written inside the factory because show() resets app state just before it
    // calls make(). If they were set any earlier, that reset would clear them.
    trevalyne::user()->stripeCustomer = "cus_1";
    trevalyne::user()->ccBrand = "Visa";
    trevalyne::user()->ccLast4 = "4242";
    trevalyne::paymentSelected() = true;
    auto screen = std::make_shared<trevalyne::ReviewDetails>();
    screen->trainerSpecialties = {"Yoga", "Boxing", "Pilates"};
    screen->reviewHeader->name->setText("Ana");
    screen->reviewInfo->date->setText("Tuesday, December 1, 2015 at 2:00 PM");
    screen->reviewInfo->location->setText("1 Main St");
    screen->reviewInfo->classSize->setText("1-On-1");
    screen->reviewInfo->classType->setText("Yoga");
    return screen;
}

// A rebooking form as the past-workouts list fills it, date picker open.
std::shared_ptr<ui::ViewController> rebookForm() {
    // Like the review screen's payment state, this global search location is set within make(),
    // after show() has reset app state.
    trevalyne::search()->location = "1 Main St";
    auto screen = std::make_shared<trevalyne::RebookFilter>();
    screen->trainerClassTypes = std::vector<std::string>{"Yoga", "Boxing"};
    // Two days with three slots in all. The keys and the times within a day are listed out of date
    // and time order.
    screen->availability = net::JSON{{"2030-01-05", {"10:00:00", "08:00:00"}}, {"2030-01-04", {"09:00:00"}}};
    screen->trainerName = "Ana";
    screen->trainerID = "t1";
    return screen;
}

}  // namespace

// A function-local static built once on first call. The reference returned here stays valid until
// exit, and registerScreenBenchmarks captures entries by reference on the strength of that.
const std::vector<Screen>& screens() {
    // An entry whose third field is false is set as the window's root instead of being shown in
    // navigation; see show().
    static const std::vector<Screen> table = {
        {"start screen", [] { return std::make_shared<trevalyne::StartScreen>(); }},
        {"introduction", [] { return std::make_shared<trevalyne::OnBoarding>(); }, false},
        {"log in", [] { return std::make_shared<trevalyne::Login>(); }},
        {"get started", [] { return std::make_shared<trevalyne::GetStarted>(); }},
        {"forgot password", [] { return std::make_shared<trevalyne::ForgotPassword>(); }},
        {"reset password", [] { return std::make_shared<trevalyne::ResetPassword>(); }},
        {"my workouts", [] {
             // A full screen of rows: upcoming and past workouts.
             for (int i = 0; i < 8; ++i) {
                 // Rows 0 to 3 go to the upcoming list and rows 4 to 7 to the past list. Each day
                 // is the prefix followed by the single digit i, so i must stay below 10.
                 auto w = std::make_shared<trevalyne::Workouts>();
                 w->id = std::to_string(i);
                 w->date = "2024-03-1" + std::to_string(i);
                 w->start = "09:00:00";
                 w->trainerName = "Sam";
                 w->trainerImage = w->trainerThumbnailImage = ui::Image::named("trevalyne_trainerPhoto");
                 (i < 4 ? trevalyne::upcomingWorkouts() : trevalyne::pastWorkouts()).push_back(w);
             }
             // The screen is made only after both global workout lists are filled.
             return std::make_shared<trevalyne::MyWorkouts>();
         }},
        {"workout details", [] {
             // The labels are filled directly on the details view; no workout object is involved.
             auto details = std::make_shared<trevalyne::WorkoutDetails>();
             details->name->setText("Sam");
             details->location->setText("633 W 5th St, Los Angeles, CA 90071");
             details->date->setText("Tuesday, March 12, 2024 at 9:00 AM");
             details->comments->setText("Tough but fun.");
             return details;
         }},
        {"rate trainer", [] { return std::make_shared<trevalyne::RateTrainer>(); }},
        {"my account", [] { return std::make_shared<trevalyne::MyAccount>(); }},
        {"change email", [] { return std::make_shared<trevalyne::ChangeEmail>(); }},
        {"change password", [] { return std::make_shared<trevalyne::ChangePassword>(); }},
        {"invite friends", [] {
             // The contacts store is filled with the sample people and marked authorized before
             // the screen is constructed.
             contacts::store::setPeople(contacts::store::samplePeople());
             contacts::store::setAuthorizationStatus(contacts::AuthorizationStatus::Authorized);
             return std::make_shared<trevalyne::InviteFriends>();
         }},
        {"trainer profile", [] { return profileScreen(); }},
        {"older trainer profile", [] { return std::make_shared<trevalyne::TrainerDetails>(); }},
        {"plan chooser", [] { return std::make_shared<trevalyne::PaymentOptions>(); }},
        {"plan details", [] { return std::make_shared<trevalyne::PaymentDetails>(); }},
        {"passport purchase", [] { return std::make_shared<trevalyne::CreditCardInput>(); }},
        {"card only", [] { return std::make_shared<trevalyne::AddCreditCard>(); }},
        {"promo code", [] { return std::make_shared<trevalyne::AddPromoCode>(); }},
        {"passport menu", [] { return std::make_shared<trevalyne::PassportMenu>(); }},
        {"booking review", [] { return reviewScreen(); }},
        {"rebooking review", [] { return std::make_shared<trevalyne::RebookTrainer>(); }},
        {"comment editor", [] { return std::make_shared<trevalyne::AdditionalComments>(); }},
        {"rebooking form", [] { return rebookForm(); }},
        {"home screen", [] { return std::make_shared<trevalyne::TrainerFilter>(); }},
        {"place picker", [] { return std::make_shared<trevalyne::PlacesAutocomplete>("bench-key"); }, false},
        {"trainer list", [] { return std::make_shared<trevalyne::Trainers>(); }},
    };
    // Returns the static table, shared by every caller.
    return table;
}

namespace {

// Depth-first over the whole tree: every view is marked as needing layout. Without this, a settled
// window has nothing pending, and layoutIfNeeded would return almost at once.
void invalidate(ui::View& view) {
    view.setNeedsLayout();
    for (auto& sub : view.subviews()) invalidate(*sub);
}

// The screen shown in a fresh 375x667 window, transitions ended.
std::unique_ptr<testing::Driver> show(const Screen& screen) {
    // Each show starts from a cleared main run loop and cleared app state, so queued work or
    // filled globals from an earlier benchmark do not carry into this one.
    foundation::RunLoop::main().reset();
    trevalyne::resetAppState();
    auto driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
    trevalyne::resetKitGlobals();
    // make() runs only after every reset, so the state each factory sets stays in place for the
    // screen.
    if (screen.inNavigation) driver->showInNavigation(screen.make());
    else driver->setRoot(screen.make());
    // Pending transitions are run to their end before the first layout, so timing starts from a
    // screen at rest.
    driver->settle();
    driver->layout();
    return driver;
}

// Only the body of the range-for loop is timed. Setup in show() is excluded, and each iteration
// measures one full relayout of the window with no drawing.
void layoutOnly(benchmark::State& state, const Screen& screen) {
    auto driver = show(screen);
    for (auto _ : state) {
        invalidate(driver->window());
        driver->window().layoutIfNeeded();
    }
}

// A frame of a screen already on show: its first frame, which renders its
// pictures into the raster cache, is drawn before timing (the launch row
// measures a first frame); otherwise one slow first frame fixes the
// iteration count of every interleaved repetition at one.
void layoutAndDraw(benchmark::State& state, const Screen& screen) {
    // The 2 passed to renderWindow is the @2x scale of the 375x667 window. The untimed render here
    // is the first frame that the comment above describes.
    auto driver = show(screen);
    keep(render::renderWindow(driver->window(), 2));
    for (auto _ : state) {
        invalidate(driver->window());
        driver->window().layoutIfNeeded();
        // Each timed iteration lays out the whole invalidated tree again and then draws a full
        // frame, so the draw time includes a complete layout.
        keep(render::renderWindow(driver->window(), 2));
    }
}

}  // namespace

// Each screen gets two benchmarks and two rows. The lambdas hold a reference into the static
// table, which outlives registration and every run.
void registerScreenBenchmarks() {
    for (const Screen& screen : screens()) {
        const std::string layout = "screen/layout/" + screen.name;
        const std::string draw = "screen/layout+draw/" + screen.name;
        // Names take the form screen/layout/<name> and screen/layout+draw/<name>. Both benchmarks
        // report in milliseconds of wall-clock time.
        benchmark::RegisterBenchmark(layout.c_str(), [&screen](benchmark::State& s) { layoutOnly(s, screen); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(draw.c_str(), [&screen](benchmark::State& s) { layoutAndDraw(s, screen); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        // Each row points at the benchmark registered just above. The empty third field names no
        // bare-program counterpart, unlike the web rows. The draw row is added before the layout
        // row.
        addRow({"layout + draw, " + screen.name, draw, "", 4});
        addRow({"layout, " + screen.name, layout, "", 0.5});
    }
}

}  // namespace bench
