#include "history/ReportOutput.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "history/HistoryRecorder.h"
#include "history/VisitRules.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <cstring>

namespace {

QString workshopName()
{
    const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    return QString::fromStdString(
        ini.ReadString(SetupKeys::WorkshopName.section, SetupKeys::WorkshopName.name, ""));
}

QString carsFolder()
{
    const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    const QString folder = QString::fromStdString(ini.ReadString(
        SetupKeys::CarsConfiguration.section, SetupKeys::CarsConfiguration.name, ""));
    return folder.isEmpty() || !QDir(folder).exists() ? DefaultCarsFolder() : folder;
}

// A password set in an earlier visit of the ECU (before `before`, when given) is known
// to have been set then; nothing else about it is.
void passwordFromEarlierVisits(HistoryStore& store, qint32 serial, const QString& except,
                               const QDateTime& before, ReportData* data)
{
    const QString passwordSet =
        QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::PasswordSet));
    const QString passwordAsked =
        QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::PasswordAsked));
    for (const VisitRecord& earlier : store.Visits(serial)) {
        if (earlier.uuid == except || (before.isValid() && earlier.started >= before))
            continue;
        for (const VisitEventRecord& e : store.Events(earlier.id))
            if ((e.kind == passwordSet || e.kind == passwordAsked) &&
                (!data->passwordSetAt.isValid() || e.at > data->passwordSetAt)) {
                data->password = ReportData::Password::SetEarlier;
                data->passwordSetAt = e.at;
            }
    }
}

// What the visit changed: the ECU as the visit found it and as `now` (its end, or now).
ReportData::Comparison visitAppendix(const VisitRecord& visit, const CONTROLLER_BLOCK& now,
                                     const char* nowTitle)
{
    ReportData::Comparison c;
    c.title = QStringLiteral("Appendix: what this visit changed");
    c.beforeTitle = QStringLiteral("At the start");
    c.afterTitle = QLatin1String(nowTitle);
    VisitRules::ApplyConfiguration(
        VisitRules::Bytes(visit.configuration.begin(), visit.configuration.end()), c.before);
    c.after = now;
    return c;
}

// A file name's bytes the folder holds (255 on every file system the program writes to).
constexpr qsizetype MaxNameBytes = 255;

// `stem` cut at a whole character so that `stem` and `tail` fit one file name.
QString fittedName(QString stem, const QString& tail)
{
    const qsizetype room = MaxNameBytes - tail.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        // Never half of a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem.trimmed() + tail;
}

void notSaved(AppContext& context, const QString& path, const QString& error)
{
    // The reason before the path: a long path must not push it out of the message.
    QString reason = error;
    const QString named = path + QStringLiteral(": ");
    if (const qsizetype at = reason.indexOf(named); at >= 0)
        reason = reason.mid(at + named.size());
    context.ShowInfo(Translate(QStringLiteral("The report could not be saved:")) +
                         QLatin1Char(' ') + reason + QLatin1Char('\n') + path,
                     true);
}

} // namespace

namespace ReportOutput {

ReportData FromConnection(AppContext& context)
{
    ReportData data;
    data.workshop = workshopName();
    data.date = QDateTime::currentDateTime();
    data.block = context.Ecu.Block();
    data.identityKnown = context.Ecu.Connected();
    if (HistoryRecorder* history = context.History) {
        data.car = history->Car();
        data.errors = history->ErrorsSeen();
        if (history->PasswordSet())
            data.password = ReportData::Password::Set;
        else if (history->Available() && data.identityKnown)
            passwordFromEarlierVisits(history->Reader(), data.block.ECU_Serial_Number,
                                      history->CurrentVisit(), QDateTime(), &data);
        // The open visit as the recorder began it: no store's row is asked for it.
        if (data.identityKnown)
            if (const auto visit = history->OpenVisit();
                visit && visit->serial == data.block.ECU_Serial_Number)
                data.appendix = visitAppendix(*visit, data.block, "Now");
    }
    return data;
}

bool FromVisit(HistoryStore& store, const VisitRecord& visit, ReportData* data)
{
    const std::optional<VisitRecord> v = visit;
    data->workshop = workshopName();
    data->date = v->ended.isValid() ? v->ended : v->started;
    data->car = v->car;
    const QByteArray left = store.LeftConfiguration(visit);
    // What is stored of the wrong length is named damaged, never reported as settings.
    data->configurationDamaged =
        !VisitRules::ApplyConfiguration(VisitRules::Bytes(left.begin(), left.end()), data->block);
    if (!data->configurationDamaged)
        data->appendix = visitAppendix(*v, data->block, "At the end");
    const size_t identityAt = offsetof(CONTROLLER_BLOCK, ECU_Channel_Count);
    if (v->identity.size() == qsizetype(offsetof(CONTROLLER_BLOCK, SIM_1) - identityAt)) {
        std::memcpy(reinterpret_cast<char*>(&data->block) + identityAt, v->identity.constData(),
                    size_t(v->identity.size()));
        data->identityKnown = true;
    }
    data->errors = {};
    for (const VisitEventRecord& e : store.Events(v->id)) {
        VisitRules::EventKind kind;
        if (!VisitRules::EventKindFromText(e.kind.toStdString(), &kind))
            continue;
        if (kind == VisitRules::EventKind::ErrorsRead)
            data->errors.Read(VisitRules::ErrorCodesOfDetail(e.detail.toStdString()));
        else if (kind == VisitRules::EventKind::ErrorsDeleted)
            data->errors.Deleted();
        else if (kind == VisitRules::EventKind::PasswordSet ||
                 kind == VisitRules::EventKind::PasswordAsked)
            data->password = ReportData::Password::Set;
    }
    if (data->password != ReportData::Password::Set)
        passwordFromEarlierVisits(store, v->serial, v->uuid, v->started, data);
    return true;
}

QString SavePdf(AppContext& context, const ReportData& data)
{
    const QString stem =
        data.car.isEmpty() ? QStringLiteral("ECU-%1").arg(data.block.ECU_Serial_Number) : data.car;
    const QString when = data.date.toString(QStringLiteral("-yyyyMMdd-HHmm"));
    // A second report in the same minute gets a name of its own rather than replacing the
    // first; a long car name is shortened to what a file name holds.
    QString path;
    for (int n = 1; n < 1000; ++n) {
        const QString tail =
            when + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".pdf");
        path = carsFolder() + QLatin1Char('/') + fittedName(stem, tail);
        if (!QFileInfo::exists(path))
            break;
    }
    QString error;
    if (InstallationReport::WritePdf(data, path, &error)) {
        context.ShowInfo(Translate(QStringLiteral("Report saved:")) + QLatin1Char('\n') + path,
                         true);
        return path;
    }
    notSaved(context, path, error);
    return {};
}

bool Print(AppContext& context, const ReportData& data)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
    printer.setDocName(Translate(QStringLiteral("Installation report")));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(Translate(QStringLiteral("Print report")));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Printed to a file, the report is written as the PDF export writes it: whole or not at
    // all, an older file of that name kept until then.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QString error;
        if (InstallationReport::WritePdf(data, printer.outputFileName(), &error))
            return true;
        notSaved(context, printer.outputFileName(), error);
        return false;
    }
    if (InstallationReport::Paint(data, printer))
        return true;
    context.ShowInfo(Translate(QStringLiteral("The report could not be printed.")) +
                         QLatin1Char('\n') + printer.printerName() + printer.outputFileName(),
                     true);
    return false;
}

} // namespace ReportOutput
