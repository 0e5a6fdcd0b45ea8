/*
 * The constructor calls the inherited makeLabel and then makeCellDivider.
 */
#include "ui/MyWorkoutsHeader.h"

namespace trevalyne {

MyWorkoutsHeader::MyWorkoutsHeader(const ui::Rect& frame) : SectionHeader(frame) {
    makeLabel();
    makeCellDivider();
}

}  // namespace trevalyne
