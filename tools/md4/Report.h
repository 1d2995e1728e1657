#pragma once

#include "model/Controller_data.h"

#include <string>

// md4 report: the installation report of a settings file, without a display.
namespace Md4Report {

// False with `error` when the report cannot be made; `out` is then left as it was.
// `setupPath` empty: the programs' own Setup.ini (language, workshop name).
bool Write(const std::string& settingsFile, const CONTROLLER_BLOCK& block, const std::string& out,
           const std::string& setupPath, std::string* error);

} // namespace Md4Report
