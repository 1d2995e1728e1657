/*
 * Draws a scrolling line chart of the last Points values over a cached background of grid, axis
 * numbers and rotated title. Values live in a ring buffer: AddPoint clamps a value, overwrites the
 * oldest slot and advances m_oldest, and Point, LineRuns and paintEvent all read it oldest first
 * through (m_oldest + i) % Points. SetRange, SetAxisTitle and resizeEvent drop m_background, so
 * the next paintEvent rebuilds it through paintBackground. NaN values are gaps, and the line is
 * drawn as separate runs between them.
 */
#include "live/LambdaTrace.h"

#include "widgets/Look.h"

#include <QPainter>
#include <cmath>
#include <limits>

namespace {

// Five intervals give six horizontal grid lines and six axis numbers, from the minimum at the
// bottom to the maximum at the top.
constexpr int GridLines = 5;

} // namespace

LambdaTrace::LambdaTrace(QWidget* parent) : QWidget(parent)
{
    // Every paint starts by drawing the full-size background pixmap, which covers each pixel, so
    // Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every slot starts as a gap, so a new trace draws no line and LineRuns returns 0 until points
    // arrive.
    m_values.fill(std::numeric_limits<float>::quiet_NaN());
}

int LambdaTrace::LineRuns() const
{
    int runs = 0;
    bool inRun = false;
    for (int i = 0; i < Points; ++i) {
        // Walks oldest to newest; a run starts at each valued point that follows a gap or the
        // start. For example, NaN, 1, 2, NaN, 3 gives 2 runs.
        const bool valued = !std::isnan(m_values[size_t((m_oldest + i) % Points)]);
        runs += valued && !inRun;
        inRun = valued;
    }
    return runs;
}

QSize LambdaTrace::sizeHint() const
{
    return {Look::ScaledPixels(this, 520), Look::ScaledPixels(this, 190)};
}

void LambdaTrace::SetRange(double minimum, double maximum)
{
    // An unchanged range keeps the cached background and avoids a repaint.
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_background = QPixmap();
    update();
}

void LambdaTrace::SetAxisTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    m_background = QPixmap();
    update();
}

void LambdaTrace::AddPoint(float y)
{
    // A NaN fails both comparisons, so it passes through unclamped and is stored as a gap.
    if (y > m_maximum)
        y = float(m_maximum);
    if (y < m_minimum)
        y = float(m_minimum);
    // The oldest slot is reused for the newest value; after the advance, m_oldest names the new
    // oldest point.
    m_values[size_t(m_oldest)] = y;
    m_oldest = (m_oldest + 1) % Points;
    // m_lastX is the X of the newest point. It starts at Points - 1, so before any AddPoint,
    // Point(i) has X equal to i.
    m_lastX += 1;
    update();
}

QPointF LambdaTrace::Point(int i) const
{
    // i = Points - 1 gives m_lastX, and i = 0 gives m_lastX - 149.
    return {m_lastX - (Points - 1) + i, m_values[size_t((m_oldest + i) % Points)]};
}

QRect LambdaTrace::plotArea() const
{
    QFont font = this->font();
    font.setPixelSize(Look::ScaledPixels(this, 11));
    const QFontMetrics metrics(font);
    // The left margin holds the rotated title (one line high plus 4 pixels) and the axis numbers
    // (the width of "0.00" plus 6). Top and bottom keep half a line so the end numbers are not cut
    // off.
    const int titleWidth = metrics.height() + 4;
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("0.00")) + 6;
    return rect().adjusted(titleWidth + labelWidth, metrics.height() / 2 + 2, -6,
                           -metrics.height() / 2 - 2);
}

