/*
 * Turns ecu-sim's argument list into an EcuSimArguments, and builds the help text from the same
 * defaults and limits the parser checks. Parse walks the arguments once, and each option takes the
 * values that follow it. Numbers go through parseNumber, probabilities through parseProbability,
 * and channel counts are checked against ChannelCounts. The first unusable option ends parsing
 * with error set, while fields parsed before it keep their values. An option given twice keeps its
 * last value, except --errors, which appends to the list.
 */
#include "EcuSimArguments.h"

#include "runs/PasswordText.h"
#include "sim/SimBootLoader.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

// True only when from_chars consumes the whole text and the value fits T: "10600" gives 10600, but
// "", " 5", "+5" and "5x" fail. For an unsigned T "-1" also fails, and so does a number outside
// T's range.
template <typename T> bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parseProbability(const std::string& text, double& value)
{
    // from_chars for double is not in every standard library yet; strtod is locale-bound,
    // but the "C" locale is what a command-line tool runs in.
    char* end = nullptr;
    // The field is written before the checks below, so a refused text still changes it; Parse then
    // returns with error set. strtod skips leading blanks, so " 0.5" is taken, while NaN fails
    // both comparisons and is refused.
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && value >= 0.0 && value <= 1.0;
}

// "4 or 8"
std::string channelChoices()
{
    std::string text;
    for (size_t i = 0; i < EcuSimArguments::ChannelCounts.size(); ++i) {
        if (i > 0)
            text += i + 1 == EcuSimArguments::ChannelCounts.size() ? " or " : ", ";
        text += std::to_string(EcuSimArguments::ChannelCounts[i]);
    }
    return text;
}

} // namespace

std::string EcuSimArguments::HelpText()
{
    // The channel, password and adapter defaults shown come from default-constructed options, so
    // the text follows them. The firmware and restart defaults are written out as literals.
    const SimEcuOptions defaults;
    // int() truncates the stall percentage toward zero, so 0.125 prints as 12%. IdleReturnMs /
    // 1000 is integer division, so 2500 ms would show as 2 s.
    return "Usage: ecu-sim [options]\n"
           "Runs a simulated gas injection ECU on a pseudo-terminal. The first line printed is\n"
           "the port path (for example /dev/pts/7) to give to the calibration program or the\n"
           "firmware loader. Runs until interrupted (Ctrl+C) or terminated.\n"
           "\n"
           "  --channels N        injector channels, " +
           channelChoices() + " (default " + std::to_string(defaults.channels) +
           ")\n"
           "  --firmware V        firmware version number, e.g. 10600 for 1.06.00 (default "
           "10600);\n"
           "                      below 10600 the switch button sets the fuel state directly\n"
           "  --locked            start locked by the controller password\n"
           "  --password TEXT     the controller password, at most " +
           std::to_string(PasswordText::Length) + " characters (default " + defaults.password +
           ");\n"
           "                      the answer to a password challenge is printed on stderr\n"
           "  --version-mismatch  answer every request with 'wrong version'\n"
           "  --errors A,B,...    error codes present at start, e.g. 3,17,105\n"
           "  --no-faults         keep the error list as it is: no low gas pressure at full\n"
           "                      load, no reducer temperature sensor fault from the engine\n"
           "  --noise P           probability that a byte is corrupted on the line, both ways "
           "(0-1)\n"
           "  --drop P            probability that a reply is lost (0-1)\n"
           "  --late P MS         probability that a reply comes MS milliseconds late\n"
           "  --pace              send at the pace of 9600 baud (about 1.04 ms a byte)\n"
           "  --adapter           hand the replies over as a USB-serial adapter does: in " +
           std::to_string(SimAdapterOptions{}.packetBytes) +
           "-byte\n"
           "                      packets every " +
           std::to_string(SimAdapterOptions{}.latencyMs) + " ms (+/- " +
           std::to_string(SimAdapterOptions{}.jitterMs) + " ms), now and then stalled for " +
           std::to_string(SimAdapterOptions{}.stallMinMs) + "-" +
           std::to_string(SimAdapterOptions{}.stallMaxMs) +
           " ms\n"
           "  --adapter-stalls P  with --adapter: probability that a packet stalls (default " +
           std::to_string(int(SimAdapterOptions{}.stallProbability * 100)) +
           "%)\n"
           "  --serial N          the ECU's serial number, 1-2147483647 (default 700000 + the\n"
           "                      seed with 4 channels, 800000 + the seed with 8)\n"
           "  --seed N            seed of the simulation; the same seed gives the same run\n"
           "  --restart MS        silence after storing settings or a factory reset (default "
           "3000)\n"
           "  --link PATH         also create a symbolic link PATH to the port (removed at exit);\n"
           "                      refused while another ecu-sim serves PATH\n"
           "  --flash-dump PATH   at exit, write the boot loader's flash as S-records to PATH\n"
           "                      (which must be writable at start)\n"
           "  --write-log PATH    write each write the ECU applies to PATH as it lands:\n"
           "                      'a.b.c HEX' with the node and its payload\n"
           "  --state-dump PATH   at exit, write the line's counts (bytes, corrupted bytes, lost\n"
           "                      and late replies, rejected frames) and the block to PATH\n"
           "  --help              show this text\n"
           "  --version           print the version and exit\n"
           "\n"
           "The boot loader is served too: the firmware loader's reset frame restarts the ECU\n"
           "into it, and it returns to the application once the line has been quiet for " +
           std::to_string(SimBootLoader::IdleReturnMs / 1000) + " s.\n";
}

