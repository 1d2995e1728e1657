/*
 * Draws a square dial in two layers. paintFace renders the bezel, the zone band, the ticks, the
 * labels and the caption into the cached pixmap m_face. paintEvent copies that pixmap and then
 * adds the needle and the hub. Setters that alter the face drop the cache through invalidateFace,
 * and a resize drops it too, while SetValue repaints only when the clamped value moves. All
 * drawing uses the smaller of width and height around the centre. An optional inset widget is
 * re-placed below the centre on each resize.
 */
#include "widgets/AngularMeter.h"

#include "widgets/Look.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The scale sweeps 270 degrees clockwise from the lower left to the lower right.
constexpr double StartAngle = 225.0;
// Angles follow Qt's convention (counter-clockwise from three o'clock), so 225 is lower left and
// subtracting up to 270 moves clockwise to -45, lower right.
constexpr double Sweep = 270.0;

} // namespace

AngularMeter::AngularMeter(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AngularMeter::SetScale(double minimum, double maximum, int ticks, int labels)
{
    m_minimum = minimum;
    // A maximum not above the minimum becomes minimum + 1; SetScale(5, 5, …) gives 5..6 and keeps
    // the divisor in angleOf non-zero.
    m_maximum = maximum > minimum ? maximum : minimum + 1.0;
    // At least one tick and one label, so the divisions by m_ticks and m_labels in paintFace never
    // divide by zero.
    m_ticks = qMax(1, ticks);
    m_labels = qMax(1, labels);
    // There is no equality shortcut here, so each call redraws the face.
    invalidateFace();
}

void AngularMeter::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    invalidateFace();
}

void AngularMeter::SetZones(int percent1, int percent2)
{
    if (percent1 == m_percent1 && percent2 == m_percent2)
        return;
    m_percent1 = percent1;
    m_percent2 = percent2;
    invalidateFace();
}

void AngularMeter::SetZoneColours(const QColor& zone1, const QColor& zone2, const QColor& zone3)
{
    m_zone1 = zone1;
    m_zone2 = zone2;
    m_zone3 = zone3;
    invalidateFace();
}

void AngularMeter::SetLabelFontSize(int pixels)
{
    if (pixels == m_labelFontPixels)
        return;
    m_labelFontPixels = pixels;
    invalidateFace();
}

void AngularMeter::SetValue(double value)
{
    if (value == m_value)
        return;
    // Clamped values are compared: on a 0..8 scale, moving from 9 to 12 stores 12 but leaves the
    // needle pinned at 8, so no repaint.
    double before = qBound(m_minimum, m_value, m_maximum);
    m_value = value;
    if (qBound(m_minimum, value, m_maximum) != before)
        update();
}

void AngularMeter::SetInset(QWidget* inset)
{
    m_inset = inset;
    if (inset) {
        inset->setParent(this);
        placeInset();
        inset->show();
    }
}

QSize AngularMeter::sizeHint() const
{
    int side = Look::ScaledPixels(this, 300);
    return {side, side};
}

void AngularMeter::resizeEvent(QResizeEvent*)
{
    // Dropping the cache releases the old-size pixmap; paintEvent rebuilds it at the new size.
    m_face = QPixmap();
    placeInset();
}

void AngularMeter::invalidateFace()
{
    m_face = QPixmap();
    update();
}

void AngularMeter::placeInset()
{
    if (!m_inset)
        return;
    QSize size = m_inset->sizeHint();
    int side = qMin(width(), height());
    QPoint centre = rect().center();
    // The inset is centred horizontally, with its top edge a fifth of the side below the centre;
    // at side 300 that is 60 px down.
    m_inset->setGeometry(centre.x() - size.width() / 2, centre.y() + side / 5, size.width(),
                         size.height());
}

