#include "history/DifferencePages.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "history/SettingTexts.h"
#include "runtime/Translator.h"

#include <algorithm>

namespace DifferencePages {

namespace {

TForm_Difference* view(AppContext& context)
{
    return context.Forms.Get<TForm_Difference>();
}

QString signedText(int change)
{
    // A true minus sign: a hyphen reads as a dash in a narrow cell.
    return change > 0 ? QStringLiteral("+%1").arg(change) : QStringLiteral("\u2212%1").arg(-change);
}

} // namespace

DifferencePage Page(const ConfigurationDiff::Result& diff, const QString& heading,
                    const QString& beforeTitle, const QString& afterTitle, bool writing)
{
    DifferencePage page;
    page.heading = heading;
    page.beforeTitle = beforeTitle;
    page.afterTitle = afterTitle;
    for (const VisitRules::Difference& d : diff.settings)
        page.rows.append({SettingTexts::Name(d), SettingTexts::Before(d), SettingTexts::After(d),
                          SettingTexts::Unit(d.unit),
                          writing && d.name != ConfigurationDiff::OtherConfigurationValues &&
                              d.name != ConfigurationDiff::OtherCalibrationValues});
    // The map is one item to send or leave out.
    if (writing && diff.changedCells > 0)
        page.rows.append(
            {Translate(QStringLiteral("Correction map")), QString(),
             Translate(QStringLiteral("Map cells that differ: %1")).arg(diff.changedCells),
             QString(), true, false, true});
    if (diff.changedCells > 0) {
        for (int r = 0; r < CONTROLLER_DATA::MapRows; ++r)
            page.rowHeads << Translate(QStringLiteral("%1 ms")).arg(r + 1);
        for (int c = 0; c < CONTROLLER_DATA::MapColumns; ++c)
            page.columnHeads << QString::number((c + 1) * 1000);
        for (int i = 0; i < ConfigurationDiff::MapCells; ++i) {
            const ConfigurationDiff::Cell& cell = diff.cells[size_t(i)];
            VisitRules::Difference named;
            named.cell = i;
            page.cells.append(
                {cell.differs() ? signedText(int(cell.after) - int(cell.before)) : QString(),
                 QStringLiteral("%1 → %2").arg(cell.before).arg(cell.after), cell.shade,
                 SettingTexts::Name(named)});
        }
    }
    if (diff.Same())
        page.summary =
            writing
                ? Translate(QStringLiteral("No difference: the ECU already holds these settings. "
                                           "Nothing is sent."))
                : Translate(QStringLiteral("No difference."));
    else
        page.summary = Translate(QStringLiteral("Settings that differ: %1. Map cells that "
                                                "differ: %2."))
                           .arg(diff.settings.size())
                           .arg(diff.changedCells);
    if (writing)
        for (const SettingsProblem& p : diff.refused)
            page.refused << SettingTexts::Problem(p);
    page.sendable = writing && diff.Sendable();
    return page;
}

bool EcuConfigurationRead(AppContext& context)
{
    return context.Ecu.HoldsEcuValues(1) && context.Ecu.HoldsEcuValues(2);
}

Outcome Write(AppContext& context, const QString& heading, const QString& afterTitle,
              const CONTROLLER_BLOCK& after, const std::function<void()>& send)
{
    // Before the ECU's settings are read the block holds the program's defaults: the view
    // would show them as the ECU's, and what the new configuration shares with them would
    // not be sent, so the ECU would end up with a mixture.
    if (!EcuConfigurationRead(context)) {
        context.ShowInfo(Translate(QStringLiteral(
                             "The ECU's settings have not been read yet: connect to the ECU and "
                             "wait until its settings are read, then try again. Nothing was "
                             "sent.")),
                         true);
        return Outcome::Declined;
    }
    const CONTROLLER_BLOCK ecu = context.Ecu.Block();
    CONTROLLER_BLOCK written = ecu;
    VisitRules::ApplyConfiguration(VisitRules::ConfigurationOf(after), written);
    const ConfigurationDiff::Result diff =
        ConfigurationDiff::Compare(ecu, written, ecu.ECU_Channel_Count);
    TForm_Difference* form = view(context);
    // Never written unseen.
    if (!form)
        return Outcome::Declined;
    const bool enter =
        form->Confirm(Page(diff, heading, Translate(QStringLiteral("ECU")), afterTitle, true));
    if (diff.Same())
        return Outcome::Same;
    if (!diff.refused.empty())
        return Outcome::Refused;
    if (!enter)
        return Outcome::Declined;
    // What the installer left out (Space) keeps the ECU's value.
    std::vector<bool> leftOut;
    bool mapLeftOut = false;
    for (const DifferencePage::Row& row : form->Page().rows) {
        if (row.map)
            mapLeftOut = row.leftOut;
        else
            leftOut.push_back(row.leftOut);
    }
    const bool partly =
        mapLeftOut || std::find(leftOut.begin(), leftOut.end(), true) != leftOut.end();
    if (send && !partly) {
        send();
        return Outcome::Sent;
    }
    written = ConfigurationDiff::Chosen(ecu, written, leftOut, mapLeftOut);
    // Replies kept coming while the view was up: only groups 1 and 2 are taken, and the
    // groups sent are those that differ from the block as it is now.
    CONTROLLER_BLOCK& block = context.Ecu.Block();
    const ConfigurationDiff::Result now =
        ConfigurationDiff::Compare(block, written, block.ECU_Channel_Count);
    VisitRules::ApplyConfiguration(VisitRules::ConfigurationOf(written), block);
    // The groups go as one operation: one undo takes back the whole load.
    context.Ecu.SendNodes(now.Nodes(), ChangeSource::Load);
    return Outcome::Sent;
}

void Compare(AppContext& context, const QList<Source>& sources)
{
    TForm_Difference* form = view(context);
    if (!form || sources.size() < 2)
        return;
    QStringList names;
    for (const Source& s : sources)
        names << s.name;
    form->ShowComparison(names, 0, 1, [&sources](int a, int b) {
        return Page(
            ConfigurationDiff::Compare(sources[a].block, sources[b].block, 0),
            Translate(QStringLiteral("%1 compared with %2")).arg(sources[a].name, sources[b].name),
            sources[a].name, sources[b].name, false);
    });
}

} // namespace DifferencePages
