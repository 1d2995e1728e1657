#pragma once

#include "model/NodePath.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// What a leaf holds, for listing and formatting values by name.
enum class ParameterType : uint8_t
{
    U8,
    S8,
    U16,
    U32,
    S32,
    Bits8,
    Bits16,
    Text,     // zero-terminated characters
    Bytes,    // raw bytes (tables, passwords, error lists)
    U16Array, // the correction map
};

// Where a setting stands in the settings files: saving writes, and loading reads, every leaf
// that has `held`, in catalogue order, under its name (or `key`, where the file spells it
// otherwise), in the configuration or the calibration section by its group.
struct InSettingsFile
{
    bool held = false;
    int16_t oldOffset = -1; // in the 260-byte old-format record; -1 when the record lacks it
    std::string_view key{}; // the file's key where it is not the name
};

// One leaf of the parameter tree with its place in the block and its meaning.
struct ParameterInfo
{
    NodePath path;         // 3.4 is written 3.4.0; 8.0.0 for the tables
    std::string_view name; // the block field's name; empty for unnamed leaves
    ParameterType type;
    uint16_t offset;          // byte offset in the controller data block
    uint16_t width;           // bytes
    std::string_view unit;    // unit or encoding, e.g. "rpm", "µs", "raw ÷ 51 V", "index"
    std::string_view meaning; // one line for people
    InSettingsFile file{};    // held by the settings files, and where
};

// The most injector channels an ECU has: the upper bound of the cylinder and coil counts.
inline constexpr int MaxInjectorChannels = 8;

// The values a leaf may hold: those its meaning lists where it lists them (an index into a
// list, a count, a stated span), else every value its type holds. For the map, the tables
// and the byte strings, the values of each element.
struct ValueRange
{
    long long min;
    long long max;

    constexpr bool contains(long long value) const { return value >= min && value <= max; }
};
ValueRange AllowedValues(const ParameterInfo& info);
// The settings whose largest value is the ECU's channel count: cylinders and coils.
bool BoundedByChannels(const ParameterInfo& info);
// The values a leaf may hold on an ECU with `channels` injector channels; a count outside
// 1 to MaxInjectorChannels (no identity read) leaves the range as for any ECU.
ValueRange AllowedValues(const ParameterInfo& info, int channels);

// Every leaf of the tree in ascending offset order.
std::span<const ParameterInfo> ParameterCatalogue();
// Case-sensitive lookup by field name; nullptr when unknown.
const ParameterInfo* FindParameter(std::string_view name);
const ParameterInfo* FindParameter(NodePath path);
// The node of a named field, for code that sends one field: a name the catalogue lacks is a
// programming error and throws std::logic_error.
NodePath FieldNode(std::string_view name);

// The name people read for a leaf (English, the translation key): the settings an installer
// changes as short as the screens name them ("number of cylinders"), every other leaf by its
// meaning line.
std::string_view SettingName(const ParameterInfo& info);
// The words the screens' lists show for the values of a list setting (injection type,
// lambda probe, sensor and rail types, ...), in value order (English, the translation keys);
// empty for a setting shown as a number.
std::span<const std::string_view> ValueWords(const ParameterInfo& info);

// A bit of a bits setting that means something by itself (turbocharged, change-over on
// falling speed): its name and the words for the bit clear and set (English, the
// translation keys). The other bits of the field are kept as they are and name nothing.
struct NamedBit
{
    uint8_t mask;
    std::string_view name;
    std::string_view clear;
    std::string_view set;
};
std::span<const NamedBit> NamedBits(const ParameterInfo& info);

// A bit of a bits setting by its name; a name the catalogue lacks throws std::logic_error.
uint8_t BitMask(std::string_view field, std::string_view bitName);

