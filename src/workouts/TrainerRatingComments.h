#pragma once
// The "Comments" editor of a trainer rating. The rating screen wires "Done"
// and reads the text; the cross closes the editor keeping the text.
#include "ui/CommentEditor.h"

namespace trevalyne {

inline constexpr const char* ratingCommentsPlaceholder =
    "Please leave any comments you have about your latest Training Session";

class TrainerRatingComments : public CommentEditor {
public:
    TrainerRatingComments();

    // Back to the placeholder (the rating screen starts afresh after a send).
    void reset();
};

}  // namespace trevalyne
