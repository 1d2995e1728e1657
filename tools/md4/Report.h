#pragma once

#include "model/Controller_data.h"

#include <cstdint>
#include <string>
#include <vector>

// md4 report: the installation report of a settings file, without a display.
namespace Md4Report {

// What the report takes from Setup.ini and from the file beside its block.
struct Settings
{
    std::string language = "en";
    std::string workshop;
    // Block offsets of the settings the file lacks: reported as absent, not as a value.
    std::vector<uint16_t> absent;
};

// False with `error` when the report cannot be made; `out` is then left as it was.
bool Write(const std::string& settingsFile, const CONTROLLER_BLOCK& block, const std::string& out,
           const Settings& settings, std::string* error);

} // namespace Md4Report
