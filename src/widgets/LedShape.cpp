/*
 * Draws a round lamp as an antialiased, shaded ellipse centred in the widget, with an optional
 * solid square behind it. The setters store state and ask for a repaint, and paintEvent counts
 * each paint it receives.
 */
#include "widgets/LedShape.h"

#include "widgets/Look.h"

#include <QPainter>
#include <QRadialGradient>

LedShape::LedShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LedShape::SetBackground(const QColor& colour)
{
    m_background = colour;
    // An invalid colour means no square, so the widget goes back to translucent; only a valid
    // colour lets Qt skip clearing what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground, !colour.isValid());
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid());
    update();
}

void LedShape::SetColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize LedShape::sizeHint() const
{
    int side = Look::ScaledPixels(this, 18);
    return {side, side};
}

void LedShape::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels less than the shorter side leave room for the 1.5-pixel rim: on a 20 x 18 widget
    // the lamp is 16 across, at offset (2, 1).
    qreal side = qMin(width(), height()) - 2.0;
    QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // A soft highlight in the upper left makes the lamp read as a lens, lit or not.
    QRadialGradient lens(lamp.center() - QPointF(side * 0.18, side * 0.18), side * 0.7);
    lens.setColorAt(0.0, m_colour.lighter(170));
    lens.setColorAt(0.45, m_colour);
    lens.setColorAt(1.0, m_colour.darker(160));
    painter.setBrush(lens);
    painter.setPen(QPen(Look::LampRim, 1.5));
    painter.drawEllipse(lamp);
}
