#pragma once

#include "dialogs/Unit_Difference.h"
#include "history/ConfigurationDiff.h"

#include <QList>
#include <QString>
#include <functional>

class AppContext;

// The difference view filled in from the comparison rules, in the program's language, and
// the one way a whole configuration is written: shown first, sent only after Enter.
namespace DifferencePages {

// The page of a comparison: `writing` words it as a write (nothing to send is said so).
DifferencePage Page(const ConfigurationDiff::Result& diff, const QString& heading,
                    const QString& beforeTitle, const QString& afterTitle, bool writing);

// Whether the ECU's groups 1 and 2 have been read into the block: before that it holds the
// program's defaults, not the ECU's settings.
bool EcuConfigurationRead(AppContext& context);

enum class Outcome
{
    Sent,     // Enter: the block took the configuration and the groups that differ were sent
    Declined, // Esc, or no view to show it in
    Same,     // nothing differs: nothing was sent
    Refused,  // values this ECU cannot hold: nothing was sent
};
// Shows what writing groups 1 and 2 of `after` over the ECU's block would change. After
// Enter the block takes them and the groups that differ are sent through the connection,
// each as one change, unless `send` is given: it then sends in their place (a command after
// which the ECU writes them itself) and the block is left to the ECU's reply.
Outcome Write(AppContext& context, const QString& heading, const QString& afterTitle,
              const CONTROLLER_BLOCK& after, const std::function<void()>& send = {});

// A configuration to compare: the ECU, a settings file, a visit as it found or left the ECU.
struct Source
{
    QString name;
    CONTROLLER_BLOCK block{};
};
// Shows the first two of `sources` compared; F2 and F3 step either side through them all.
// Sends nothing; F7 prints.
void Compare(AppContext& context, const QList<Source>& sources);

} // namespace DifferencePages
