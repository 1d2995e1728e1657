/*
 * Paints a vertical gauge: tick marks and numbers on the left, and a column of Segments blocks on
 * the right lit from the bottom up to the value. The setters store state and call update only when
 * the drawing would change. SetValue and paintEvent share litSegments, so both agree on how many
 * blocks are lit.
 */
#include "widgets/LineMeter.h"

#include "widgets/Look.h"

#include <QPainter>
#include <cmath>

LineMeter::LineMeter(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void LineMeter::SetScale(double minimum, double maximum, double step, double minorStep,
                         int decimals)
{
    m_minimum = minimum;
    // A maximum not above the minimum becomes minimum + 1, so the divisions by the span below
    // never divide by zero. A step of zero or less numbers only the two ends, and a minor step of
    // zero or less falls back to the step.
    m_maximum = maximum > minimum ? maximum : minimum + 1.0;
    m_step = step > 0 ? step : m_maximum - m_minimum;
    m_minorStep = minorStep > 0 ? minorStep : m_step;
    m_decimals = decimals;
    update();
}

void LineMeter::SetBand(int index, double from, double to, const QColor& colour)
{
    // Indices outside 0 to 2 are ignored, and an unchanged band costs no repaint.
    if (index < 0 || index >= int(m_bands.size()))
        return;
    Band band{from, to, colour};
    if (band == m_bands[size_t(index)])
        return;
    m_bands[size_t(index)] = band;
    update();
}

void LineMeter::SetValue(double value)
{
    if (value == m_value)
        return;
    // On a 0 to 100 scale both 50 and 51 light 20 segments, so a move between them stores the
    // value without a repaint.
    int before = litSegments(m_value);
    m_value = value;
    if (litSegments(value) != before)
        update();
}

void LineMeter::SetLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    update();
}

int LineMeter::litSegments(double value) const
{
    double share = (value - m_minimum) / (m_maximum - m_minimum);
    // The negated test lights nothing for NaN as well as for values at or below the minimum.
    // Shares above 1 light all 40: on 0 to 100, 150 gives 40 and 51 gives 20.4, rounded to 20.
    if (!(share > 0.0))
        return 0;
    return int(std::lround(std::min(share, 1.0) * Segments));
}

QColor LineMeter::bandColour(double value) const
{
    // Later bands win where bands overlap, as they are painted over the earlier ones.
    for (int i = int(m_bands.size()) - 1; i >= 0; --i) {
        const Band& band = m_bands[size_t(i)];
        if (band.colour.isValid() && value >= band.from && value <= band.to)
            return band.colour;
    }
    return Look::MeterIdle;
}

QSize LineMeter::sizeHint() const
{
    return {Look::ScaledPixels(this, 80), Look::ScaledPixels(this, 260)};
}

QSize LineMeter::minimumSizeHint() const
{
    return {Look::ScaledPixels(this, 70), Look::ScaledPixels(this, 120)};
}

void LineMeter::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(Look::ScaledPixels(this, 11));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = metrics.height() / 2 + 1;
    const int top = margin;
    const int bottom = height() - margin;
    const int span = qMax(1, bottom - top);
    const int barWidth = qMax(8, width() * 2 / 5);
    const int barLeft = width() - barWidth - 2;
    auto yOf = [&](double value) {
        double share = (value - m_minimum) / (m_maximum - m_minimum);
        return bottom - share * span;
    };

    // Scale: numbered ticks every step, short ones every minor step.
    painter.setPen(Look::PlotText);
    const int tickRight = barLeft - 3;
    const int minorCount = int(std::lround((m_maximum - m_minimum) / m_minorStep));
    for (int i = 0; i <= minorCount; ++i) {
        double value = m_minimum + i * m_minorStep;
        double steps = (value - m_minimum) / m_step;
        // A tick is major when it lies on a whole number of steps, within rounding. With step 10
        // and minor step 5, 10 is major and 15 is minor; a 0 to 100 scale gets 21 ticks.
        bool major = std::fabs(steps - std::round(steps)) < 1e-6;
        int y = int(std::lround(yOf(value)));
        painter.drawLine(tickRight - (major ? 7 : 4), y, tickRight, y);
        if (major) {
            QString text = QString::number(value, 'f', m_decimals);
            QRect box(0, y - margin, tickRight - 9, 2 * margin);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

    // Segments.
    painter.fillRect(barLeft - 1, top - 1, barWidth + 2, span + 2, Look::Black);
    const int lit = m_live ? litSegments(m_value) : 0;
    const double segment = double(span) / Segments;
    for (int i = 0; i < Segments; ++i) {
        // A segment takes the band colour of its middle value: on 0 to 100, segment 0 covers 0 to
        // 2.5 and is coloured by 1.25.
        double middle = m_minimum + (i + 0.5) * (m_maximum - m_minimum) / Segments;
        QColor colour = bandColour(middle);
        if (i >= lit)
            colour = colour.darker(420);
        // The +1 leaves a one-pixel strip of the black background between segments. qMax keeps
        // each segment at least one pixel tall on a short widget.
        int y0 = int(std::lround(bottom - (i + 1) * segment)) + 1;
        int y1 = int(std::lround(bottom - i * segment));
        painter.fillRect(barLeft, y0, barWidth, qMax(1, y1 - y0), colour);
    }
}
