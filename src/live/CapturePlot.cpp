/*
 * Draws a capture's channels as strips stacked down the widget, with fuel-state bands behind them,
 * event markers, a cursor, a time axis and a readout column at the right. The view is m_first (the
 * row at pixel 0) and m_rowsPerPixel: rowAt and xOf convert between the two, and clampView puts
 * both back in range after each change. Painting asks the CaptureEnvelope for one minimum and
 * maximum per pixel column and writes the bands and trace bars straight into m_image, then draws
 * text over it with QPainter. A selection is a start row plus either an end row or, while the end
 * is unset, the cursor; its statistics are cached in m_stats for the selection held in m_statsFor.
 */
#include "live/CapturePlot.h"

#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// At the closest zoom one row takes this many pixels.
constexpr double MostPixelsPerRow = 40.0;

// Colours repeat in a cycle when there are more channels than trace colours.
QColor colourOf(int channel)
{
    return Look::TraceColours[size_t(channel) % std::size(Look::TraceColours)];
}

// Locale decimal sign with a fixed number of decimals and no thousands separators.
QString numberText(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// A colour under the selection's light shade.
QColor shaded(const QColor& ground)
{
    const int a = Look::SelectionShade.alpha();
    // Alpha blend: with an alpha of 64, a ground of 0 under a shade of 255 gives 255·64/255 = 64.
    auto mix = [a](int under, int over) { return (under * (255 - a) + over * a) / 255; };
    return QColor(mix(ground.red(), Look::SelectionShade.red()),
                  mix(ground.green(), Look::SelectionShade.green()),
                  mix(ground.blue(), Look::SelectionShade.blue()));
}

QString nameWithUnit(int channel)
{
    const Capture::ChannelInfo& info = Capture::Channel(channel);
    QString text = Translate(QString::fromUtf8(info.name));
    // The unit in brackets only when the channel has one.
    if (*info.unit)
        text += QStringLiteral(" [") + Translate(QString::fromUtf8(info.unit)) + QLatin1Char(']');
    return text;
}

} // namespace

