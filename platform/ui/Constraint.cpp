/*
 * Implements a layout rule that threads itself onto intrusive lists kept by its views. The
 * constructor pushes it onto the first view's list of rules naming it first and onto the second
 * view's list of rules naming it second; the destructor unlinks it from both. Changing the
 * constant bumps the shared layout-structure counter and asks the owner to lay out. Deactivating
 * removes the rule from its owner.
 */
#include "ui/Constraint.h"

#include <cmath>

#include "ui/View.h"

namespace ui {

bool isHorizontal(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::CenterX ||
           a == LayoutAttribute::Width;
}

std::string attributeName(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left: return "left";
        case LayoutAttribute::Right: return "right";
        case LayoutAttribute::Top: return "top";
        case LayoutAttribute::Bottom: return "bottom";
        case LayoutAttribute::CenterX: return "centerX";
        case LayoutAttribute::CenterY: return "centerY";
        case LayoutAttribute::Width: return "width";
        case LayoutAttribute::Height: return "height";
        case LayoutAttribute::NotAnAttribute: break;
    }
    return "none";
}

// Without a second item the second attribute is forced to NotAnAttribute, whatever was passed, so
// comparisons and descriptions ignore it.
Constraint::Constraint(View* first, LayoutAttribute firstAttribute, View* second, LayoutAttribute secondAttribute,
                       double multiplier, double constant)
    : first_(first), second_(second), firstAttribute_(firstAttribute),
      secondAttribute_(second ? secondAttribute : LayoutAttribute::NotAnAttribute), multiplier_(multiplier),
      constant_(constant) {
    if (first_) link(First);
    if (second_) link(Second);
}

Constraint::~Constraint() {
    if (first_) unlink(First);
    if (second_) unlink(Second);
}

void Constraint::link(Item item) {
    // Pushes onto the front of the view's list: the old head links back to this rule and the
    // view's head now points here.
    Constraint*& head = item == First ? first_->namedFirst_ : second_->namedSecond_;
    prev_[item] = nullptr;
    next_[item] = head;
    if (head) head->prev_[item] = this;
    head = this;
}

void Constraint::unlink(Item item) {
    Constraint*& head = item == First ? first_->namedFirst_ : second_->namedSecond_;
    // With no predecessor this rule is the head, so the view's head moves on to the next rule;
    // both links are cleared afterwards.
    if (prev_[item]) prev_[item]->next_[item] = next_[item];
    else head = next_[item];
    if (next_[item]) next_[item]->prev_[item] = prev_[item];
    prev_[item] = next_[item] = nullptr;
}

std::shared_ptr<Constraint> Constraint::make(View* first, LayoutAttribute attribute, double constant) {
    return std::make_shared<Constraint>(first, attribute, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
}

std::shared_ptr<Constraint> Constraint::make(View* first, LayoutAttribute firstAttribute, View* second,
                                             LayoutAttribute secondAttribute, double multiplier, double constant) {
    return std::make_shared<Constraint>(first, firstAttribute, second, secondAttribute, multiplier, constant);
}

void Constraint::setConstant(double constant) {
    // An equal constant returns early, leaving the structure counter and layout untouched.
    if (constant == constant_) return;
    constant_ = constant;
    ++detail::layoutStructure();  // compiled rules carry the constant
    if (View* o = owner()) o->setNeedsLayout();
}

void Constraint::deactivate() {
    if (View* o = owner()) o->removeConstraint(this);
    // owner_ is cleared even when there was no owner, so isActive() is false afterwards.
    owner_ = nullptr;
}

bool Constraint::sameTarget(const Constraint& o) const {
    // The constant is left out, so two rules that differ only in their constant match. Multipliers
    // must be exactly equal.
    return firstItem() == o.firstItem() && firstAttribute_ == o.firstAttribute_ && secondItem() == o.secondItem() &&
           secondAttribute_ == o.secondAttribute_ && multiplier_ == o.multiplier_;
}

bool Constraint::isIdenticalTo(const Constraint& o) const {
    // Constants within 1e-9 of each other count as identical.
    return sameTarget(o) && std::fabs(constant_ - o.constant_) < 1e-9;
}

std::string Constraint::description() const {
    auto name = [](View* v) {
        if (!v) return std::string("(gone)");
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(v));
        return v->className() + ":" + buf;
    };
    // A two-item rule reads like "A.left == B.right * 2 +8"; the multiplier is omitted when it is
    // 1, and %+g always shows the constant's sign. A one-item rule reads "A.width == 100".
    std::string s = name(firstItem()) + "." + attributeName(firstAttribute_) + " == ";
    char num[64];
    if (secondItem()) {
        s += name(secondItem()) + "." + attributeName(secondAttribute_);
        if (multiplier_ != 1) {
            std::snprintf(num, sizeof num, " * %g", multiplier_);
            s += num;
        }
        std::snprintf(num, sizeof num, " %+g", constant_);
        s += num;
    } else {
        std::snprintf(num, sizeof num, "%g", constant_);
        s += num;
    }
    return s;
}

}  // namespace ui
