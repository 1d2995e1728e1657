#pragma once

#include "history/VisitRules.h"
#include "model/Controller_data.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class QPagedPaintDevice;

// What an installation report shows: one ECU's settings as the installer hands them over.
struct ReportData
{
    QString workshop;
    QDateTime date;
    QString car;
    CONTROLLER_BLOCK block{};   // groups 1 and 2, and group 5 when the identity is known
    bool identityKnown = false;     // a settings file carries no identity
    // The visit's stored configuration is damaged (the wrong length): no settings are shown.
    bool configurationDamaged = false;
    VisitRules::ErrorCodesSeen errors; // what this visit read and deleted
    // The ECU tells nobody whether it has a password: only that it asked for one, or that
    // one was set, is known.
    enum class Password
    {
        Unknown,
        Set,        // the ECU asked for it, or it was set, in this visit
        SetEarlier, // set in an earlier visit (passwordSetAt)
    } password = Password::Unknown;
    QDateTime passwordSetAt;
    // An appendix comparing two configurations (a visit as it found and as it left the ECU):
    // each setting and map cell that differs, with both values. The titles are English, the
    // translation keys: the report is worded in the language it is painted in.
    struct Comparison
    {
        QString title;
        QString beforeTitle;
        QString afterTitle;
        CONTROLLER_BLOCK before{};
        CONTROLLER_BLOCK after{};
    };
    std::optional<Comparison> appendix;
    // Block offsets of the settings a settings file lacks (loading it keeps the ECU's value
    // of each): reported as absent rather than as the block's value.
    std::vector<uint16_t> absent;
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