CapturePlot::CapturePlot(QWidget* parent) : QWidget(parent)
{
    // Opaque: paintEvent covers every pixel. Mouse tracking lets the cursor follow the mouse with
    // no button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize CapturePlot::sizeHint() const
{
    return {Look::ScaledPixels(this, 900), Look::ScaledPixels(this, 560)};
}

// Clears the markers, selection, cached statistics and cursor, then fits the whole capture into
// the plot, e.g. 9000 rows on 900 pixels gives 10 rows per pixel.
void CapturePlot::SetCapture(const Capture::CaptureEnvelope* envelope)
{
    m_envelope = envelope;
    m_markers.clear();
    m_selectionStart.reset();
    m_selectionEnd.reset();
    m_statsFor.reset();
    m_cursor = 0;
    m_first = 0;
    m_rowsPerPixel = std::max(1.0, double(rows())) / std::max(1, PlotWidth());
    clampView();
    update();
}

void CapturePlot::SetChannels(const std::vector<int>& channels)
{
    m_channels = channels;
    update();
}

void CapturePlot::SetMarkers(std::vector<Marker> markers)
{
    m_markers = std::move(markers);
    update();
}

size_t CapturePlot::rows() const
{
    // With no envelope there are no rows, and every other method treats the plot as empty.
    return m_envelope ? m_envelope->Data().Rows() : 0;
}

int CapturePlot::readoutWidth() const
{
    return Look::ScaledPixels(this, 300);
}

int CapturePlot::headerHeight() const
{
    return Look::ScaledPixels(this, 20);
}

int CapturePlot::axisHeight() const
{
    return Look::ScaledPixels(this, 26);
}

int CapturePlot::PlotWidth() const
{
    // Never below 1, so the divisions by it cannot divide by zero.
    return std::max(1, width() - readoutWidth());
}

double CapturePlot::rowAt(double x) const
{
    return m_first + x * m_rowsPerPixel;
}

double CapturePlot::xOf(double row) const
{
    return (row - m_first) / m_rowsPerPixel;
}

// The zoom stays between fitting the whole capture and 40 pixels per row, whichever bound is
// smaller being the lower one; e.g. 20 rows on 900 pixels allows 0.0222 to 0.025 rows per pixel.
// Then m_first is kept so the view never runs past the last row, and is 0 when everything fits.
void CapturePlot::clampView()
{
    const double whole = std::max(1.0, double(rows())) / PlotWidth();
    m_rowsPerPixel = std::clamp(m_rowsPerPixel, std::min(whole, 1.0 / MostPixelsPerRow),
                                std::max(whole, 1.0 / MostPixelsPerRow));
    const double span = m_rowsPerPixel * PlotWidth();
    m_first = std::clamp(m_first, 0.0, std::max(0.0, double(rows()) - span));
}

// Moves the cursor onto the first to last whole row in view; max(first, last) covers a view
// narrower than one row, and the final min keeps it inside the capture.
void CapturePlot::keepCursorInView()
{
    if (rows() == 0)
        return;
    const double first = std::ceil(m_first);
    const double last = std::floor(m_first + m_rowsPerPixel * PlotWidth()) - 1;
    m_cursor = size_t(std::clamp(double(m_cursor), first, std::max(first, last)));
    m_cursor = std::min(m_cursor, rows() - 1);
}

// `widths` counts plot widths. The cursor moves by the rows the view really moved after clamping,
// so at an edge it stays where it is.
void CapturePlot::Pan(double widths)
{
    const double before = m_first;
    m_first += widths * m_rowsPerPixel * PlotWidth();
    clampView();
    // The cursor travels with the view, so its values can be read while panning.
    const double moved = std::round(m_first - before);
    m_cursor = size_t(std::max(0.0, double(m_cursor) + moved));
    keepCursorInView();
    update();
}

void CapturePlot::Zoom(double factor)
{
    // Zooms about the middle of the cursor's row.
    ZoomAt(factor, double(m_cursor) + 0.5);
}

// Keeps anchorRow at the same pixel: the zoom is clamped first so m_first is computed from its
// final value. E.g. an anchor at x = 300 and a factor of 2 halve the rows per pixel and put
// m_first at anchor − 300 × the new rows per pixel.
void CapturePlot::ZoomAt(double factor, double anchorRow)
{
    const double x = xOf(anchorRow);
    m_rowsPerPixel /= factor;
    clampView();
    m_first = anchorRow - x * m_rowsPerPixel;
    clampView();
    keepCursorInView();
    update();
}

void CapturePlot::GoHome()
{
    m_first = 0;
    m_cursor = 0;
    clampView();
    update();
}

void CapturePlot::GoEnd()
{
    // Deliberately past the end: clampView pulls it back so the last row sits at the right edge.
    m_first = double(rows());
    clampView();
    m_cursor = rows() > 0 ? rows() - 1 : 0;
    update();
}

void CapturePlot::StepCursor(long step)
{
    if (rows() == 0)
        return;
    // Done in signed numbers so that a step back from row 0 stops at 0.
    const long target = std::clamp(long(m_cursor) + step, 0L, long(rows()) - 1);
    m_cursor = size_t(target);
    // Past an edge the view follows the cursor.
    const double span = m_rowsPerPixel * PlotWidth();
    if (double(m_cursor) < m_first)
        m_first = double(m_cursor);
    else if (double(m_cursor) + 1 > m_first + span)
        m_first = double(m_cursor) + 1 - span;
    clampView();
    update();
}

void CapturePlot::ShowRow(size_t row, double spanRows)
{
    // Centres `row` in a view about spanRows wide, within the zoom limits.
    m_rowsPerPixel = spanRows / PlotWidth();
    clampView();
    m_first = double(row) - m_rowsPerPixel * PlotWidth() / 2;
    clampView();
    m_cursor = std::min(row, rows() > 0 ? rows() - 1 : 0);
    update();
}

void CapturePlot::MarkSelection()
{
    if (rows() == 0)
        return;
    // Three steps: no start sets the start at the cursor, a start alone gets its end at the
    // cursor, and a complete selection is cleared.
    if (!m_selectionStart || m_selectionEnd) {
        if (m_selectionEnd) {
            ClearSelection();
            return;
        }
        m_selectionStart = m_cursor;
    } else {
        m_selectionEnd = m_cursor;
    }
    update();
}

void CapturePlot::ClearSelection()
{
    m_selectionStart.reset();
    m_selectionEnd.reset();
    update();
}

std::optional<std::pair<size_t, size_t>> CapturePlot::Selection() const
{
    if (!m_selectionStart)
        return std::nullopt;
    // Half-open range: start 10 with the cursor on row 4 gives [4, 11), capped at the row count.
    const size_t other = m_selectionEnd ? *m_selectionEnd : m_cursor;
    const size_t first = std::min(*m_selectionStart, other);
    const size_t last = std::max(*m_selectionStart, other) + 1;
    return std::pair{first, std::min(last, rows())};
}

QString CapturePlot::StatsText(const Capture::SelectionStats& s, int decimals)
{
    // A dash when no row of the selection has a value.
    if (s.count == 0)
        return QStringLiteral("-");
    // The three read alike: a mean finer than its channel's values would claim a precision
    // the capture does not have.
    return Translate(QStringLiteral("min")) + QLatin1Char(' ') + numberText(s.min, decimals) +
           QStringLiteral("  ") + Translate(QStringLiteral("max")) + QLatin1Char(' ') +
           numberText(s.max, decimals) + QStringLiteral("  ") + Translate(QStringLiteral("mean")) +
           QLatin1Char(' ') + numberText(s.mean, decimals);
}

QString CapturePlot::TimeText(size_t row)
{
    // The row's time rounded to tenths of a second: 37265 tenths give 1:02:06.5, and 754 tenths
    // give 01:15.5 when under an hour.
    const auto tenths =
        static_cast<long long>(std::llround(double(row) * Capture::RowSeconds * 10));
    const long long seconds = tenths / 10;
    const long long hours = seconds / 3600;
    QString text = hours > 0 ? QStringLiteral("%1:%2:%3")
                                   .arg(hours)
                                   .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                   .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1:%2")
                                   .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                   .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text + QLocale().decimalPoint() + QString::number(tenths % 10);
}

void CapturePlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The same rows stay in view when the window changes size.
    clampView();
}

void CapturePlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A row on top for the event names and, at the right, the cursor's time and fuel state.
    const int header = headerHeight();
    // The axis below the plot and the readout column to its right.
    const QRect plotArea(0, header, PlotWidth(), height() - axisHeight() - header);
    const QRect readout(PlotWidth(), 0, width() - PlotWidth(), height());
    // Without a capture, or with no room left for the plot, only the placeholder text is drawn.
    if (!m_envelope || rows() == 0 || plotArea.height() <= 0) {
        p.fillRect(rect(), Look::LedBackground);
        p.setPen(Look::PlotText);
        p.drawText(plotArea, Qt::AlignCenter, Translate(QStringLiteral("No capture open")));
        return;
    }
    p.fillRect(QRect(0, 0, plotArea.width(), header), Look::LedBackground);

    // The bands and traces are written straight into an image and put on screen in one go:
    // thousands of one-pixel bars cost far less that way than as many painter calls.
    if (m_image.size() != plotArea.size())
        m_image = QImage(plotArea.size(), QImage::Format_RGB32);
    // The bands cover every pixel of the image, so the traces are drawn over them with no
    // clearing.
    fillBands();
    std::vector<QRect> strips;
    std::vector<Capture::MinMax> scales;
    const int count = int(m_channels.size());
    for (int i = 0; i < count; ++i) {
        // Integer division gives each strip a share of the height such that the strips tile with
        // no gaps or overlaps.
        const int top = plotArea.height() * i / std::max(1, count);
        const int bottom = plotArea.height() * (i + 1) / std::max(1, count);
        const QRect strip(0, top, plotArea.width(), bottom - top);
        const int channel = m_channels[size_t(i)];
        // The range drawTrace used becomes the scale labels drawn after the image.
        scales.push_back(drawTrace(channel, strip, colourOf(channel).rgb()));
        strips.push_back(strip.translated(plotArea.topLeft()));
    }
    p.drawImage(plotArea.topLeft(), m_image);

    for (int i = 0; i < count; ++i)
        paintScale(p, m_channels[size_t(i)], strips[size_t(i)], scales[size_t(i)]);

    for (const Marker& marker : m_markers) {
        // A marker is drawn at the middle of its row and skipped when outside the plot.
        const double x = xOf(double(marker.row) + 0.5);
        if (x < 0 || x > plotArea.width())
            continue;
        p.setPen(QPen(Look::Yellow, 2));
        p.drawLine(QPointF(x, plotArea.top()), QPointF(x, plotArea.bottom()));
        p.drawText(QRectF(x + 4, 0, 400, header), Qt::AlignLeft | Qt::AlignVCenter, marker.text);
    }

    // The dashed cursor line goes through the middle of the cursor's row.
    const double cursorX = xOf(double(m_cursor) + 0.5);
    p.setPen(QPen(Look::White, 1, Qt::DashLine));
    p.drawLine(QPointF(cursorX, plotArea.top()), QPointF(cursorX, plotArea.bottom()));

    const QRect axis(0, plotArea.bottom() + 1, plotArea.width(), height() - plotArea.bottom() - 1);
    p.fillRect(axis, Look::LedBackground);
    paintAxis(p, axis);
    paintReadout(p, readout, strips);
}

