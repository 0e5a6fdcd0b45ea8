/*
 * Builds the header through SectionHeader's frame setup, then calls makeCellDivider.
 */
#include "ui/TrainerDetailsCellHeader.h"

namespace trevalyne {

TrainerDetailsCellHeader::TrainerDetailsCellHeader(const ui::Rect& frame) : SectionHeader(frame) {
    makeCellDivider();
}

}  // namespace trevalyne
