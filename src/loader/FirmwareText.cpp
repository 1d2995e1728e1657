#include "loader/FirmwareText.h"

#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

FirmwareCheck CheckFirmwareText(std::span<const uint8_t> text)
{
    SRecordReader reader(text);
    bool afterEmptyLine = false;
    bool anyData = false;
    for (size_t line = 1; !reader.AtEnd(); ++line) {
        const std::string_view kept = reader.NextLine();
        if (reader.LineTooLong())
            return {FirmwareFault::LineTooLong, line};
        if (kept.empty()) {
            afterEmptyLine = true;
            continue;
        }
        if (SRecord::Damaged(kept))
            return {FirmwareFault::DamagedRecord, line};
        if (SRecord::Parse(kept)) {
            if (afterEmptyLine)
                return {FirmwareFault::RecordAfterEmptyLine, line};
            anyData = true;
        }
    }
    if (!anyData)
        return {FirmwareFault::NoDataRecord, 0};
    return {};
}
