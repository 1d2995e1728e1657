/*
 * Writes md4's installation report as a PDF. It starts a headless Qt GUI application and sets the
 * translator's language from the settings. It then fills ReportData from the settings, the current
 * time, the settings file's name and the block, and passes it to InstallationReport::WritePdf. On
 * failure the returned problem text goes to error.
 */
#include "Report.h"

#include "history/InstallationReport.h"
#include "runtime/Translator.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace Md4Report {

bool Write(const std::string& settingsFile, const CONTROLLER_BLOCK& block, const std::string& out,
           const Settings& settings, std::string* error)
{
    // The PDF writer needs a GUI application but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop environment are no business of a command-line tool.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "md4: %s\n", text.toLocal8Bit().constData());
    });
    // Static because QGuiApplication requires argc and argv to stay valid while it exists.
    static int argc = 1;
    static char name[] = "md4";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    Translator::instance().setLanguage(QString::fromStdString(settings.language));

    ReportData data;
    data.workshop = QString::fromStdString(settings.workshop);
    data.absent = settings.absent;
    data.date = QDateTime::currentDateTime();
    // completeBaseName drops the folder and only the last suffix, so "cars/Golf.v2.ini" gives
    // "Golf.v2".
    data.car = QFileInfo(QString::fromStdString(settingsFile)).completeBaseName();
    data.block = block;
    QString problem;
    if (InstallationReport::WritePdf(data, QString::fromStdString(out), &problem))
        return true;
    *error = problem.toStdString();
    return false;
}

} // namespace Md4Report
