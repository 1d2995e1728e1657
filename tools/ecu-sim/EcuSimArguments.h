#pragma once

#include "sim/SimEcu.h"
#include "sim/SimUsbAdapter.h"

#include <array>
#include <string>
#include <vector>

// The command line of ecu-sim, parsed apart from main so that it can be tested.
struct EcuSimArguments
{
    // The models of the family differ only in their number of injector channels.
    static constexpr std::array<int, 2> ChannelCounts{4, 8};

    SimEcuOptions options;
    SimAdapterOptions adapter; // its seed is the simulation's
    std::string linkPath;
    std::string flashDumpPath; // the boot loader's flash is written here at exit
    std::string writeLogPath;  // each applied write, one line each, as it lands
    std::string stateDumpPath; // the line's counts and the block, written at exit
    bool help = false;
    bool version = false;
    std::string error; // set when the command line is unusable

    static EcuSimArguments Parse(const std::vector<std::string>& args);
    static std::string HelpText();
};