void CapturePlot::fillBands() const
{
    // One line of band colours, the selection shaded over it, copied to every line.
    const int w = m_image.width();
    m_line.resize(size_t(w));
    const auto selection = Selection();
    // x1 is at least one pixel past x0, so a selection narrower than a pixel still shows.
    const double x0 = selection ? xOf(double(selection->first)) : 0;
    const double x1 = selection ? std::max(x0 + 1, xOf(double(selection->second))) : 0;
    const QColor shades[2][4] = {
        {Look::LedBackground, Look::PetrolBand, Look::GasBand, Look::ChangeBand},
        {shaded(Look::LedBackground), shaded(Look::PetrolBand), shaded(Look::GasBand),
         shaded(Look::ChangeBand)},
    };
    for (int x = 0; x < w; ++x) {
        const double from = rowAt(x);
        const auto first = size_t(std::max(0.0, std::floor(from)));
        const auto last =
            std::max(first + 1, size_t(std::max(0.0, std::ceil(from + m_rowsPerPixel))));
        // The FuelBand order (None, Petrol, Gas, Mixed) indexes the shade columns.
        const auto band = size_t(m_envelope->Band(first, last));
        // A pixel is shaded when it overlaps the selection's span [x0, x1).
        const bool inSelection = selection && x + 1 > x0 && x < x1;
        m_line[size_t(x)] = shades[inSelection][band].rgb();
    }
    for (int y = 0; y < m_image.height(); ++y)
        std::copy(m_line.begin(), m_line.end(), reinterpret_cast<QRgb*>(m_image.scanLine(y)));
}

// Draws a grid line at the strip's bottom, then one bar per pixel column from the envelope's
// minimum and maximum, scaled to the range of the rows in view.
Capture::MinMax CapturePlot::drawTrace(int channel, const QRect& strip, QRgb colour) const
{
    const int w = strip.width();
    auto* bits = reinterpret_cast<QRgb*>(m_image.bits());
    const auto stride = size_t(m_image.bytesPerLine()) / sizeof(QRgb);
    auto pixel = [&](int x, int y) -> QRgb& { return bits[size_t(y) * stride + size_t(x)]; };
    if (strip.height() > 0) {
        const QRgb grid = Look::PlotGrid.rgb();
        for (int x = 0; x < w; ++x)
            pixel(x, strip.bottom()) = grid;
    }
    m_columns.resize(size_t(w));
    m_envelope->Columns(channel, m_first, m_rowsPerPixel, m_columns.data(), w);

    // The vertical scale fits the rows in view.
    const auto first = size_t(std::max(0.0, std::floor(m_first)));
    // May pass the last row; Range caps it.
    const auto last = size_t(std::ceil(m_first + m_rowsPerPixel * w));
    const Capture::MinMax range = m_envelope->Range(channel, first, last);
    // Strips under 5 pixels high get only their grid line.
    if (range.Empty() || strip.height() < 5)
        return range;
    double lo = range.min, hi = range.max;
    // A flat trace gets ±1 around its value so the scale below never divides by zero.
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    // 8% of the range as padding above and below keeps the bars off the strip's edges.
    const double pad = (hi - lo) * 0.08;
    lo -= pad;
    hi += pad;
    const double top = strip.top() + 2;
    const double height = strip.height() - 4;
    const int lowest = strip.top();
    // Clamped to one pixel above the bottom, which holds the grid line.
    const int highest = strip.bottom() - 1;
    // Clamped before it becomes a pixel row, which is written without further checks.
    auto y = [&](double v) {
        return int(std::clamp(std::floor(top + (hi - v) / (hi - lo) * height), double(lowest),
                              double(highest)));
    };

    // One bar a pixel wide per column, from the column's minimum to its maximum.
    double prevLo = NAN, prevHi = NAN;
    for (int x = 0; x < w; ++x) {
        const Capture::MinMax& c = m_columns[size_t(x)];
        if (c.Empty()) {
            prevLo = prevHi = NAN;
            continue;
        }
        // Joined to the column before, so a trace has no gaps between columns.
        const double a = std::isnan(prevHi) ? c.min : std::min(c.min, prevHi);
        const double b = std::isnan(prevLo) ? c.max : std::max(c.max, prevLo);
        const int yTop = y(b);
        const int yBottom = std::max(yTop, y(a));
        for (int row = yTop; row <= yBottom; ++row)
            pixel(x, row) = colour;
        prevLo = c.min;
        prevHi = c.max;
    }
    return range;
}

