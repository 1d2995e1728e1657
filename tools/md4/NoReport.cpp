#include "Report.h"

// Without the Qt libraries there is no PDF writer.
bool Md4Report::Write(const std::string&, const CONTROLLER_BLOCK&, const std::string&,
                      const Settings&, std::string* error)
{
    *error = "this md4 was built without the report (no Qt libraries)";
    return false;
}
