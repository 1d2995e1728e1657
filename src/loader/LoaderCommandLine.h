#pragma once

#include <string>
#include <vector>

// The loader's command line: mode, port and an optional firmware file, used only when at
// least two arguments are given; or a request for the usage or the version.
struct LoaderCommandLine
{
    enum class Request
    {
        Window,
        Help,
        Version,
        Unusable,
    };

    // Modes 0 to MaxMode; any other refuses the command line.
    static constexpr int MaxMode = 3;

    Request request = Request::Window;
    bool applied = false;
    int mode = 0;
    std::string portName;
    std::string file;
    // The argument that could not be used, when the request is Unusable.
    std::string badArgument;
    // What is wrong with it, for the user.
    std::string problem;

    // `arguments` excludes the program name. A bare port number N is the platform's Nth
    // numbered port: COMN on Windows, /dev/ttyS(N-1) elsewhere. An argument that starts
    // with '-' and is not a number is an option: --help (-h), --version, or unusable.
    static LoaderCommandLine Parse(const std::vector<std::string>& arguments, bool windowsPorts);

    // What --help prints.
    static const char* UsageText();
};
