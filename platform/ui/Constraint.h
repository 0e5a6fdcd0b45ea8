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

class Constraint : public foundation::Object {
public:
    Constraint(View* first, LayoutAttribute firstAttribute, View* second, LayoutAttribute secondAttribute,
               double multiplier = 1, double constant = 0);
    // A fixed width or height.
    static std::shared_ptr<Constraint> make(View* first, LayoutAttribute attribute, double constant);
    static std::shared_ptr<Constraint> make(View* first, LayoutAttribute firstAttribute, View* second,
                                            LayoutAttribute secondAttribute, double multiplier = 1,
                                            double constant = 0);

    View* firstItem() const { return first_.get(); }
    View* secondItem() const { return second_.get(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // Changing the constant re-lays the window out at its next pass.
    void setConstant(double constant);
    // The view that holds the constraint (nearest common ancestor), or null.
    View* owner() const { return owner_.get(); }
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
    foundation::Weak<View> first_;
    foundation::Weak<View> second_;
    LayoutAttribute firstAttribute_;
    LayoutAttribute secondAttribute_;
    double multiplier_;
    double constant_;
    foundation::Weak<View> owner_;
    std::uint64_t sequence_ = 0;
};

using ConstraintPtr = std::shared_ptr<Constraint>;

}  // namespace ui
