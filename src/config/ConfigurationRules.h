#pragma once

#include "model/Controller_data.h"
#include "model/LiveValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The configuration screen's rules that need no widgets: the displacement text, the lists
// that depend on the ECU's model and firmware, the injector presets, the TPS gauge bands
// and the engine speed dial zones.
namespace ConfigurationRules {

// Digits of the text in order, every other character dropped. An empty text is 0; a text
// with characters but no digit (or too many digits to be a displacement) gives nothing.
std::optional<int> DigitsToInt(const std::string& text);

// Contents of the lists that depend on the ECU: N = channel count (node 5.1), V = firmware
// version (node 5.3, 0 = no identity read yet, counted as the newest).
struct Lists
{
    std::vector<std::string> cylinders; // "1" .. "N"
    std::vector<std::string> coils;     // "0" .. "N"
    bool injectionTypeVisible = true;
    std::vector<std::string> gasLevelSensors; // not translated
};
Lists BuildLists(uint8_t channelCount, uint32_t firmwareVersion);

// One injector preset, laid out like block bytes 26-41 (nodes 1.8.1 to 1.8.9, gaps kept).
using InjectorPreset = std::array<uint8_t, 16>;
constexpr int InjectorPresetOffset = 26;
constexpr int InjectorPresetCount = 2; // 0 "Matrix", 1 "Pegas"
const InjectorPreset& InjectorPresetFor(int index);
// Copies preset `index` over nodes 1.8.1-1.8.9; false (and nothing changed) for an index
// that names no preset.
bool CopyInjectorPreset(CONTROLLER_BLOCK& block, int index);

// Nozzle list: item i is (i + 1) x 0.5 mm, stored in tenths of a millimetre.
constexpr int NozzleItemCount = 8;
inline uint8_t NozzleValue(int index)
{
    return static_cast<uint8_t>(5 * (index + 1));
}
// Item shown for a stored diameter; -1 when no item fits (truncated toward zero, so 12
// shows "1,0" and 0 shows nothing).
int NozzleIndex(uint8_t tenths);

// Gas level display: 3 (filter off) becomes 0, anything else 3.
inline uint8_t ToggledFilter(uint8_t display)
{
    return display == 3 ? 0 : 3;
}

// TPS gauge bands in volts: the green band runs between the two captured readings,
// whichever order they were captured in.
struct TpsBands
{
    double lo = 0;
    double hi = 0;
};
TpsBands OrderedTpsBands(uint8_t closedRaw, uint8_t openRaw);
inline double RawToVolts(uint8_t raw)
{
    return static_cast<double>(Live::Volts(raw));
}

// A TPS reading captured as the closed or the fully open throttle. The ECU reads the
// throttle's travel from closed up to full open: a full-open reading that is not above the
// closed one (or a closed reading not below the full-open one) cannot work and is refused.
enum class TpsEnd
{
    Closed,
    FullOpen,
};
struct TpsCapture
{
    bool accepted = false;
    // When refused: why, in English for the translator, with %1 the closed and %2 the full
    // open reading in volts.
    std::string message;
    double closedVolts = 0;
    double openVolts = 0;
};
// Stores `raw` into node 1.4.1 or 1.4.2 when it keeps the order; the block is unchanged
// otherwise.
TpsCapture CaptureTps(CONTROLLER_BLOCK& block, TpsEnd end, uint8_t raw);

// The engine speed dial is drawn alike on every screen that has one.
using Live::DialZones;
using Live::RpmDialZones;

} // namespace ConfigurationRules
