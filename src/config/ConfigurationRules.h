#pragma once

#include "model/Controller_data.h"
#include "model/LiveValues.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The configuration screen's rules that need no widgets: the displacement text, the
// injection type's firmware rule, the injector presets, the TPS gauge bands and the engine
// speed dial zones. What each list offers is the catalogue's (ListValues).
namespace ConfigurationRules {

// Digits of the text in order, every other character dropped. An empty text is 0; a text
// with characters but no digit (or too many digits to be a displacement) gives nothing.
std::optional<int> DigitsToInt(const std::string& text);

// The injection type is offered by firmware from 1.05.00 on, except the 1.06 series; 0 (no
// identity read yet) counts as the newest.
bool InjectionTypeVisible(uint32_t firmwareVersion);

// One injector preset, laid out like block bytes 26-41 (nodes 1.8.1 to 1.8.9, gaps kept).
using InjectorPreset = std::array<uint8_t, 16>;
constexpr int InjectorPresetOffset = 26;
constexpr int InjectorPresetCount = 2; // 0 "Matrix", 1 "Pegas"
const InjectorPreset& InjectorPresetFor(int index);
// Copies preset `index` over nodes 1.8.1-1.8.9; false (and nothing changed) for an index
// that names no preset.
bool CopyInjectorPreset(CONTROLLER_BLOCK& block, int index);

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