void LambdaTrace::paintBackground(QPainter& painter, const QRect& plot) const
{
    painter.fillRect(rect(), Look::LedBackground);
    QFont font = this->font();
    font.setPixelSize(Look::ScaledPixels(this, 11));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int titleWidth = metrics.height() + 4;
    // Taken from the plot's left edge, so the number column matches the margin plotArea reserved.
    const int labelWidth = plot.left() - titleWidth;

    // Grid and the left axis: the range in GridLines steps, the title turned upright.
    const double span = m_maximum - m_minimum;
    for (int i = 0; i <= GridLines; ++i) {
        // i = 0 is the bottom edge, which is the minimum; i = GridLines is the top edge, which is
        // the maximum.
        const double y = plot.bottom() - double(plot.height()) * i / GridLines;
        painter.setPen(Look::PlotGrid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Look::PlotText);
        // A span under 2 gets two decimals, so 0 to 1 reads 0.00, 0.20, … 1.00. A span of 0 to 10
        // reads 0.0, 2.0, … 10.0.
        const QString label =
            QString::number(m_minimum + span * i / GridLines, 'f', span < 2 ? 2 : 1);
        painter.drawText(
            QRectF(titleWidth, y - metrics.height() / 2.0, labelWidth - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // The vertical grid splits the width into six equal columns, independent of Points.
    for (int i = 0; i <= 6; ++i) {
        const double x = plot.left() + double(plot.width()) * i / 6;
        painter.setPen(Look::PlotGrid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.save();
    // Moves the origin beside the plot's vertical centre and turns it a quarter left, so the title
    // reads bottom to top, centred on the plot height.
    painter.translate(metrics.ascent() - 2, plot.center().y());
    painter.rotate(-90);
    painter.setPen(Look::PlotText);
    painter.drawText(
        QRectF(-plot.height() / 2.0, -metrics.ascent(), plot.height(), metrics.height()),
        Qt::AlignCenter, m_title);
    painter.restore();
}

void LambdaTrace::paintEvent(QPaintEvent*)
{
    // Counted on each paint, cached or not; PaintCount exposes it.
    ++m_paints;
    const QRect plot = plotArea();
    const qreal ratio = devicePixelRatioF();
    // The grid, the numbers and the title change only with the range, title or size.
    if (m_background.isNull() || m_background.size() != size() * ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        QPainter backgroundPainter(&m_background);
        // The background uses this paint's plot rectangle, the same one the line is mapped into
        // below.
        paintBackground(backgroundPainter, plot);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    // Too small a plot still shows the background but no line.
    if (plot.width() < 10 || plot.height() < 10)
        return;

    // The line, oldest point on the left edge, newest on the right.
    const double span = m_maximum - m_minimum;
    const double xStep = double(plot.width()) / (Points - 1);
    // With a span of zero or less, every valued point sits on the bottom edge. A NaN value keeps a
    // NaN Y even then, so gaps stay gaps.
    const double yScale = span > 0 ? plot.height() / span : 0.0;
    for (int i = 0; i < Points; ++i) {
        const float value = m_values[size_t((m_oldest + i) % Points)];
        m_line[size_t(i)] =
            QPointF(plot.left() + i * xStep, plot.bottom() - (value - m_minimum) * yScale);
    }
    // Two one-pixel lines a pixel apart, not smoothed: as bold as a wide pen, but on the
    // raster engine's fast path, which matters for a probe that swings at every point.
    painter.setClipRect(plot.adjusted(0, -1, 1, 1));
    QPen pen(Look::Aqua, 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (int pass = 0; pass < 2; ++pass) {
        for (int start = 0; start < Points;) {
            // Gaps are skipped; the line breaks there instead of dropping to the bottom.
            if (std::isnan(m_line[size_t(start)].y())) {
                ++start;
                continue;
            }
            int end = start + 1;
            while (end < Points && !std::isnan(m_line[size_t(end)].y()))
                ++end;
            // An isolated valued point between gaps is drawn as a dot, so it still shows.
            if (end - start == 1)
                painter.drawPoint(m_line[size_t(start)]);
            else
                painter.drawPolyline(m_line.data() + start, end - start);
            start = end;
        }
        // The second pass repeats all runs one pixel lower.
        painter.translate(0, 1);
    }
}
