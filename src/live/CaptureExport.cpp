/*
 * Turns a capture into a CSV file whose titles are in the program's language, either from rows
 * already in memory (Write, through Capture::WriteCsv) or straight from a capture file on disk
 * (RunCommand). Both first refuse a target that is the capture file itself. RunCommand reads the
 * file twice in pieces of PieceRows rows: the first pass only counts rows and looks for debug
 * values, and the second formats each piece with AppendCsvRows, passing the rows already written
 * so the times run on across pieces. It sends every piece through CsvOutput, which replaces a
 * regular file only once every write has succeeded.
 */
#include "live/CaptureExport.h"

#include "i18n/IniFile.h"
#include "live/CaptureCsv.h"
#include "runtime/Translator.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace CaptureExport {

namespace {

// Rows a command-line export holds at once: its memory stays the same for a file of any size.
constexpr size_t PieceRows = 1 << 16;

// Gives a translated refusal when both names reach the same file, an empty string otherwise; an
// empty source is never refused.
QString overItself(const QString& source, const QString& path)
{
    if (!source.isEmpty() && IniFile::SameFile(QFile::encodeName(source).toStdString(),
                                               QFile::encodeName(path).toStdString()))
        return Translate(QStringLiteral("The CSV file would replace the capture file "
                                        "itself; choose another name."));
    return {};
}

// Main columns always, debug columns only when asked; each title is the channel's translated name,
// to which CsvTitle adds the unit.
std::vector<Capture::CsvColumn> translatedColumns(bool debug)
{
    std::vector<Capture::CsvColumn> columns;
    for (int c = 0; c < Capture::ColumnCount; ++c)
        if (c < Capture::MainColumnCount || debug)
            columns.push_back(
                {c, Capture::CsvTitle(
                        c, Translate(QString::fromUtf8(Capture::Channel(c).name)).toStdString())});
    return columns;
}

std::string timeTitle()
{
    return (Translate(QStringLiteral("Time")) + QStringLiteral(" [s]")).toStdString();
}

// The heading on one line of stderr and the reason on the next.
void say(const QString& heading, const std::string& why)
{
    std::fprintf(stderr, "%s\n%s\n", heading.toLocal8Bit().constData(), why.c_str());
}

// Where the rows go: a file through a temporary one and a rename, so the old file stays
// until the new one is whole; a device (/dev/null) as itself.
class CsvOutput
{
public:
    // A path that exists but is neither a regular file nor a directory counts as a device; a path
    // that does not exist yet is written as a file.
    explicit CsvOutput(const QString& path) : m_save(path), m_direct(path)
    {
        const QFileInfo info(path);
        m_device = info.exists() && !info.isFile() && !info.isDir();
    }
    bool Open()
    {
        return m_device ? m_direct.open(QIODevice::WriteOnly) : m_save.open(QIODevice::WriteOnly);
    }
    bool Write(const std::string& text)
    {
        QIODevice& out = m_device ? static_cast<QIODevice&>(m_direct) : m_save;
        // A short write counts as a failure.
        return out.write(text.data(), qint64(text.size())) == qint64(text.size());
    }
    bool Commit()
    {
        if (m_device)
            return m_direct.flush();
        // Until this commit the target keeps its old contents; a QSaveFile left uncommitted
        // discards its temporary file.
        return m_save.commit();
    }
    QString Error() const { return m_device ? m_direct.errorString() : m_save.errorString(); }

private:
    QSaveFile m_save;
    QFile m_direct;
    bool m_device = false;
};

} // namespace

bool Write(const Capture::CaptureData& data, size_t first, size_t last, const QString& path,
           QString* error, const QString& source)
{
    if (const QString refused = overItself(source, path); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // Debug columns appear only when the rows in memory have debug values.
    const std::vector<Capture::CsvColumn> columns = translatedColumns(data.HasDebug());
    std::string why;
    if (Capture::WriteCsv(QFile::encodeName(path).toStdString(), data, columns, timeTitle(), first,
                          last, &why))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(why.c_str());
    return false;
}

int RunCommand(const QString& capturePath, const QString& csvPath)
{
    const QString cannotRead = Translate(QStringLiteral("The capture file cannot be read:"));
    const QString cannotWrite = Translate(QStringLiteral("The CSV file cannot be written:"));
    if (const QString refused = overItself(capturePath, csvPath); !refused.isEmpty()) {
        say(cannotWrite, refused.toLocal8Bit().toStdString());
        return 1;
    }
    // Read twice, a piece at a time: first to learn whether any row has debug values (the
    // CSV's columns) and whether any row can be read at all, then to write the rows.
    const std::string capture = QFile::encodeName(capturePath).toStdString();
    Capture::CaptureData data;
    std::string why;
    bool debug = false;
    size_t rows = 0;
    // The callback always returns true, so this pass reads the whole file.
    if (Capture::ReadCaptureInPieces(
            capture, PieceRows, data,
            [&](const Capture::CaptureData& piece) {
                debug = debug || piece.HasDebug();
                rows += piece.Rows();
                return true;
            },
            &why) != Capture::ReadStatus::Ok) {
        say(cannotRead, why);
        return 1;
    }
    // After a pass, `data` holds the count of unreadable lines, which is reported when no row
    // could be read.
    if (rows == 0) {
        say(cannotRead,
            capturePath.toLocal8Bit().toStdString() + ": " +
                Translate(
                    QStringLiteral("it holds no row that can be read (unreadable lines: %1)."))
                    .arg(data.unreadableLines)
                    .toLocal8Bit()
                    .toStdString());
        return 1;
    }

    const std::vector<Capture::CsvColumn> columns = translatedColumns(debug);
    CsvOutput out(csvPath);
    // `written` is already false if the open or the header fails, and then no piece is written.
    bool written = out.Open() && out.Write(Capture::CsvHeader(columns, timeTitle()));
    size_t rowsBefore = 0;
    std::string text;
    const Capture::ReadStatus second = Capture::ReadCaptureInPieces(
        capture, PieceRows, data,
        [&](const Capture::CaptureData& piece) {
            text.clear();
            Capture::AppendCsvRows(text, piece, columns, 0, piece.Rows(), rowsBefore);
            rowsBefore += piece.Rows();
            // Returning false after a failed write stops the reading, which then reports Stopped.
            written = written && out.Write(text);
            return written;
        },
        &why);
    // Stopped is not a read error here: it follows a failed write, which is reported below.
    if (second != Capture::ReadStatus::Ok && second != Capture::ReadStatus::Stopped) {
        say(cannotRead, why);
        return 1;
    }
    // Commit is skipped when a write failed, so a regular target file keeps its old contents.
    if (!written || !out.Commit()) {
        say(cannotWrite,
            (csvPath + QStringLiteral(": ") + out.Error()).toLocal8Bit().toStdString());
        return 1;
    }
    if (data.unreadableLines > 0)
        std::fprintf(
            stderr, "%s %zu\n",
            Translate(QStringLiteral("Unreadable lines skipped:")).toLocal8Bit().constData(),
            data.unreadableLines);
    // By now rowsBefore is the number of rows written in all.
    std::printf(
        "%s %zu\n",
        Translate(QStringLiteral("Rows written to the CSV file:")).toLocal8Bit().constData(),
        rowsBefore);
    return 0;
}

} // namespace CaptureExport
