#pragma once

#include "model/NodePath.h"

#include <cstdint>
#include <span>
#include <string_view>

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
