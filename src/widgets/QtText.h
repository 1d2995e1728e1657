#pragma once

#include <QString>
#include <string>

// The rules' texts (UTF-8 std::string) as the widgets take them.
QString ToQt(const std::string& text);

// The decimal separator of the installer's locale, for the rules that format numbers.
char DecimalSeparator();
