#pragma once
// What a client is told of an action that settled after they were told it
// could not be confirmed: where they are, as its success (or its failure)
// would have told them.
#include <string>

#include "backend/ReadBack.h"
#include "foundation/NotificationCenter.h"

namespace trevalyne {

std::string settledTitle(const ReadBack::Settlement& settled);
std::string settledText(const ReadBack::Settlement& settled);

// The settlement named by a ReadBackSettled notification, if any.
const ReadBack::Settlement* settlementOf(const foundation::Notification& notification);

// Whether the settlement is of the signed-in account's action.
bool ofSignedInAccount(const ReadBack::Settlement& settled);

// From launch on: a settlement of the signed-in account that no screen took
// (the client left the screen that asked) is told over whatever is in front,
// once the screens have had their turn.
void tellSettlementsLeftUntold();

}  // namespace trevalyne
