/*
 * Turns settings problems, names, units and differences into translated, capitalised text for
 * display. Problem translates a problem's format, fills its numbered placeholders with the
 * problem's arguments and capitalises the result. Refusal puts a heading, the first problem and a
 * count of the others on separate lines. The Name, Before and After overloads word one difference,
 * naming a map cell by its row and its column.
 */
#include "history/SettingTexts.h"

#include "runtime/ShownText.h"
#include "runtime/Translator.h"

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Replaces "%n", where n is a single digit from 1 to args.size(), with args[n-1]. Any other
// percent sign is copied as it is. With two args, "%1 is %3" becomes the first arg followed by "
// is %3", and "%0" is kept as written.
QString filledIn(const QString& text, const std::vector<std::string>& args)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = i + 1 < text.size() ? text[i + 1].digitValue() : -1;
        if (text[i] == QLatin1Char('%') && n >= 1 && size_t(n) <= args.size()) {
            out += QString::fromStdString(args[size_t(n - 1)]);
            // Skips the digit that was just consumed.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

namespace SettingTexts {

QString Refusal(const QString& heading, const QString& name,
                const std::vector<SettingsProblem>& problems)
{
    QString text = heading.arg(name);
    if (problems.empty())
        return text;
    // With three problems this gives the heading, the first problem, then "Other problems: 2".
    text += QLatin1Char('\n') + Problem(problems.front());
    if (problems.size() > 1)
        text += QLatin1Char('\n') +
                Translate(QStringLiteral("Other problems: %1")).arg(problems.size() - 1);
    else
        text += QLatin1Char('\n') + Translate(QStringLiteral("No other problem was found."));
    return text;
}

QString Problem(const SettingsProblem& problem)
{
    std::vector<std::string> args = problem.args;
    // Five args are required because args[4] is overwritten. A named problem with fewer args keeps
    // its words untranslated. A non-empty unit gets a leading space.
    if (problem.named && args.size() >= 5) {
        // The setting and its unit as the screens word them, in the program's language.
        args[0] = Translate(QString::fromStdString(args[0])).toStdString();
        if (!problem.unit.empty())
            args[4] = ' ' + Translate(QString::fromStdString(problem.unit)).toStdString();
    }
    // The args are translated before they are put into the translated format, and the whole
    // sentence is capitalised last.
    return ShownText::Capitalised(filledIn(Translate(QString::fromUtf8(problem.format)), args));
}

QString Name(const ParameterInfo& info)
{
    return ShownText::Capitalised(Translate(fromView(SettingName(info))));
}

QString Name(const VisitRules::ShownSetting& setting)
{
    return ShownText::Capitalised(Translate(QString::fromStdString(setting.name)));
}

QString Unit(const std::string& unit)
{
    return unit.empty() ? QString() : Translate(QString::fromStdString(unit));
}

QString Value(const VisitRules::ShownValue& value)
{
    return ShownText::Value(value.value, value.word);
}

QString Name(const VisitRules::Difference& difference)
{
    // A negative cell is a plain setting. Otherwise the cell is split row by row: the first number
    // is cell / MapColumns + 1 and the second is (cell % MapColumns + 1) * 1000. With 8 columns,
    // cell 17 gives 3 and 2000.
    if (difference.cell < 0)
        return ShownText::Capitalised(Translate(QString::fromStdString(difference.name)));
    return ShownText::Capitalised(
        Translate(QLatin1String(VisitRules::MapCellPattern))
            .arg(difference.cell / CONTROLLER_DATA::MapColumns + 1)
            .arg((difference.cell % CONTROLLER_DATA::MapColumns + 1) * 1000));
}

QString Before(const VisitRules::Difference& difference)
{
    return ShownText::Value(difference.before, difference.words);
}

QString After(const VisitRules::Difference& difference)
{
    return ShownText::Value(difference.after, difference.words);
}

} // namespace SettingTexts
