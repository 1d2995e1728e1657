/*
 * Returns a message for the first non-empty input that IniFile::SameFile matches to the output;
 * the wording names the input only when its spelling differs.
 */
#include "i18n/ToolOutput.h"

#include "i18n/IniFile.h"

namespace ToolOutput {

std::string OverInput(const std::string& output, const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs)
        if (!input.empty() && IniFile::SameFile(output, input))
            return output + " is " + (output == input ? "the input" : input) +
                   " itself, read by this command; give the output another name";
    return {};
}

} // namespace ToolOutput