// A value of a code setting that means something by itself (the gas level display's filter
// "off"); the first code of a setting stands for every value the others do not name.
struct NamedCode
{
    long long value;
    std::string_view name;
};
std::span<const NamedCode> NamedCodes(const ParameterInfo& info);
// The value of a named code; a name the catalogue lacks throws std::logic_error.
long long CodeValue(std::string_view field, std::string_view codeName);

// How the screens show a leaf's stored steps: divided by `divisor`, with `decimals`
// decimals, in `unit` (empty for a plain count, index or code).
struct ShownScale
{
    double divisor = 1;
    int decimals = 0;
    std::string_view unit;
};
ShownScale ScaleOf(const ParameterInfo& info);

// The values a screen's list offers for a setting, item i being first + i × step: the
// words' values for a list setting (the gas level list follows the firmware: before
// 1.06.01 it knows the first two sensors only), the span for a count (the cylinder and coil
// counts end at the ECU's channel count, and an ECU not yet identified, 0 channels, offers
// none), the steps of the nozzle list. `firmware` 0 is an ECU not yet identified, counted as
// the newest.
// A list of irregular steps (the change-over thresholds) names its values instead.
struct ListedValues
{
    long long first = 0;
    long long step = 1;
    int count = 0;
    // The values themselves where the steps are irregular; `count` is their number.
    std::span<const long long> values{};
    // A value the list lacks is shown as an item of its own, put first, rather than as no
    // item, so that the installer can keep it.
    bool keepsUnlisted = false;
    // Named values are matched as the list shows them: a stored value counts as the nearest
    // multiple of this (a delay of 1520 ms shows, and is, "1,5" s).
    long long shownStep = 1;

    long long At(int index) const
    {
        return values.empty() ? first + index * step : values[size_t(index)];
    }
    // `value` rounded as the list shows it (half up).
    long long AsShown(long long value) const
    {
        return shownStep <= 1 ? value : (value + shownStep / 2) / shownStep * shownStep;
    }
};
ListedValues ListValues(const ParameterInfo& info, int channels, uint32_t firmware);
// The item that shows `value`: a value between two steps shows the lower one, a list of
// named values matches the value as it shows it; -1 when no item fits.
int ListIndex(const ListedValues& list, long long value);

// A number stored in the leaf's steps as the screens' lists write it: scaled, with a
// decimal comma whatever the system's separator is ("0,50", "1,5", "1750").
std::string ListText(const ParameterInfo& info, long long stored);

// A byte that holds two numbers, each chosen in a list of its own (the petrol/gas overlap:
// to petrol in the high nibble, to gas in the low one).
struct NumberPair
{
    std::pair<int, int> (*split)(uint8_t byte);
    uint8_t (*join)(int first, int second);
    ListedValues each; // what either list offers
};
// Nothing for a field that is not such a pair.
const NumberPair* PairOf(const ParameterInfo& info);

// A value a setting may not take because of another setting's value (the change-over ON
// thresholds above their OFF ones): the message (English, the translation key, followed by
// the limit) and the other setting's value it was held against.
struct Refusal
{
    std::string_view message;
    const ParameterInfo* partner;
    long long limit; // in the partner's stored steps
};
std::optional<Refusal> RefuseValue(const ParameterInfo& info, const uint8_t* block,
                                   long long value);
// The limit of a refusal as the partner's list writes it, a space and its unit: "0,50 bar".
std::string LimitText(const Refusal& refusal);

// A setting whose list sends nothing when the installer picks the item it already holds;
// the others send the item again (a way to resend one field to the ECU).
bool SentOnlyWhenChanged(const ParameterInfo& info);

// The value of a leaf of at most 4 bytes in the block whose bytes start at `block`, signed
// as its type is; nothing for the map, the tables, the texts and byte strings.
std::optional<long long> ReadValue(const ParameterInfo& info, const uint8_t* block);
// Stores `value` (already in the leaf's range) into the leaf; false for a leaf with no
// single value.
bool WriteValue(const ParameterInfo& info, uint8_t* block, long long value);
