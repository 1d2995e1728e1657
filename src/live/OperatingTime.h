#pragma once

#include <cstdint>
#include <string>

// The ECU's operating time in minutes as "days / hours:minutes", each part at least two
// digits (1995 minutes: "01 / 09:15").
std::string FormatOperatingTime(int32_t minutes);
