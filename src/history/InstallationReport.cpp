/*
 * Builds an installation report from a ReportData and paints it on a paged device, or writes it as
 * an A4 PDF. Paint runs layout twice through a Pages object: first with no painter, only to move
 * the vertical cursor and count the page breaks, then with a real QPainter and that count, so
 * every footer can show "page n of N". Both passes must make the same Take calls in the same
 * order, or the printed total stops matching the real pages. layout always writes its blocks in
 * one fixed order: header, ECU identity, password, the two setting groups, correction map, error
 * codes and the optional appendix. WritePdf paints into a memory buffer and hands the bytes to the
 * atomic file writer.
 */
#include "history/InstallationReport.h"

#include "history/SettingTexts.h"
#include "history/VisitRules.h"
#include "i18n/IniFile.h"
#include "live/Errors.h"
#include "model/ParameterCatalogue.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace {

// Lays the report out top to bottom, starting a new page when a block does not fit. Run
// once to count the pages, then again to paint with "page n of N".
class Pages
{
public:
    // With no painter (the counting pass), footer and newPage are skipped, but the page count
    // still grows in step with the painting pass.
    Pages(QPagedPaintDevice& device, QPainter* painter, int total)
        : m_device(device), m_painter(painter), m_total(total)
    {
        const QRect r = device.pageLayout().paintRectPixels(device.logicalDpiX());
        m_width = r.width();
        m_height = r.height();
        // Pixels per point: at the PDF's 300 dpi, one point is 300 / 72 ≈ 4.17 pixels, so every
        // size below is given in points.
        m_unit = device.logicalDpiX() / 72.0; // one point
        m_y = 0;
        footer();
    }

    int Count() const { return m_page; }
    double Unit() const { return m_unit; }
    int Width() const { return m_width; }
    QPainter* Painter() const { return m_painter; }

    // Room for `height` below the current line, else a new page; returns the top.
    int Take(double height)
    {
        // The m_y > 0 test places a block taller than a whole page at the top of a fresh page,
        // where it overflows, instead of opening empty pages without end.
        if (m_y + height > bodyBottom() && m_y > 0) {
            if (m_painter)
                m_device.newPage();
            ++m_page;
            m_y = 0;
            footer();
        }
        // Blocks return an integer top, while m_y keeps the fractional heights so rounding does
        // not add up over many rows.
        const int top = int(m_y);
        m_y += height;
        return top;
    }

    void Text(const QString& text, double size, bool bold = false, double indent = 0)
    {
        // A line is 1.6 times the font size; size 10 at 300 dpi takes 10 × 1.6 × 4.17 ≈ 67 pixels.
        const int top = Take(size * 1.6 * m_unit);
        if (!m_painter)
            return;
        setFont(size, bold);
        const QRectF box(indent * m_unit, top, m_width - indent * m_unit, size * 1.6 * m_unit);
        m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fitted(text, box.width()));
    }

    // A row of cells at the given fractions of the width.
    void Row(const QStringList& cells, const QList<double>& at, double size, bool bold = false)
    {
        const double height = size * 1.5 * m_unit;
        const int top = Take(height);
        if (!m_painter)
            return;
        setFont(size, bold);
        for (int i = 0; i < cells.size() && i < at.size(); ++i) {
            const double left = at[i] * m_width;
            // Cell i runs from at[i] to the next fraction, the last cell to the full width, less a
            // 4-point gap; with {0.0, 0.6, 0.82} the value cell spans 0.6 W to 0.82 W minus 4
            // points. Cells beyond the fractions given are dropped.
            const double right = i + 1 < at.size() ? at[i + 1] * m_width : m_width;
            const QRectF box(left, top, right - left - 4 * m_unit, height);
            m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                                fitted(cells[i], box.width()));
        }
    }

    void Space(double points) { Take(points * m_unit); }
    // What follows starts a page of its own.
    void NewPage()
    {
        // On a page still empty nothing happens, so the appendix never leaves a blank page behind
        // it.
        if (m_y <= 0)
            return;
        if (m_painter)
            m_device.newPage();
        ++m_page;
        m_y = 0;
        footer();
    }

    // Dereferences the painter, so it is only called on the painting pass.
    void setFont(double size, bool bold)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        font.setBold(bold);
        m_painter->setFont(font);
    }

