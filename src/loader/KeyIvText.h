#pragma once

#include <string>

// Turns a stored 17-character text into the cipher's key or IV, in place: position i takes
// the character then at position 16 - i, plus i, modulo 256. Texts of another length are
// left unchanged.
void KeyIvText(std::string& text);
