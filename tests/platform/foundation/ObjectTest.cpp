/*
 * Checks two services of foundation::Object. The first is weak references through Weak: the object
 * creates a life token only when the first Weak is taken, and each reference expires when the
 * object is destroyed. The second is named actions, defined with defineAction and run with
 * performAction. Copies start without the original's token or actions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace {

class Thing : public foundation::Object {};

// Takes a weak reference to itself while it is being built.
class SelfAware : public foundation::Object {
public:
    // The Weak to this is taken before the object is fully built, yet the test shows a copy of it
    // still expiring with the object.
    SelfAware() : self(this) {}
    foundation::Weak<SelfAware> self;
};

TEST(ObjectTest, AnObjectNeverWeaklyReferencedHasNoLifeToken) {
    Thing thing;
    thing.defineAction("go", [](foundation::Object*) {});
    EXPECT_TRUE(thing.performAction("go", nullptr));
    EXPECT_FALSE(thing.hasLifeToken());
    foundation::Weak<Thing> weak(&thing);
    EXPECT_TRUE(thing.hasLifeToken());
}

TEST(ObjectTest, WeakReferencesExpireWithTheirObjectWhenTakenLate) {
    auto thing = std::make_unique<Thing>();
    foundation::Weak<Thing> early(thing.get());
    // Long after the first one, and from a copy of the token.
    std::weak_ptr<char> token = thing->lifeToken();
    // late is built after the token already exists, so it joins the same lifetime as early and the
    // copied token: it compares equal to early, and all three expire at reset.
    foundation::Weak<Thing> late(thing.get());
    EXPECT_EQ(late.get(), thing.get());
    EXPECT_EQ(early, late);
    thing.reset();
    EXPECT_EQ(early.get(), nullptr);
    EXPECT_EQ(late.get(), nullptr);
    EXPECT_TRUE(token.expired());
}

TEST(ObjectTest, WeakReferenceFirstTakenInTheConstructorExpires) {
    auto aware = std::make_unique<SelfAware>();
    foundation::Weak<SelfAware> copy = aware->self;
    EXPECT_EQ(copy.get(), aware.get());
    aware.reset();
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(ObjectTest, ACopyHasItsOwnLifeAndNoActions) {
    auto original = std::make_unique<Thing>();
    original->defineAction("go", [](foundation::Object*) {});
    foundation::Weak<Thing> toOriginal(original.get());
    // Copy construction gives the copy neither actions nor a token, so Weak references to the
    // original and to the copy each expire only with their own object.
    auto copy = std::make_unique<Thing>(*original);
    EXPECT_FALSE(copy->respondsTo("go"));
    EXPECT_FALSE(copy->hasLifeToken());
    foundation::Weak<Thing> toCopy(copy.get());
    original.reset();
    EXPECT_EQ(toOriginal.get(), nullptr);
    EXPECT_EQ(toCopy.get(), copy.get());
    copy.reset();
    EXPECT_EQ(toCopy.get(), nullptr);
}

TEST(ObjectTest, ActionsAreFoundByNameAndMayRedefineThemselves) {
    Thing thing;
    std::vector<std::string> calls;
    EXPECT_FALSE(thing.respondsTo("toggle:"));
    EXPECT_FALSE(thing.performAction("toggle:", nullptr));
    thing.defineAction("toggle:", [&](foundation::Object* sender) {
        calls.push_back(sender == &thing ? "self" : "other");
        // Replacing the action while it runs takes effect from the next call on.
        thing.defineAction("toggle:", [&](foundation::Object*) { calls.push_back("again"); });
    });
    EXPECT_TRUE(thing.respondsTo("toggle:"));
    EXPECT_TRUE(thing.performAction("toggle:", &thing));
    EXPECT_TRUE(thing.performAction("toggle:", nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "again"}));
}

}  // namespace