private:
    // A text longer than its place (a workshop name of any length) ends in "…" at the edge.
    QString fitted(const QString& text, double width) const
    {
        return m_painter->fontMetrics().elidedText(text, Qt::ElideRight, int(width));
    }

    // The body stops 24 points above the bottom, leaving room for the footer's 14-point box placed
    // 16 points up.
    double bodyBottom() const { return m_height - 24 * m_unit; }

    void footer()
    {
        if (!m_painter)
            return;
        setFont(8, false);
        m_painter->drawText(QRectF(0, m_height - 16 * m_unit, m_width, 14 * m_unit),
                            Qt::AlignRight | Qt::AlignVCenter,
                            Translate(QStringLiteral("Page %1 of %2")).arg(m_page).arg(m_total));
    }

    QPagedPaintDevice& m_device;
    QPainter* m_painter;
    int m_total;
    // Pages are numbered from 1; after the counting pass this holds the total handed to the
    // painting pass.
    int m_page = 1;
    int m_width = 0;
    int m_height = 0;
    double m_unit = 1;
    double m_y = 0;
};

QColor cellColour(int value)
{
    // 100 % is white; leaner towards blue, richer towards red, full at 50 and 150.
    return Look::MapShade(value, Look::PaperGround, Look::MapLean, Look::MapRich);
}

// The whole map, head row included, is taken as one block of rows + 1 cell heights, so it is never
// split across pages.
void paintMap(Pages& pages, const CONTROLLER_BLOCK& block)
{
    const int rows = CONTROLLER_DATA::MapRows;
    const int columns = CONTROLLER_DATA::MapColumns;
    const double u = pages.Unit();
    const double cellHeight = 15 * u;
    const double headWidth = 50 * u;
    // Wide enough for the longest column head, "6000 obr/min".
    const double cellWidth = std::min((pages.Width() - headWidth) / columns, 72 * u);
    const int top = pages.Take(cellHeight * (rows + 1));
    QPainter* p = pages.Painter();
    if (!p)
        return;
    pages.setFont(8, true);
    for (int c = 0; c < columns; ++c)
        p->drawText(QRectF(headWidth + c * cellWidth, top, cellWidth, cellHeight), Qt::AlignCenter,
                    Translate(QStringLiteral("%1 rpm")).arg((c + 1) * 1000));
    for (int r = 0; r < rows; ++r) {
        const double y = top + (r + 1) * cellHeight;
        pages.setFont(8, true);
        p->drawText(QRectF(0, y, headWidth - 4 * u, cellHeight), Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("%1 ms").arg(r + 1));
        pages.setFont(8, false);
        for (int c = 0; c < columns; ++c) {
            // The map is stored row after row: row r, column c sits at r × columns + c.
            const int value = block.Map[r * columns + c];
            const QRectF cell(headWidth + c * cellWidth, y, cellWidth, cellHeight);
            p->fillRect(cell, cellColour(value));
            // The border is drawn in the rule colour, then the pen returns to ink for the number,
            // and it stays ink after the loop.
            p->setPen(Look::PaperRule);
            p->drawRect(cell);
            p->setPen(Look::PaperInk);
            p->drawText(cell, Qt::AlignCenter, QString::number(value));
        }
    }
}

