/*
 * Converts UTF-8 strings to QString and reads the locale's decimal separator, falling back to '.'.
 */
#include "widgets/QtText.h"

#include <QLocale>

QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

char DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}
