#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The rules' texts (UTF-8 std::string) as the widgets take them.
QString ToQt(const std::string& text);
QStringList ToQt(const std::vector<std::string>& items);

// The decimal separator of the installer's locale, for the rules that format numbers.
char DecimalSeparator();