void layoutComparison(Pages& pages, const ReportData::Comparison& comparison)
{
    const QList<double> columns{0.0, 0.5, 0.68, 0.86};
    // The appendix starts a page of its own.
    pages.NewPage();
    pages.Text(Translate(comparison.title), 15, true);
    const std::vector<VisitRules::Difference> differences =
        VisitRules::Compare(comparison.before, comparison.after);
    // VisitRules::Compare decides what differs; with no difference only one line is written under
    // the title.
    if (differences.empty()) {
        pages.Text(Translate(QStringLiteral("No difference.")), 10);
        return;
    }
    pages.Row({Translate(QStringLiteral("Setting")), Translate(comparison.beforeTitle),
               Translate(comparison.afterTitle), Translate(QStringLiteral("Unit"))},
              columns, 9, true);
    for (const VisitRules::Difference& d : differences)
        pages.Row({SettingTexts::Name(d), SettingTexts::Before(d),
                   QStringLiteral("→ ") + SettingTexts::After(d), SettingTexts::Unit(d.unit)},
                  columns, 9);
}

void layout(Pages& pages, const ReportData& data)
{
    const QList<double> settingColumns{0.0, 0.6, 0.82};
    pages.Text(Translate(QStringLiteral("Installation report")), 18, true);
    if (!data.workshop.isEmpty())
        pages.Text(data.workshop, 12, true);
    pages.Row({Translate(QStringLiteral("Date:")),
               data.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
              {0.0, 0.3}, 10);
    pages.Row({Translate(QStringLiteral("Car:")),
               data.car.isEmpty() ? Translate(QStringLiteral("not known (car)")) : data.car},
              {0.0, 0.3}, 10);
    pages.Space(6);

    pages.Text(Translate(QStringLiteral("ECU")), 13, true);
    if (data.identityKnown) {
        const CONTROLLER_BLOCK& b = data.block;
        // ECU_Date is a fixed array that may lack a terminating NUL: n is the length up to the
        // first NUL, or the whole array.
        const qsizetype n =
            std::find(b.ECU_Date, b.ECU_Date + sizeof b.ECU_Date, '\0') - b.ECU_Date;
        // A channel count of 4 names one type; any other count names the other.
        pages.Row({Translate(QStringLiteral("ECU type:")),
                   b.ECU_Channel_Count == 4 ? QStringLiteral("OX704S") : QStringLiteral("OX708S")},
                  {0.0, 0.3}, 10);
        pages.Row({Translate(QStringLiteral("ECU version:")),
                   QString::fromStdString(VisitRules::FirmwareText(b))},
                  {0.0, 0.3}, 10);
        pages.Row(
            {Translate(QStringLiteral("Date:")), QString::fromLatin1(b.ECU_Date, n).trimmed()},
            {0.0, 0.3}, 10);
        pages.Row(
            {Translate(QStringLiteral("Serial number:")), QString::number(b.ECU_Serial_Number)},
            {0.0, 0.3}, 10);
    } else {
        pages.Text(
            Translate(QStringLiteral("Not known: the report was made from a settings file.")), 10);
    }
    // Order of precedence: set in this visit, then set earlier with its date, then unknown when
    // the ECU was read, else not known.
    const QString password =
        data.password == ReportData::Password::Set ? Translate(QStringLiteral("set"))
        : data.password == ReportData::Password::SetEarlier
            ? Translate(QStringLiteral("set in the visit of %1"))
                  .arg(data.passwordSetAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")))
        : data.identityKnown ? Translate(QStringLiteral("unknown (the ECU did not ask for it)"))
                             : Translate(QStringLiteral("not known"));
    pages.Row({Translate(QStringLiteral("Controller password:")), password}, {0.0, 0.3}, 10);
    pages.Space(6);

    if (data.configurationDamaged) {
        pages.Text(Translate(QStringLiteral("Configuration")), 13, true);
        pages.Text(Translate(QStringLiteral("The settings stored for this visit are damaged (not "
                                            "the length of a configuration): none are shown.")),
                   10);
        pages.Space(8);
    }
    const char* headings[] = {"Configuration", "Change-over"};
    bool anyAbsent = false;
    // Groups 1 and 2 use headings[0] and headings[1]; with a damaged configuration the loop is
    // skipped whole.
    for (int group = 1; group <= 2 && !data.configurationDamaged; ++group) {
        pages.Text(Translate(QString::fromLatin1(headings[group - 1])), 13, true);
        pages.Row({Translate(QStringLiteral("Setting")), Translate(QStringLiteral("Value")),
                   Translate(QStringLiteral("Unit"))},
                  settingColumns, 9, true);
        for (const ParameterInfo& info : ParameterCatalogue()) {
            if (info.path.a != group || !VisitRules::InReport(info))
                continue;
            // A linear search of the absent offsets; anyAbsent gathers over both groups, so the
            // footnote below appears at most once.
            const bool absent =
                std::find(data.absent.begin(), data.absent.end(), info.offset) != data.absent.end();
            anyAbsent = anyAbsent || absent;
            // One catalogue entry may give several rows, and every one of them is marked absent
            // together.
            for (const VisitRules::ShownSetting& row : VisitRules::ShowSetting(info, data.block))
                pages.Row(
                    {SettingTexts::Name(row),
                     absent ? Translate(QStringLiteral("absent")) : SettingTexts::Value(row.shown),
                     absent ? QString() : SettingTexts::Unit(row.shown.unit)},
                    settingColumns, 9);
        }
        pages.Space(6);
    }
    if (anyAbsent) {
        pages.Text(Translate(QStringLiteral("absent: the file does not hold the setting; "
                                            "loading it keeps the ECU's value.")),
                   9);
        pages.Space(6);
    }

    // With a damaged configuration the map is left out, like the settings.
    if (!data.configurationDamaged) {
        pages.Text(Translate(QStringLiteral("Correction map [%]")), 13, true);
        paintMap(pages, data.block);
        pages.Space(8);
    }

    pages.Text(Translate(QStringLiteral("Error codes")), 13, true);
    const auto& codes = data.errors.Codes();
    // "Not read" and "none" are told apart: codes are listed only when some were read.
    if (!data.errors.AnyRead())
        pages.Text(Translate(QStringLiteral("Not read in this visit.")), 10);
    else if (codes.empty())
        pages.Text(Translate(QStringLiteral("No error codes.")), 10);
    for (const VisitRules::ErrorCodesSeen::Code& c : codes)
        pages.Row({QString::number(c.code),
                   Translate(QString::fromLatin1(ERRORS::GetErrorDescription(c.code))),
                   c.deleted ? Translate(QStringLiteral("deleted in this visit")) : QString()},
                  {0.0, 0.1, 0.68}, 9);
    if (data.appendix)
        layoutComparison(pages, *data.appendix);
}

} // namespace

namespace InstallationReport {

bool Paint(const ReportData& data, QPagedPaintDevice& device)
{
    // Counting pass: no painter and a total of 0; only its page count is used.
    Pages counting(device, nullptr, 0);
    layout(counting, data);
    QPainter painter;
    // When the device refuses the painter, nothing is painted and false is returned.
    if (!painter.begin(&device))
        return false;
    Pages pages(device, &painter, counting.Count());
    layout(pages, data);
    // The result of ending the painter is the result of the whole paint.
    return painter.end();
}

bool WritePdf(const ReportData& data, const QString& path, QString* error)
{
    // Made whole in memory first (a report is small), then handed to the writer that keeps
    // the older file until the new one is complete on disk, and writes a device as itself.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own scope, so it is gone before the buffer's bytes are taken
        // below.
        QPdfWriter writer(&pdf);
        // Same page as printing: A4 portrait with 18 mm margins, at 300 dpi.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(Translate(QStringLiteral("Installation report")));
        writer.setCreator(QStringLiteral("OX700S"));
        if (!Paint(data, writer)) {
            *error = Translate(QStringLiteral("The PDF writer refused the file."));
            return false;
        }
    }
    std::string why;
    // The path is encoded as a local file name, and the writer's reason is decoded from the local
    // 8-bit encoding.
    if (!IniFile::WriteFileAtomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(pdf.data().constData(), size_t(pdf.data().size())), &why)) {
        *error = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    return true;
}

} // namespace InstallationReport
