// What an accepted booking reports to the attribution and web-analytics
// trackers, for each plan, plan counter and class size.
#include <gtest/gtest.h>

#include "BookingFixture.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

// Drives the review screen's trackPurchase with the user's plan counters, the single-session price
// and the class size set per case, then compares the recorded SDK calls with the expected reports
// built by report. The call log is cleared before each call, so only that call's entries are
// compared. A second test checks that only the rebooking review writes a console line.
class PurchaseTrackingTest : public BookingTest {};

// One row of the table; classSize is matched case-sensitively, as the "Small-Group" row ending in
// C shows.
struct PurchaseCase {
    const char* name;
    double passport, remaining, used, singlePrice;
    const char* classSize;
    // Empty when nothing is reported.
    std::vector<std::string> reports;
};

// Builds the three calls one accepted purchase should produce: an attribution event, then an
// Analytics transaction and item sharing one id. revenueText and amount are passed separately
// because their formatting differs, e.g. "169.00" against "169".
std::vector<std::string> report(const std::string& event, const std::string& revenueText, const std::string& id,
                                const std::string& item, const std::string& sku, const std::string& category,
                                const std::string& amount) {
    return {"Attribution.trackEvent(" + event + ", currency=USD, revenue=" + revenueText + ")",
            "Analytics.send(transaction, transactionId=" + id + ", affiliation=Purchase, revenue=" + amount +
                ", tax=0, shipping=0, currencyCode=USD)",
            "Analytics.send(item, transactionId=" + id + ", name=" + item + ", sku=" + sku + ", category=" + category +
                ", price=" + amount + ", quantity=1, currencyCode=USD)"};
}

// Keeps only Attribution calls and Analytics send calls, in logged order, so other SDK traffic
// cannot break the exact comparison.
std::vector<std::string> purchaseCalls() {
    std::vector<std::string> out;
    for (const auto& c : sdk::CallLog::shared().calls())
        if (c.sdk == "Attribution" || (c.sdk == "Analytics" && c.method == "send")) out.push_back(c.describe());
    return out;
}

TEST_F(PurchaseTrackingTest, EachPlanAndClassSizeReportsItsCase) {
    // The monthly-charge cases A and D are expected whenever remaining equals the plan size, even
    // with orders used; partial use reports nothing.
    const auto A = report("Passport 4 User : Monthly Charge", "169.00", "passport4_monthly", "Passport 4 User",
                          "passport4", "Monthly Charge", "169");
    const auto B = report("Passport 4 User - 0 Remaining : small-group", "50.00", "passport4_0_remaining_group",
                          "Passport 4 User", "passport4_0_remaining_group", "0 Remaining : small-group", "50");
    const auto C = report("Passport 4 User - 0 Remaining : 1-On-1", "40.00", "passport4_0_remaining_single",
                          "Passport 4 User", "passport4_0_remaining_single", "0 Remaining : 1-On-1", "40");
    const auto D = report("Passport 8 User : Monthly Charge", "299.00", "passport8_monthly", "Passport 8 User",
                          "passport8", "Monthly Charge", "299");
    const auto E = report("Passport 8 User - 0 Remaining : small-group", "50.00", "passport8_0_remaining_group",
                          "Passport 8 User", "passport8_0_remaining_group", "0 Remaining : small-group", "50");
    const auto F = report("Passport 8 User - 0 Remaining : 1-On-1", "40.00", "passport8_0_remaining_single",
                          "Passport 8 User", "passport8_0_remaining_single", "0 Remaining : 1-On-1", "40");
    // Small-group revenue is the single price plus 10 with one decimal: a price of 50 gives
    // "60.0", while 1-On-1 gives "50" unpadded.
    const auto G = report("Single Session User : small-group", "60.0", "group_session", "Single Session User",
                          "group_session", "small-group", "60");
    const auto H = report("Single Session User : 1-On-1", "50", "single_session", "Single Session User",
                          "single_session", "1-On-1", "50");
    const auto Gcents = report("Single Session User : small-group", "59.5", "group_session", "Single Session User",
                               "group_session", "small-group", "59.5");
    const auto Hcents = report("Single Session User : 1-On-1", "49.5", "single_session", "Single Session User",
                               "single_session", "1-On-1", "49.5");
    // Plans of 0, 1 and 2 count as single sessions. Plans 4 and 8 at zero or negative remaining
    // report the 0 Remaining case: small-group only on an exact "small-group", otherwise 1-On-1,
    // even for an empty size.
    const PurchaseCase cases[] = {
        {"A: plan 4, none used", 4, 4, 0, 50, "1-On-1", A},
        {"A wins over used", 4, 4, 4, 50, "small-group", A},
        {"plan 4, 1 used", 4, 3, 1, 50, "1-On-1", {}},
        {"plan 4, 3 used", 4, 1, 3, 50, "small-group", {}},
        {"B: plan 4 used up, group", 4, 0, 4, 50, "small-group", B},
        {"B: plan 4 over, group", 4, -1, 5, 50, "small-group", B},
        {"C: plan 4 used up", 4, 0, 4, 50, "1-On-1", C},
        {"C: unknown size", 4, 0, 4, 50, "", C},
        {"C: group in other case", 4, 0, 4, 50, "Small-Group", C},
        {"D: plan 8, none used", 8, 8, 0, 50, "1-On-1", D},
        {"plan 8, 7 used", 8, 1, 7, 50, "1-On-1", {}},
        {"E: plan 8 used up, group", 8, 0, 8, 50, "small-group", E},
        {"F: plan 8 used up", 8, 0, 8, 50, "1-On-1", F},
        {"G: no plan, group", 0, 0, 0, 50, "small-group", G},
        {"G: plan 2, group", 2, 2, 0, 50, "small-group", G},
        {"H: no plan", 0, 0, 0, 50, "1-On-1", H},
        {"H: plan 1", 1, 1, 0, 50, "1-On-1", H},
        {"G with cents", 0, 0, 0, 49.5, "small-group", Gcents},
        {"H with cents", 0, 0, 0, 49.5, "1-On-1", Hcents},
    };
    // One review screen serves every row, so each row resets the user fields and the call log
    // before tracking.
    auto review = openReview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user()->passport = c.passport;
        user()->remainingWorkouts = c.remaining;
        user()->orderPlaced = c.used;
        singleSession() = c.singlePrice;
        review->question->classSize = c.classSize;
        sdk::CallLog::shared().clear();
        review->trackPurchase();
        EXPECT_EQ(purchaseCalls(), c.reports);
    }
    // No row may print to the console; only the rebooking review writes a line.
    EXPECT_TRUE(foundation::Console::shared().lines().empty());
}

TEST_F(PurchaseTrackingTest, OnlyTheRebookingWritesTheSmallGroupLine) {
    user()->passport = 0;
    singleSession() = 50;
    auto rebook = openRebookReview();
    // Both sizes are tracked, yet one console line is expected, so only small-group writes it.
    for (const char* size : {"1-On-1", "small-group"}) {
        rebook->question->classSize = size;
        rebook->trackPurchase();
    }
    EXPECT_EQ(foundation::Console::shared().lines(), std::vector<std::string>{"SMALL GROUP SENT"});
    // Pops the rebooking screen; the unchanged console after a plain review's trackPurchase shows
    // that screen writes nothing.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    openReview()->trackPurchase();
    EXPECT_EQ(foundation::Console::shared().lines(), std::vector<std::string>{"SMALL GROUP SENT"});
}

}  // namespace
}  // namespace bookingtest
