#pragma once

#include <QString>
#include <string>

// Small pieces of the screens' wording of a setting, shared by the history's texts and the
// texts of a change.
namespace ShownText {

// The catalogue's names are lower case so that they also read inside a sentence; a list
// starts them with a capital.
QString Capitalised(QString text);
// A value from the Qt-free rules: a word translated, or a number with the decimal separator
// of the program's language ("0,80" in Polish).
QString Value(const std::string& value, bool word);

} // namespace ShownText
