#include "live/CaptureExport.h"

#include "i18n/IniFile.h"
#include "live/CaptureCsv.h"
#include "runtime/Translator.h"

#include <QFile>
#include <cstdio>

namespace CaptureExport {

bool Write(const Capture::CaptureData& data, size_t first, size_t last, const QString& path,
           QString* error, const QString& source)
{
    if (!source.isEmpty() &&
        IniFile::SameFile(QFile::encodeName(source).toStdString(),
                          QFile::encodeName(path).toStdString())) {
        if (error)
            *error = Translate(QStringLiteral("The CSV file would replace the capture file "
                                              "itself; choose another name."));
        return false;
    }
    std::vector<Capture::CsvColumn> columns = Capture::AllCsvColumns(data);
    for (Capture::CsvColumn& c : columns)
        c.title = Capture::CsvTitle(
            c.column, Translate(QString::fromUtf8(Capture::Channel(c.column).name)).toStdString());
    const std::string timeTitle =
        (Translate(QStringLiteral("Time")) + QStringLiteral(" [s]")).toStdString();
    std::string why;
    if (Capture::WriteCsv(QFile::encodeName(path).toStdString(), data, columns, timeTitle, first,
                          last, &why))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(why.c_str());
    return false;
}

int RunCommand(const QString& capturePath, const QString& csvPath)
{
    Capture::CaptureData data;
    std::string why;
    if (Capture::ReadCapture(QFile::encodeName(capturePath).toStdString(), data, &why) !=
        Capture::ReadStatus::Ok) {
        std::fprintf(
            stderr, "%s\n%s\n",
            Translate(QStringLiteral("The capture file cannot be read:")).toLocal8Bit().constData(),
            why.c_str());
        return 1;
    }
    QString error;
    if (!Write(data, 0, data.Rows(), csvPath, &error, capturePath)) {
        std::fprintf(
            stderr, "%s\n%s\n",
            Translate(QStringLiteral("The CSV file cannot be written:")).toLocal8Bit().constData(),
            error.toLocal8Bit().constData());
        return 1;
    }
    if (data.unreadableLines > 0)
        std::fprintf(
            stderr, "%s %zu\n",
            Translate(QStringLiteral("Unreadable lines skipped:")).toLocal8Bit().constData(),
            data.unreadableLines);
    std::printf(
        "%s %zu\n",
        Translate(QStringLiteral("Rows written to the CSV file:")).toLocal8Bit().constData(),
        data.Rows());
    return 0;
}

} // namespace CaptureExport
