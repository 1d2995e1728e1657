#include "loader/LoaderCommandLine.h"

#include <charconv>

namespace {

bool parseInt(const std::string& text, int& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && begin != end;
}

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

LoaderCommandLine LoaderCommandLine::Parse(const std::vector<std::string>& arguments,
                                           bool windowsPorts)
{
    LoaderCommandLine line;
    if (arguments.size() < 2)
        return line;

    int mode = 0;
    if (!parseInt(arguments[0], mode)) {
        line.badArgument = arguments[0];
        return line;
    }

    const std::string& port = arguments[1];
    std::string portName;
    if (allDigits(port)) {
        int number = 0;
        if (!parseInt(port, number) || number < 1) {
            line.badArgument = port;
            return line;
        }
        portName = windowsPorts ? "COM" + std::to_string(number)
                                : "/dev/ttyS" + std::to_string(number - 1);
    } else if (port.empty() || port.find('\0') != std::string::npos) {
        line.badArgument = port;
        return line;
    } else {
        portName = port;
    }

    line.applied = true;
    line.mode = mode;
    line.portName = portName;
    line.file = arguments.size() > 2 ? arguments[2] : std::string();
    return line;
}
