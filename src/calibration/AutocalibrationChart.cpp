/*
 * Paints a chart of injection time in ms (0 to 15) against engine speed in rpm (500 to 6500)
 * inside a plot rectangle inset from the widget's edges by scaled margins. XPosition and YPosition
 * map values into that rectangle, and the grid, the band and the points all go through them, so a
 * resize moves everything together. AddPoint, ClearPoints, DrawBand and Repaint only change the
 * stored points or band and request a repaint. paintEvent redraws everything from that state each
 * time: grid, frame and titles first, then the band lines and the point squares, clipped to the
 * plot.
 */
#include "calibration/AutocalibrationChart.h"

#include "widgets/Look.h"

#include <QPainter>

AutocalibrationChart::AutocalibrationChart(QWidget* parent) : QWidget(parent)
{
    // The paint event fills the whole rectangle first, so Qt need not clear the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize AutocalibrationChart::sizeHint() const
{
    return {Look::ScaledPixels(this, 640), Look::ScaledPixels(this, 360)};
}

void AutocalibrationChart::SetAxisTitles(const QString& bottom, const QString& left)
{
    m_bottomTitle = bottom;
    m_leftTitle = left;
    update();
}

QRect AutocalibrationChart::PlotArea() const
{
    const int left = Look::ScaledPixels(this, 64);
    const int top = Look::ScaledPixels(this, 12);
    const int right = Look::ScaledPixels(this, 16);
    const int bottom = Look::ScaledPixels(this, 52);
    // Clamped to at least one pixel so that a widget smaller than its margins still gets a plot
    // rectangle rather than a negative size.
    return QRect(left, top, std::max(1, width() - left - right),
                 std::max(1, height() - top - bottom));
}

double AutocalibrationChart::XPosition(double rpm) const
{
    const QRect plot = PlotArea();
    // Linear in rpm: on a 600-pixel-wide plot, 3500 rpm is halfway, at left + 300. Speeds outside
    // 500 to 6500 land outside the plot.
    return plot.left() + (rpm - RpmMinimum) / (RpmMaximum - RpmMinimum) * plot.width();
}

double AutocalibrationChart::YPosition(double ms) const
{
    const QRect plot = PlotArea();
    // Inverted because screen y grows downward: bottom() + 1 is the plot's lower edge, so 0 ms
    // maps there and 15 ms maps to top().
    return plot.bottom() + 1 - (ms - MsMinimum) / (MsMaximum - MsMinimum) * plot.height();
}

void AutocalibrationChart::AddPoint(double rpm, double ms)
{
    m_points.append(QPointF(rpm, ms));
    update();
}

void AutocalibrationChart::ClearPoints()
{
    m_points.clear();
    update();
}

void AutocalibrationChart::DrawBand(double lowRpm, double highRpm)
{
    m_band = std::make_pair(lowRpm, highRpm);
    // Counts every call, even a repeat at the same speeds, while the band itself holds only the
    // latest pair.
    ++m_bandDraws;
    update();
}

void AutocalibrationChart::Repaint()
{
    // Dropping the band and repainting is the only way the band disappears; the points stay.
    m_band.reset();
    update();
}

void AutocalibrationChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Look::FieldGround);
    const QRect plot = PlotArea();
    QFont font = p.font();
    font.setPixelSize(Look::ScaledPixels(this, 12));
    p.setFont(font);

    // Grid and scale: every 500 rpm and every 1 ms, labelled every 1000 rpm and 3 ms.
    for (int rpm = 500; rpm <= 6500; rpm += 500) {
        const int x = qRound(XPosition(rpm));
        p.setPen(QPen(Look::ChartGrid, 1, rpm % 1000 ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(x, plot.top(), x, plot.bottom());
        if (rpm % 1000 == 0) {
            p.setPen(Look::ChartText);
            p.drawText(QRect(x - 30, plot.bottom() + 4, 60, font.pixelSize() + 4),
                       Qt::AlignHCenter | Qt::AlignTop, QString::number(rpm));
        }
    }
    for (int ms = 0; ms <= 15; ++ms) {
        const int y = qRound(YPosition(ms));
        p.setPen(QPen(Look::ChartGrid, 1, ms % 3 ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(plot.left(), y, plot.right(), y);
        if (ms % 3 == 0) {
            p.setPen(Look::ChartText);
            p.drawText(QRect(plot.left() - 34, y - 10, 28, 20), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(ms));
        }
    }
    p.setPen(QPen(Look::ChartText, 1));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    p.drawText(
        QRect(plot.left(), height() - font.pixelSize() - 10, plot.width(), font.pixelSize() + 6),
        Qt::AlignCenter, m_bottomTitle);
    p.save();
    // The left title is drawn rotated: after translating to the plot's vertical middle and turning
    // by -90 degrees, text runs bottom to top, and a rectangle centred on x = 0 centres it on the
    // plot's height.
    p.translate(Look::ScaledPixels(this, 6), plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, 0, plot.height(), font.pixelSize() + 6), Qt::AlignCenter,
               m_leftTitle);
    p.restore();

    // The band lines and points are clipped to the plot, so speeds or times beyond the axes are
    // cut at its border instead of covering the labels.
    p.setClipRect(plot);
    if (m_band) {
        p.setPen(QPen(Look::BrightGreen, 2));
        for (double rpm : {m_band->first, m_band->second}) {
            const int x = qRound(XPosition(rpm));
            p.drawLine(x, plot.top(), x, plot.bottom());
        }
    }
    // Half the square's side, scaled but never below 3 px, so each point is a square at least 6 px
    // wide centred on its value.
    const int half = std::max(3, Look::ScaledPixels(this, 5));
    p.setPen(QPen(Look::Black, 1));
    p.setBrush(Look::BrightGreen);
    for (const QPointF& point : m_points)
        p.drawRect(
            QRectF(XPosition(point.x()) - half, YPosition(point.y()) - half, 2 * half, 2 * half));
}
