#include "calibration/ChangeList.h"

namespace ChangeList {

std::vector<VisitRules::Difference> Rows(const ChangeStack& changes, const CONTROLLER_BLOCK& block)
{
    std::vector<VisitRules::Difference> rows;
    for (size_t i = changes.UndoCount(); i-- > 0;) {
        const ChangeStack::Change& change = changes.Changes()[i];
        // The rest of the block as it is now: only the change's own bytes differ.
        CONTROLLER_BLOCK before = block;
        CONTROLLER_BLOCK after = block;
        auto* b = reinterpret_cast<uint8_t*>(&before);
        auto* a = reinterpret_cast<uint8_t*>(&after);
        for (size_t k = 0; k < change.offsets.size(); ++k) {
            b[change.offsets[k]] = change.before[k];
            a[change.offsets[k]] = change.after[k];
        }
        for (VisitRules::Difference& d : VisitRules::Compare(before, after))
            rows.push_back(std::move(d));
    }
    return rows;
}

} // namespace ChangeList
