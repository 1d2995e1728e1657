#include "runtime/ShownText.h"

#include "runtime/Translator.h"

#include <QLocale>

namespace ShownText {

QString Capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString Value(const std::string& value, bool word)
{
    QString text = QString::fromStdString(value);
    if (word)
        return Translate(text);
    // The rules write a point; the installer reads the separator of the program's language.
    return text.replace(QLatin1Char('.'),
                        QLocale(Translator::instance().language()).decimalPoint());
}

} // namespace ShownText
