#pragma once

#include <string>
#include <vector>

// The loader's command line: mode, port and an optional firmware file, used only when at
// least two arguments are given.
struct LoaderCommandLine
{
    bool applied = false;
    int mode = 0;
    std::string portName;
    std::string file;
    // The argument that could not be used, when there is one; nothing is applied then.
    std::string badArgument;

    // `arguments` excludes the program name. A bare port number N is the platform's Nth
    // numbered port: COMN on Windows, /dev/ttyS(N-1) elsewhere.
    static LoaderCommandLine Parse(const std::vector<std::string>& arguments, bool windowsPorts);
};
