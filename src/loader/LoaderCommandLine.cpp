/*
 * Turns the program's arguments into a LoaderCommandLine. Options are scanned first; then, with
 * two or more arguments, the mode, the port and an optional file are read. parseInt and allDigits
 * judge numbers, and unusable builds the refusal with the offending argument and a message for the
 * user.
 */
#include "loader/LoaderCommandLine.h"

#include <charconv>

namespace {

// Skips one optional '+' and then needs from_chars to consume every character: "+3" gives 3, while
// "+", "3x" and an overflowing number fail.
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
    // Only ASCII digits count; an empty text is not all digits.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The default problem text names the argument; a problem given by the caller replaces it.
LoaderCommandLine unusable(const std::string& argument, std::string problem = {})
{
    LoaderCommandLine line;
    line.request = LoaderCommandLine::Request::Unusable;
    line.badArgument = argument;
    line.problem =
        problem.empty() ? "unusable command line argument: " + argument : std::move(problem);
    return line;
}

} // namespace

LoaderCommandLine LoaderCommandLine::Parse(const std::vector<std::string>& arguments,
                                           bool windowsPorts)
{
    LoaderCommandLine line;
    // The first option anywhere decides. An argument like "-5" parses as a number and is not an
    // option, so it reaches the mode check.
    for (const std::string& argument : arguments) {
        int number = 0;
        if (argument.empty() || argument[0] != '-' || parseInt(argument, number))
            continue;
        if (argument == "--help" || argument == "-h")
            line.request = Request::Help;
        else if (argument == "--version")
            line.request = Request::Version;
        else
            return unusable(argument);
        return line;
    }
    // With no arguments or one, the window request stands with applied false.
    if (arguments.size() < 2)
        return line;

    int mode = 0;
    if (!parseInt(arguments[0], mode))
        return unusable(arguments[0]);
    // Other modes have no defined end of run: refused rather than guessed at.
    if (mode < 0 || mode > MaxMode)
        return unusable(arguments[0], "there is no mode " + arguments[0] + ": MODE is 0 to " +
                                          std::to_string(MaxMode));

    const std::string& port = arguments[1];
    std::string portName;
    if (allDigits(port)) {
        int number = 0;
        // Port "0" is refused, and a digit run too long for int fails to parse; "3" names COM3 or
        // /dev/ttyS2.
        if (!parseInt(port, number) || number < 1)
            return unusable(port);
        portName = windowsPorts ? "COM" + std::to_string(number)
                                : "/dev/ttyS" + std::to_string(number - 1);
    } else if (port.empty() || port.find('\0') != std::string::npos) {
        return unusable(port);
    } else {
        portName = port;
    }

    line.applied = true;
    line.mode = mode;
    line.portName = portName;
    // Arguments after the third are ignored.
    line.file = arguments.size() > 2 ? arguments[2] : std::string();
    return line;
}

const char* LoaderCommandLine::UsageText()
{
    return "Usage: RXFlash [MODE PORT [FIRMWARE.cp4]]\n"
           "       RXFlash --help | --version\n"
           "\n"
           "Without arguments the window waits for the user. MODE is one of:\n"
           "  MODE 0  wait for the user, with PORT chosen\n"
           "  MODE 1  program FIRMWARE.cp4 through PORT at once; the window stays\n"
           "  MODE 2  the same; the program ends after a successful run\n"
           "  MODE 3  the same; the program ends after any run (2 s after a failure)\n"
           "PORT is a port name (COM3, ttyUSB0, /dev/pts/4) or a number N, the system's Nth\n"
           "serial port.\n"
           "\n"
           "In modes 1 to 3 each step is printed on standard output and a failure on standard\n"
           "error, and the exit status is the result of the last run: 0 success, 1 port not\n"
           "opened, 2 erase failed, 4 reset failed, 6 programming failed, 7 verification\n"
           "failed, 8 file not opened, 9 file not deciphered, 10 firmware text refused.\n"
           "64: unusable command line; 69: no display for the window.\n";
}