EcuSimArguments EcuSimArguments::Parse(const std::vector<std::string>& args)
{
    // Every path returns this object. fail stores the message in it and returns a copy, so options
    // parsed before the bad one stay set next to the error.
    EcuSimArguments result;
    auto fail = [&](const std::string& text) {
        result.error = text;
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and moves i past it, so the loop never
        // reads it as an option. It returns false when the option is the last argument, as with a
        // trailing "--seed".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // Parsing goes on after --help and --version. A later bad option still returns with error
        // set but keeps help or version, so which one wins is left to the caller.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else if (arg == "--channels") {
            int n = 0;
            // Only a count listed in ChannelCounts is taken, so "6" is refused even though it
            // parses.
            if (!value(v) || !parseNumber(v, n) ||
                std::find(ChannelCounts.begin(), ChannelCounts.end(), n) == ChannelCounts.end())
                return fail("--channels needs " + channelChoices());
            result.options.channels = n;
        } else if (arg == "--firmware") {
            uint32_t n = 0;
            // The field is unsigned, so parseNumber refuses "-1" here instead of letting it wrap.
            if (!value(v) || !parseNumber(v, n))
                return fail("--firmware needs a version number such as 10600");
            result.options.firmwareVersion = n;
        } else if (arg == "--locked") {
            result.options.locked = true;
        } else if (arg == "--password") {
            // An empty text is refused here; any other text that PasswordText::Encode refuses is
            // reported with its Message.
            if (!value(v) || v.empty())
                return fail("--password needs a text of 1 to " +
                            std::to_string(PasswordText::Length) + " characters");
            if (!PasswordText::Encode(v))
                return fail("--password: " + PasswordText::Message());
            result.options.password = v;
        } else if (arg == "--version-mismatch") {
            result.options.versionMismatch = true;
        } else if (arg == "--errors") {
            if (!value(v))
                return fail("--errors needs a list of codes such as 3,17");
            // The value is split at commas, and each item must be 1 to 255. "3,,17" fails on the
            // empty item, a trailing comma adds nothing, and an empty value adds no codes.
            // Repeated --errors options append to the same list.
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                int code = 0;
                if (!parseNumber(item, code) || code < 1 || code > 255)
                    return fail("--errors: '" + item + "' is not an error code (1-255)");
                result.options.errorCodes.push_back(static_cast<uint8_t>(code));
            }
        } else if (arg == "--no-faults") {
            result.options.faults = false;
        } else if (arg == "--noise") {
            if (!value(v) || !parseProbability(v, result.options.noise))
                return fail("--noise needs a probability from 0 to 1");
        } else if (arg == "--drop") {
            if (!value(v) || !parseProbability(v, result.options.dropProbability))
                return fail("--drop needs a probability from 0 to 1");
        } else if (arg == "--late") {
            std::string ms;
            // Takes two values, the probability and then the delay, as in "--late 0.1 250". The
            // delay must also be non-negative; a failure in either value gives the same message.
            if (!value(v) || !parseProbability(v, result.options.lateProbability) || !value(ms) ||
                !parseNumber(ms, result.options.lateDelayMs) || result.options.lateDelayMs < 0)
                return fail("--late needs a probability from 0 to 1 and a delay in milliseconds");
        } else if (arg == "--pace") {
            result.options.pacing = true;
        } else if (arg == "--adapter") {
            result.adapter.enabled = true;
        } else if (arg == "--adapter-stalls") {
            if (!value(v) || !parseProbability(v, result.adapter.stallProbability))
                return fail("--adapter-stalls needs a probability from 0 to 1");
        } else if (arg == "--seed") {
            if (!value(v) || !parseNumber(v, result.options.seed))
                return fail("--seed needs a whole number");
        } else if (arg == "--serial") {
            // Only the lower bound is checked here; the upper one rests on parseNumber's range
            // check for the field's type.
            if (!value(v) || !parseNumber(v, result.options.serialNumber) ||
                result.options.serialNumber < 1)
                return fail("--serial needs a whole number from 1 to 2147483647");
        } else if (arg == "--restart") {
            // A negative time is refused after parsing, so the field's type must be signed for
            // this check to matter.
            if (!value(v) || !parseNumber(v, result.options.restartMs) ||
                result.options.restartMs < 0)
                return fail("--restart needs a time in milliseconds");
        } else if (arg == "--link") {
            // Path options refuse only an empty text; whether the path can be used is found out
            // later.
            if (!value(v) || v.empty())
                return fail("--link needs a path");
            result.linkPath = v;
        } else if (arg == "--flash-dump") {
            if (!value(v) || v.empty())
                return fail("--flash-dump needs a path");
            result.flashDumpPath = v;
        } else if (arg == "--write-log") {
            if (!value(v) || v.empty())
                return fail("--write-log needs a path");
            result.writeLogPath = v;
        } else if (arg == "--state-dump") {
            if (!value(v) || v.empty())
                return fail("--state-dump needs a path");
            result.stateDumpPath = v;
        } else {
            // Anything else ends parsing, including a stray value given without an option, such as
            // a lone "5".
            return fail("unknown option '" + arg + "' (see --help)");
        }
    }
    // Copied after the loop, so the adapter gets the simulation's seed whatever the order of
    // --seed and --adapter.
    result.adapter.seed = result.options.seed;
    return result;
}
