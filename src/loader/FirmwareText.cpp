#include "loader/FirmwareText.h"

#include "loader/BootLoaderProtocol.h"
#include "loader/SRecord.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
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

// The bytes that the records read so far program, as disjoint ranges: first byte to last.
class ProgrammedRanges
{
public:
    // The first byte of first..last that an earlier range holds, if any; otherwise the
    // range is added.
    std::optional<uint32_t> Add(uint32_t first, uint32_t last)
    {
        auto after = m_ranges.upper_bound(first);
        if (after != m_ranges.begin()) {
            const auto before = std::prev(after);
            if (before->second >= first)
                return first;
        }
        if (after != m_ranges.end() && after->first <= last)
            return after->first;
        m_ranges.emplace(first, last);
        return std::nullopt;
    }

private:
    std::map<uint32_t, uint32_t> m_ranges;
};

// Why the boot loader cannot program the record where it stands, if it cannot.
FirmwareCheck placeFault(const SRecord& record, ProgrammedRanges& programmed)
{
    using namespace BootLoaderProtocol;
    const uint32_t first = record.address;
    const uint64_t last = uint64_t{first} + record.length - 1;
    if (first / PageSize != last / PageSize)
        return {FirmwareFault::CrossesPage, 0, first};
    if (first < FlashFirst || last > FlashLast)
        return {FirmwareFault::OutsideFlash, 0, first};
    if (const auto overlap = programmed.Add(first, static_cast<uint32_t>(last)))
        return {FirmwareFault::Overlap, 0, *overlap};
    return {};
}

} // namespace

FirmwareCheck CheckFirmwareText(std::span<const uint8_t> text)
{
    // The raw bytes, not the loader's reading of them: the reader drops control and high
    // bytes, and a line it would shorten that way must not pass.
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    bool anyData = false;
    ProgrammedRanges programmed;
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
        if (!SRecord::HoldsData(content))
            continue;
        anyData = true;
        if (FirmwareCheck place = placeFault(*SRecord::Parse(content), programmed);
            !place.Accepted()) {
            place.line = line;
            return place;
        }
    }
    if (!anyData)
        return {FirmwareFault::NoDataRecord, 0};
    return {};
}
