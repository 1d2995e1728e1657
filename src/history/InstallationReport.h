#pragma once

#include "model/Controller_data.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QPagedPaintDevice;

// What an installation report shows: one ECU's settings as the installer hands them over.
struct ReportData
{
    QString workshop;
    QDateTime date;
    QString car;
    CONTROLLER_BLOCK block{};   // groups 1 and 2, and group 5 when the identity is known
    bool identityKnown = false; // a settings file carries no identity
    bool errorsKnown = false;   // error codes were read in this visit
    QList<int> errorCodes;
    enum class Password
    {
        Unknown,
        Set,
        NotSet,
    } password = Password::Unknown;
};

// The report on paper or as PDF: A4 portrait, pages numbered, in the program's language.
namespace InstallationReport {

// Paints every page on a device already set to A4 portrait (a PDF writer or a printer).
// False when the device cannot be painted on (a printer or file that refuses it).
bool Paint(const ReportData& data, QPagedPaintDevice& device);
// Writes the PDF through a temporary file renamed over `path` once complete, so a failure
// never leaves half a report in place of an existing file; a device (/dev/null) is written
// as itself, never replaced. False with `error` on failure.
bool WritePdf(const ReportData& data, const QString& path, QString* error);

} // namespace InstallationReport
