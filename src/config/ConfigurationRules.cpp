/*
 * Pure rules behind the configuration screen, working only on text, numbers and a CONTROLLER_BLOCK
 * passed in. They parse the displacement text, decide from the firmware number whether the
 * injection type is shown, build and copy injector presets, and order and check TPS readings. Each
 * preset is built once, field by field in a scratch block, and then kept as the 16 bytes starting
 * at InjectorPresetOffset. Copying a preset back therefore writes those same bytes over any block.
 */
#include "config/ConfigurationRules.h"

#include "model/ParameterCatalogue.h"

#include <cstring>

namespace ConfigurationRules {

// Parsing stops after nine digits, so the value (at most 999999999) cannot overflow int. Leading
// zeros count as digits, so ten zeros give nothing. Examples: "1,6 l" gives 16, "1598" gives 1598,
// "abc" gives nothing.
std::optional<int> DigitsToInt(const std::string& text)
{
    if (text.empty())
        return 0;
    int value = 0;
    int digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        if (++digits > 9)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

bool InjectionTypeVisible(uint32_t firmwareVersion)
{
    const uint32_t v = firmwareVersion;
    // Examples: 10450 fails the first test, 10650 falls in the excluded range, and both 10700 and
    // 0 pass.
    return (v == 0 || v >= 10500) && !(v >= 10600 && v < 10700);
}

namespace {

struct PresetValues
{
    uint8_t type;
    uint16_t opening, closing, gasDelay, peak;
    uint8_t holdingMode, holdingDuty;
    uint16_t holdingCurrent;
    uint8_t resistance;
};

InjectorPreset makePreset(const PresetValues& v)
{
    // Same layout as the block, so the preset can be copied over it byte for byte.
    CONTROLLER_BLOCK block{};
    block.INJECTOR = v.type;
    block.INJECTOR_Opening_Time = v.opening;
    block.INJECTOR_Closing_Time = v.closing;
    block.INJECTOR_Gas_Delay = v.gasDelay;
    block.INJECTOR_Peak_Time = v.peak;
    block.INJECTOR_Holding_Mode = v.holdingMode;
    block.INJECTOR_Holding_Duty = v.holdingDuty;
    block.INJECTOR_Holding_Current = v.holdingCurrent;
    block.INJECTOR_Resistance = v.resistance;
    InjectorPreset preset{};
    std::memcpy(preset.data(), reinterpret_cast<const uint8_t*>(&block) + InjectorPresetOffset,
                preset.size());
    return preset;
}

} // namespace

// The table is a function-local static, built on the first call. at() throws std::out_of_range for
// an index outside it, and a negative index becomes a huge size_t and throws too, so callers check
// the range first.
const InjectorPreset& InjectorPresetFor(int index)
{
    // The values follow PresetValues' field order: type, opening, closing, gas delay, peak,
    // holding mode, holding duty, holding current, resistance.
    static const std::array<InjectorPreset, InjectorPresetCount> presets{
        makePreset({0, 1000, 500, 3000, 3000, 0, 45, 1000, 100}),
        makePreset({1, 1200, 700, 3000, 3000, 0, 50, 1000, 80}),
    };
    return presets.at(static_cast<size_t>(index));
}

bool CopyInjectorPreset(CONTROLLER_BLOCK& block, int index)
{
    // Checking here means InjectorPresetFor cannot throw, and the block is left untouched on
    // false.
    if (index < 0 || index >= InjectorPresetCount)
        return false;
    const InjectorPreset& preset = InjectorPresetFor(index);
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + InjectorPresetOffset, preset.data(),
                preset.size());
    return true;
}

TpsBands OrderedTpsBands(uint8_t closedRaw, uint8_t openRaw)
{
    // Example: closedRaw 200 and openRaw 50 give lo from 50 and hi from 200.
    const uint8_t lo = openRaw < closedRaw ? openRaw : closedRaw;
    const uint8_t hi = openRaw < closedRaw ? closedRaw : openRaw;
    return {RawToVolts(lo), RawToVolts(hi)};
}

TpsCapture CaptureTps(CONTROLLER_BLOCK& block, TpsEnd end, uint8_t raw)
{
    // The end not being captured is taken from the block, so the new reading is compared with the
    // other stored end. Example: with Min 40 stored, a full-open capture of 35 gives open 35 <=
    // closed 40 and is refused. Equal readings are refused too.
    const uint8_t closed = end == TpsEnd::Closed ? raw : block.TPS_SENSOR_Min;
    const uint8_t open = end == TpsEnd::FullOpen ? raw : block.TPS_SENSOR_Max;
    TpsCapture result;
    // Both voltages are filled before the check so a refusal message can show them.
    result.closedVolts = RawToVolts(closed);
    result.openVolts = RawToVolts(open);
    if (open <= closed) {
        result.message =
            end == TpsEnd::FullOpen
                ? "Throttle full open (%2 V) must be higher than throttle closed (%1 V): "
                  "the reading was not taken. Press the pedal fully down and capture again, "
                  "or capture the closed throttle first."
                : "Throttle closed (%1 V) must be lower than throttle full open (%2 V): the "
                  "reading was not taken. Release the pedal and capture again, or capture "
                  "the full open throttle again.";
        return result;
    }
    (end == TpsEnd::Closed ? block.TPS_SENSOR_Min : block.TPS_SENSOR_Max) = raw;
    result.accepted = true;
    return result;
}

} // namespace ConfigurationRules
