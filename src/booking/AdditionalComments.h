#pragma once
// The modal "Additional Comments" editor. The presenting review screen wires
// "Done" and reads the text; the close item only closes. It reports its
// screen name each time it appears.
#include "ui/CommentEditor.h"

namespace trevalyne {

class AdditionalComments : public CommentEditor {
public:
    static constexpr const char* placeholder =
        "Give the trainer any instructions you think are important for him to know.";

    AdditionalComments();

    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
