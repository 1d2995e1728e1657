#pragma once

#include "history/VisitRules.h"
#include "model/ChangeStack.h"
#include "model/Controller_data.h"

#include <vector>

// The installer's changes of this connection as people read them: each setting or map cell a
// change altered, by its catalogue name and unit, old value and new, newest change first.
// Only changes still in effect are listed (not those taken back).
namespace ChangeList {

std::vector<VisitRules::Difference> Rows(const ChangeStack& changes, const CONTROLLER_BLOCK& block);

} // namespace ChangeList
