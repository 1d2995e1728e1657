/*
 * Builds the texts about unsent changes in the user's language. There is a count line, and a
 * send-or-discard question that lists at most six changes, each with its name, the ECU's value and
 * the waiting value.
 */
#include "shell/PendingText.h"

#include "connection/EcuConnection.h"
#include "model/Controller_data.h"
#include "runtime/Translator.h"

namespace {

constexpr int ListedAtMost = 6;

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// "0.80 bar", "Sequential", "?" when the ECU's value is not known.
QString shownValue(const ChangedValue& v, const std::string& value)
{
    if (value.empty())
        return QStringLiteral("?");
    QString text = QString::fromStdString(value);
    // A value made of words, such as a mode name, is translated; a number is left as it is.
    if (v.words)
        text = Translate(text);
    if (!v.unit.empty())
        text += QLatin1Char(' ') + Translate(QString::fromStdString(v.unit));
    return text;
}

} // namespace

QString PendingChangesText(int count)
{
    if (count <= 0)
        return {};
    // A zero or negative count gives an empty string, so the caller can hide the line.
    return Translate(QStringLiteral("Changes not yet in the ECU: %1")).arg(count);
}

QString HeldChangesQuestion(EcuConnection& ecu)
{
    const std::vector<ChangedValue> values = ecu.Session().Image().DescribeOwed();
    // The question first: a long list is cut at its end, never the question.
    QString text = Translate(QStringLiteral("The link was lost before these changes reached "
                                            "the ECU.")) +
                   QLatin1Char(' ') +
                   Translate(QStringLiteral("Send them now (Enter) or discard them (Esc)?")) +
                   QStringLiteral("\n\n");
    int listed = 0;
    for (const ChangedValue& v : values) {
        // The post-increment compares the count before this entry, so six entries are printed and
        // a seventh triggers the summary. For example, nine changes give six lines and then "… and
        // 3 more".
        if (listed++ == ListedAtMost) {
            text += Translate(QStringLiteral("… and %1 more")).arg(values.size() - ListedAtMost) +
                    QLatin1Char('\n');
            break;
        }
        QString name = Translate(fromView(v.meaning));
        // A map cell index splits into a row (ms) and a column (rpm). If MapColumns were 8, cell
        // 10 would read 2 ms (10/8+1) and 3000 rpm ((10%8+1)*1000).
        if (v.cell >= 0)
            name = Translate(QStringLiteral("correction map, %1 ms, %2 rpm"))
                       .arg(v.cell / CONTROLLER_DATA::MapColumns + 1)
                       .arg((v.cell % CONTROLLER_DATA::MapColumns + 1) * 1000);
        text += QStringLiteral("%1: %2 → %3\n")
                    .arg(capitalised(name), shownValue(v, v.before), shownValue(v, v.after));
    }
    // Trimming removes the newline left after the last line.
    return text.trimmed();
}