void CapturePlot::paintScale(QPainter& p, int channel, const QRect& strip,
                             const Capture::MinMax& range) const
{
    if (range.Empty())
        return;
    // Ranges are in the file's numbers; the channel's scale turns them into its unit for the
    // labels.
    const double scale = Capture::Channel(channel).scale;
    QFont small = font();
    small.setPixelSize(Look::ScaledPixels(this, 11));
    p.setFont(small);
    p.setPen(Look::PlotText);
    const int decimals = Capture::Channel(channel).decimals;
    // On a dark patch: a busy trace runs right under the corners of its strip.
    const QFontMetrics metrics(small);
    auto label = [&](const QString& text, int top) {
        const QRect box(strip.left() + 2, top, metrics.horizontalAdvance(text) + 4,
                        metrics.height());
        p.fillRect(box, Look::ScaleGround);
        p.drawText(box, Qt::AlignCenter, text);
    };
    // Maximum at the strip's top, minimum at its bottom.
    label(numberText(range.max * scale, decimals), strip.top() + 1);
    label(numberText(range.min * scale, decimals), strip.bottom() - metrics.height());
}

void CapturePlot::paintAxis(QPainter& p, const QRect& area) const
{
    QFont small = font();
    small.setPixelSize(Look::ScaledPixels(this, 12));
    p.setFont(small);
    p.setPen(Look::PlotGrid);
    p.drawLine(area.topLeft(), area.topRight());
    // Ticks at a round number of seconds, about every 120 pixels.
    static const double Steps[] = {0.15, 0.3, 0.75, 1.5,  3,    6,    15,   30,    60,
                                   120,  300, 600,  1200, 1800, 3600, 7200, 14400, 28800};
    const double secondsPerPixel = m_rowsPerPixel * Capture::RowSeconds;
    // Uses the smallest step that puts ticks at least 120 pixels apart, and the largest step when
    // none does.
    double step = Steps[std::size(Steps) - 1];
    for (double s : Steps)
        if (s / secondsPerPixel >= 120) {
            step = s;
            break;
        }
    const double startSeconds = m_first * Capture::RowSeconds;
    // Ticks at whole multiples of the step, from the first one at or after the left edge.
    for (double t = std::ceil(startSeconds / step) * step;; t += step) {
        const double x = (t - startSeconds) / secondsPerPixel;
        if (x > area.width())
            break;
        p.setPen(Look::PlotGrid);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.top() + 5));
        p.setPen(Look::PlotText);
        // The tick's time turned back into the row that TimeText formats.
        const auto row = size_t(std::llround(t / Capture::RowSeconds));
        p.drawText(QRectF(x + 3, area.top() + 2, 120, area.height() - 2),
                   Qt::AlignLeft | Qt::AlignVCenter, TimeText(row));
    }
}

