#pragma once

#include <string>
#include <vector>

// The one rule for every file a tool writes: never one of the files the same command reads
// (by the same name, another spelling or a link), which the write would replace with
// something made from it.
namespace ToolOutput {

// Why `output` may not be written, when it is one of `inputs`; empty when it may.
std::string OverInput(const std::string& output, const std::vector<std::string>& inputs);

} // namespace ToolOutput