double AngularMeter::angleOf(double value) const
{
    // On a 0..8 scale, value 2 gives share 0.25 and an angle of 225 − 0.25 × 270 = 157.5 degrees.
    double share = (qBound(m_minimum, value, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    return StartAngle - share * Sweep;
}

void AngularMeter::paintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = qMin(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Two pixels are kept clear so the antialiased bezel edge stays inside the widget.
    const double radius = side / 2.0 - 2.0;

    // Bezel and face.
    QRadialGradient bezel(centre, radius);
    bezel.setColorAt(0.90, Look::BezelDark);
    bezel.setColorAt(0.97, Look::BezelLight);
    bezel.setColorAt(1.00, Look::BezelEdge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawEllipse(centre, radius, radius);
    const double face = radius * 0.92;
    painter.setBrush(Look::DialFace);
    painter.drawEllipse(centre, face, face);

    // Zones as an arc band inside the ticks.
    const double band = face * 0.08;
    const double bandRadius = face * 0.80;
    QRectF arcBox(centre.x() - bandRadius, centre.y() - bandRadius, 2 * bandRadius, 2 * bandRadius);
    auto drawZone = [&](double fromPercent, double toPercent, const QColor& colour) {
        fromPercent = qBound(0.0, fromPercent, 100.0);
        toPercent = qBound(0.0, toPercent, 100.0);
        if (toPercent <= fromPercent)
            return;
        // drawArc takes sixteenths of a degree, and a negative span runs clockwise; zone 0–25%
        // gives a start of 3600 and a span of −1080.
        double a0 = StartAngle - fromPercent / 100.0 * Sweep;
        double span = -(toPercent - fromPercent) / 100.0 * Sweep;
        painter.setPen(QPen(colour, band, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(arcBox, int(a0 * 16), int(span * 16));
    };
    // The zones are cumulative: percent1 30 and percent2 40 give zone 1 over 0–30, zone 2 over
    // 30–70 and zone 3 over 70–100. drawZone skips any empty or reversed span.
    const double end1 = m_percent1;
    const double end2 = m_percent1 + m_percent2;
    drawZone(0, end1, m_zone1);
    drawZone(end1, end2, m_zone2);
    drawZone(qMax(end1, end2), 100, m_zone3);

    // Ticks: minor ones short, those on a label long and numbered.
    QFont font = this->font();
    // An explicit label size wins; otherwise it is a sixteenth of the side, never under 8 px.
    font.setPixelSize(m_labelFontPixels > 0 ? m_labelFontPixels : qMax(8, int(side / 16)));
    font.setBold(true);
    painter.setFont(font);
    // Every perLabel-th tick is major; with 80 ticks and 8 labels that is ticks 0, 10 … 80, giving
    // nine numbers.
    const int perLabel = qMax(1, m_ticks / m_labels);
    for (int i = 0; i <= m_ticks; ++i) {
        double angle = qDegreesToRadians(StartAngle - Sweep * i / m_ticks);
        // The y component is negated because screen y grows downward.
        QPointF direction(qCos(angle), -qSin(angle));
        bool major = i % perLabel == 0;
        double outer = face * 0.95;
        double inner = face * (major ? 0.84 : 0.89);
        painter.setPen(QPen(Look::White, major ? side / 110.0 : side / 260.0));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
        if (major) {
            double labelValue = m_minimum + (m_maximum - m_minimum) * i / m_ticks;
            QPointF at = centre + direction * face * 0.66;
            QRectF box(at.x() - side / 8, at.y() - side / 16, side / 4, side / 8);
            // Labels keep at most four significant digits.
            painter.drawText(box, Qt::AlignCenter, QString::number(labelValue, 'g', 4));
        }
    }

    // Caption above the hub.
    QFont captionFont = font;
    captionFont.setPixelSize(qMax(8, int(side / 18)));
    painter.setFont(captionFont);
    painter.setPen(Look::DialCaption);
    QRectF captionBox(centre.x() - face / 2, centre.y() - face * 0.45, face, face * 0.3);
    // The caption is copied before '|' becomes a line break, since this method is const and leaves
    // m_caption unchanged.
    painter.drawText(captionBox, Qt::AlignCenter, QString(m_caption).replace(u'|', u'\n'));
}

void AngularMeter::SetLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    update();
}

void AngularMeter::paintEvent(QPaintEvent*)
{
    // Every paint is counted and read back through PaintCount.
    ++m_paints;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, so a change of pixel ratio also rebuilds the face.
    if (m_face.isNull() || m_face.size() != size() * ratio) {
        m_face = QPixmap(size() * ratio);
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter facePainter(&m_face);
        paintFace(facePainter);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = qMin(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Repeats paintFace's radius formula; the needle length depends on both staying the same.
    const double face = (side / 2.0 - 2.0) * 0.92;

    // Needle and hub; no needle while the value is not live.
    if (!m_live) {
        // The hub is drawn in both branches; only the needle depends on m_live.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::NeedleHub);
        painter.drawEllipse(centre, side / 22.0, side / 22.0);
        return;
    }
    double angle = qDegreesToRadians(angleOf(m_value));
    QPointF direction(qCos(angle), -qSin(angle));
    QPointF normal(-direction.y(), direction.x());
    const double width = side / 70.0;
    QPainterPath needle;
    // The needle is a triangle with its base at 0.12 of the face behind the centre, side/70 to
    // each side, and its tip at 0.86 of the face.
    needle.moveTo(centre - direction * face * 0.12 + normal * width);
    needle.lineTo(centre + direction * face * 0.86);
    needle.lineTo(centre - direction * face * 0.12 - normal * width);
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::Needle);
    painter.drawPath(needle);
    painter.setBrush(Look::NeedleHub);
    painter.drawEllipse(centre, side / 22.0, side / 22.0);
}
