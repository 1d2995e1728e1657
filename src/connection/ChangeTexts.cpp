/*
 * Names recorded changes in the program's language and runs the one undo or redo path the windows
 * share. Name, Value and Line format single values, and Summary condenses a whole change.
 * UndoInWindow picks the newest change across a window's sources, asks before overwriting values
 * set since, takes it back through the connection and summarises the result.
 */
#include "connection/ChangeTexts.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "runtime/ShownText.h"
#include "runtime/Translator.h"

namespace {

// How many overwritten values the undo question names before it only counts the rest.
constexpr int ListedAtMost = 6;

QString unitText(const ChangedValue& value)
{
    return value.unit.empty() ? QString()
                              : QLatin1Char(' ') + Translate(QString::fromStdString(value.unit));
}

} // namespace

namespace ChangeTexts {

QString Name(const ChangedValue& value)
{
    // A cell index is read row by row: for a map N columns wide, cell k is row k/N+1 and column
    // k%N+1, so with N = 16, cell 18 shows as 2 ms, 3000 rpm.
    if (value.cell >= 0)
        return ShownText::Capitalised(
            Translate(QStringLiteral("correction map, %1 ms, %2 rpm"))
                .arg(value.cell / CONTROLLER_DATA::MapColumns + 1)
                .arg((value.cell % CONTROLLER_DATA::MapColumns + 1) * 1000));
    return ShownText::Capitalised(
        Translate(QString::fromUtf8(value.meaning.data(), qsizetype(value.meaning.size()))));
}

QString Value(const ChangedValue& value, const std::string& text)
{
    if (text.empty())
        return QStringLiteral("?");
    return ShownText::Value(text, value.words) + unitText(value);
}

QString Line(const ChangedValue& value, bool backwards)
{
    // Backwards swaps the ends, so an undo reads from the value the change left to the one it
    // replaced.
    const std::string& from = backwards ? value.after : value.before;
    const std::string& to = backwards ? value.before : value.after;
    return QStringLiteral("%1 %2 → %3%4")
        .arg(Name(value), from.empty() ? QStringLiteral("?") : ShownText::Value(from, value.words),
             ShownText::Value(to, value.words), unitText(value));
}

QString Summary(const Change& change, const uint8_t* rest, bool backwards)
{
    const std::vector<ChangedValue> values = DescribeChange(change, rest);
    if (values.empty())
        return {};
    const int cells = change.Cells();
    // When several values are all map cells, they are counted rather than naming only the first.
    if (cells > 1 && size_t(cells) == values.size())
        return Translate(QStringLiteral("Correction map, cells changed: %1")).arg(cells);
    QString text = Line(values.front(), backwards);
    if (values.size() > 1)
        text +=
            QLatin1Char(' ') + Translate(QStringLiteral("… and %1 more")).arg(values.size() - 1);
    return text;
}

QString UndoInWindow(const AppContext& context, std::initializer_list<ChangeSource> sources,
                     bool redo)
{
    EcuConnection& ecu = context.Ecu;
    const Change* next = nullptr;
    ChangeSource source = ChangeSource::Other;
    for (ChangeSource s : sources) {
        const Change* c = redo ? ecu.Image().NextRedo(s) : ecu.Image().NextUndo(s);
        // The newest change of all the window's sources; of those undone, the last taken back.
        if (c &&
            (!next || (redo ? c->operation < next->operation : c->operation > next->operation))) {
            next = c;
            source = s;
        }
    }
    if (!next)
        return redo ? Translate(QStringLiteral("Nothing to redo."))
                    : Translate(QStringLiteral("Nothing to undo."));
    // Values no longer matching what the change left, which taking it back would overwrite.
    const std::vector<ChangedValue> moved = ecu.Image().Overwrites(*next, !redo);
    if (!moved.empty()) {
        // The question first: a long list is cut at its end, never the question.
        QString text = Translate(QStringLiteral("Since this change, the ECU or a later change "
                                                "set these values:")) +
                       QStringLiteral("\n\n");
        int listed = 0;
        for (const ChangedValue& v : moved) {
            // With 9 moved values, six lines are listed, then "… and 3 more".
            if (listed++ == ListedAtMost) {
                text +=
                    Translate(QStringLiteral("… and %1 more")).arg(moved.size() - ListedAtMost) +
                    QLatin1Char('\n');
                break;
            }
            text += Line(v) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n') +
                Translate(QStringLiteral("Overwrite them (Enter) or keep them (Esc)?"));
        // A NO, or no question dialog at all, stops before anything is sent.
        if (!context.AskQuestion(text))
            return Translate(QStringLiteral("Nothing was taken back."));
    }
    // The undo goes through the source whose change was chosen, not the window's first.
    const std::optional<Change> done = redo ? ecu.RedoChange(source) : ecu.UndoChange(source);
    if (!done)
        return {};
    // Summarised against the block as it now stands, read backwards for an undo.
    const QString summary = Summary(*done, ecu.ControllerData().Bytes(), !redo);
    return (redo ? Translate(QStringLiteral("Redone: %1"))
                 : Translate(QStringLiteral("Undone: %1")))
        .arg(summary);
}

} // namespace ChangeTexts
