#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The rules' texts (UTF-8 std::string) as the widgets take them.
inline QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline QStringList ToQt(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& item : items)
        list << ToQt(item);
    return list;
}

// The decimal separator of the installer's locale, for the rules that format numbers.
inline char DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}
