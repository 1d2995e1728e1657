#include "Report.h"

#include "history/InstallationReport.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace Md4Report {

bool Write(const std::string& settingsFile, const CONTROLLER_BLOCK& block, const std::string& out,
           const std::string& setupPath, std::string* error)
{
    // The PDF writer needs a GUI application but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop environment are no business of a command-line tool.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "md4: %s\n", text.toLocal8Bit().constData());
    });
    static int argc = 1;
    static char name[] = "md4";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    const QString setup = setupPath.empty() ? SetupIniPath() : QString::fromStdString(setupPath);
    const IniFile ini = IniFile::Load(setup.toStdString());
    Translator::instance().setLanguage(QString::fromStdString(ini.ReadString(
        SetupKeys::Language.section, SetupKeys::Language.name, SetupKeys::DefaultLanguage)));

    ReportData data;
    data.workshop = QString::fromStdString(
        ini.ReadString(SetupKeys::WorkshopName.section, SetupKeys::WorkshopName.name, ""));
    data.date = QDateTime::currentDateTime();
    data.car = QFileInfo(QString::fromStdString(settingsFile)).completeBaseName();
    data.block = block;
    QString problem;
    if (InstallationReport::WritePdf(data, QString::fromStdString(out), &problem))
        return true;
    *error = problem.toStdString();
    return false;
}

} // namespace Md4Report
