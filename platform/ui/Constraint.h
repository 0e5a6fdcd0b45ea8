#pragma once
// One layout rule: first.attribute = second.attribute * multiplier + constant.
// Without a second item the rule fixes the first item's width or height.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Object.h"

namespace ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, CenterX, CenterY, Width, Height, NotAnAttribute };

// True for Left, Right, CenterX and Width.
bool isHorizontal(LayoutAttribute attribute);
std::string attributeName(LayoutAttribute attribute);

class Constraint : public foundation::Object, public std::enable_shared_from_this<Constraint> {
public:
    Constraint(View* first, LayoutAttribute firstAttribute, View* second, LayoutAttribute secondAttribute,
               double multiplier = 1, double constant = 0);
    ~Constraint() override;
    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;
    // A fixed width or height.
    static std::shared_ptr<Constraint> make(View* first, LayoutAttribute attribute, double constant);
    static std::shared_ptr<Constraint> make(View* first, LayoutAttribute firstAttribute, View* second,
                                            LayoutAttribute secondAttribute, double multiplier = 1,
                                            double constant = 0);

    // Null once the view is gone.
    View* firstItem() const { return first_; }
    View* secondItem() const { return second_; }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // Changing the constant re-lays the window out at its next pass.
    void setConstant(double constant);
    // The view that holds the constraint (nearest common ancestor), or null.
    View* owner() const { return owner_; }
    bool isActive() const { return owner() != nullptr; }
    // Removes it from its owner.
    void deactivate();

    // Same items, attributes, multiplier and constant.
    bool isIdenticalTo(const Constraint& other) const;
    // Same first item and attribute, and the second item/attribute/multiplier
    // agree (so the two rules constrain the same thing, differently).
    bool sameTarget(const Constraint& other) const;
    std::string description() const;
    // Order of activation (older rules give way to newer ones).
    std::uint64_t sequenceNumber() const { return sequence_; }

private:
    friend class View;
    // Plain pointers, no weak references: each view lists the rules naming
    // it (two lists, as first and as second item, linked through the rules
    // themselves) and clears their pointers when it goes; the holder clears
    // `owner_` when it drops or outlives the rule. No allocation per rule
    // beyond the rule itself.
    enum Item { First = 0, Second = 1 };
    void link(Item item);
    void unlink(Item item);
    // What a solve reads, together.
    View* first_ = nullptr;
    View* second_ = nullptr;
    LayoutAttribute firstAttribute_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    View* owner_ = nullptr;
    std::uint64_t sequence_ = 0;
    Constraint* prev_[2] = {nullptr, nullptr};
    Constraint* next_[2] = {nullptr, nullptr};
};

using ConstraintPtr = std::shared_ptr<Constraint>;

}  // namespace ui
