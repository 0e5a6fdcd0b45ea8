#include "workouts/TrainerRatingComments.h"

namespace trevalyne {

// The keyboard comes up each time the editor appears.
TrainerRatingComments::TrainerRatingComments()
    : CommentEditor("Comments", ratingCommentsPlaceholder, Focus::OnAppear) {}

void TrainerRatingComments::reset() { showPlaceholder(); }

}  // namespace trevalyne
