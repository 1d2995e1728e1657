#pragma once

#include <functional>
#include <string_view>

// Where the Qt-free core sends a message meant for the user. The program shows it in a
// message box (translating `text`, then putting `prefix` in front); tests collect it.
using MessageSink = std::function<void(std::string_view prefix, std::string_view text)>;