void CapturePlot::paintReadout(QPainter& p, const QRect& area,
                               const std::vector<QRect>& strips) const
{
    p.fillRect(area, Look::FieldGround);
    p.setPen(Look::FrameLine);
    p.drawLine(area.topLeft(), area.bottomLeft());
    const int pad = Look::ScaledPixels(this, 8);
    QFont nameFont = font();
    nameFont.setPixelSize(Look::ScaledPixels(this, 13));
    QFont valueFont = nameFont;
    valueFont.setPixelSize(Look::ScaledPixels(this, 16));
    valueFont.setBold(true);
    const auto selection = Selection();
    const Capture::CaptureData& data = m_envelope->Data();

    // The cursor's time and fuel state head the column.
    p.setFont(valueFont);
    p.setPen(Look::Title);
    // The fuel state of the Ster column at the cursor row.
    const Capture::FuelBand state = Capture::StateOf(data.Value(Capture::SterColumn, m_cursor));
    const QString fuel = state == Capture::FuelBand::Gas      ? Translate(QStringLiteral("Gas"))
                         : state == Capture::FuelBand::Petrol ? Translate(QStringLiteral("Petrol"))
                                                              : QStringLiteral("-");
    p.drawText(QRect(area.left() + pad, 0, area.width() - 2 * pad, headerHeight()),
               Qt::AlignLeft | Qt::AlignVCenter, TimeText(m_cursor) + QStringLiteral("   ") + fuel);

    const int lineHeight = QFontMetrics(valueFont).height();
    for (size_t i = 0; i < strips.size(); ++i) {
        const int channel = m_channels[i];
        const QRect box(area.left() + pad, strips[i].top(), area.width() - 2 * pad,
                        strips[i].height());
        // Name and value on one line, the selection's figures under them when there is room.
        const QRect first(box.left(), box.top(), box.width(), std::min(lineHeight, box.height()));
        p.setFont(nameFont);
        p.setPen(colourOf(channel));
        p.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, nameWithUnit(channel));
        const int decimals = Capture::Channel(channel).decimals;
        const double value = data.Scaled(channel, m_cursor);
        p.setFont(valueFont);
        p.setPen(Look::Text);
        p.drawText(first, Qt::AlignRight | Qt::AlignVCenter,
                   std::isnan(value) ? QStringLiteral("-") : numberText(value, decimals));
        // The selection figures go on a second line, so a strip shorter than two lines shows none.
        if (!selection || box.height() < 2 * lineHeight)
            continue;
        // Statistics are recomputed for every column at once only when the selection changes; the
        // other strips reuse them.
        if (m_statsFor != selection) {
            m_stats.assign(Capture::ColumnCount, {});
            for (int c = 0; c < Capture::ColumnCount; ++c)
                m_stats[size_t(c)] = Capture::Stats(data, c, selection->first, selection->second);
            m_statsFor = selection;
        }
        const Capture::SelectionStats& s = m_stats[size_t(channel)];
        p.setFont(nameFont);
        p.setPen(Look::PlotText);
        const QString text = StatsText(s, decimals);
        p.drawText(QRect(box.left(), box.top() + lineHeight, box.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void CapturePlot::wheelEvent(QWheelEvent* event)
{
    // Each wheel notch (120 units) zooms by 1.25, anchored at the row under the mouse, and only
    // over the plot.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0 && event->position().x() < PlotWidth())
        ZoomAt(std::pow(1.25, steps), rowAt(event->position().x()));
    event->accept();
}

void CapturePlot::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // Clicks in the readout column or on an empty plot are ignored.
    if (x >= PlotWidth() || rows() == 0)
        return;
    m_cursor = std::min(rows() - 1, size_t(std::max(0.0, rowAt(x))));
    m_dragX = x;
    m_dragFirst = m_first;
    // A right click or a shift-click starts a selection at the clicked row; a plain left click
    // starts a pan.
    const bool select =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (select) {
        m_drag = Drag::Select;
        m_selectionStart = m_cursor;
        m_selectionEnd = m_cursor;
    } else if (event->button() == Qt::LeftButton) {
        m_drag = Drag::Pan;
    }
    update();
}

void CapturePlot::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (rows() == 0)
        return;
    if (m_drag == Drag::Pan) {
        // Measured from where the drag began, so repeated moves add no rounding drift.
        m_first = m_dragFirst - (x - m_dragX) * m_rowsPerPixel;
        clampView();
    }
    // The cursor follows the mouse over the plot and, during a drag, also outside it with x
    // clamped to the plot.
    if (x < PlotWidth() || m_drag != Drag::None)
        m_cursor = std::min(rows() - 1,
                            size_t(std::max(0.0, rowAt(std::clamp(x, 0.0, double(PlotWidth()))))));
    if (m_drag == Drag::Select)
        m_selectionEnd = m_cursor;
    update();
}

void CapturePlot::mouseReleaseEvent(QMouseEvent*)
{
    // A selection drag that never left its row clears the selection, so a right click alone
    // removes it.
    if (m_drag == Drag::Select && m_selectionStart == m_selectionEnd)
        ClearSelection();
    m_drag = Drag::None;
}
