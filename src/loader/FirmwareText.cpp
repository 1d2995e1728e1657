#include "loader/FirmwareText.h"

#include "loader/SRecord.h"

#include <algorithm>
#include <string_view>

namespace {

FirmwareFault faultOf(RecordFault fault)
{
    switch (fault) {
    case RecordFault::None:
        return FirmwareFault::None;
    case RecordFault::NotARecord:
        return FirmwareFault::NotARecord;
    case RecordFault::UnhandledType:
        return FirmwareFault::UnhandledRecordType;
    case RecordFault::WrongLength:
        return FirmwareFault::WrongLength;
    case RecordFault::WrongChecksum:
        return FirmwareFault::WrongChecksum;
    }
    return FirmwareFault::NotARecord;
}

} // namespace

FirmwareCheck CheckFirmwareText(std::span<const uint8_t> text)
{
    // The raw bytes, not the loader's reading of them: the reader drops control and high
    // bytes, and a line it would shorten that way must not pass.
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    bool anyData = false;
    size_t line = 0;
    // Empty lines may close the text (an editor's habit; the run stops at the first one
    // after every record), but one with a line after it would cut the run short.
    size_t firstEmpty = 0;
    for (size_t at = 0; at < all.size();) {
        ++line;
        const size_t end = std::min(all.find('\n', at), all.size());
        std::string_view content = all.substr(at, end - at);
        at = end + 1;
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        if (content.empty()) {
            firstEmpty = firstEmpty ? firstEmpty : line;
            continue;
        }
        if (firstEmpty)
            return {FirmwareFault::EmptyLine, firstEmpty};
        if (const RecordFault fault = SRecord::Check(content); fault != RecordFault::None)
            return {faultOf(fault), line};
        anyData = anyData || SRecord::HoldsData(content);
    }
    if (!anyData)
        return {FirmwareFault::NoDataRecord, 0};
    return {};
}
