/*
 * Paints pictures of the installation's parts (multivalve, switch panel, lambda relay, two fuel
 * gauges, injector and ignition key), with the current frame showing each part's state. Each draw
 * function works in a design box sized by designSize. paintEvent draws the tile, then scales and
 * centres that box to the widget before calling the function for m_kind. SetFrame clamps and
 * repaints, and a timer started by SetAnimate calls nextFrame every AnimationIntervalMs. A
 * clickable picture highlights on hover and emits clicked on a left release inside it.
 */
#include "live/ElementPicture.h"

#include "widgets/Look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace {

using namespace Look;

// Each picture is drawn in a box of design units and scaled to the widget.
QSizeF designSize(ElementPicture::Kind kind)
{
    // The injector is tall and narrow at 60 by 100 units; every other kind is 100 by 100.
    return kind == ElementPicture::Kind::Injector ? QSizeF(60, 100) : QSizeF(100, 100);
}

void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // The line runs back from the tip, so its angle points toward `from`. Qt counts angles
    // counterclockwise with y up, hence the negated sine in screen coordinates; the two barbs sit
    // 9 units out, 0.5 radian either side of that direction.
    const QLineF line(to, from);
    const double angle = qDegreesToRadians(line.angle());
    const QPointF a = to + QPointF(std::cos(angle + 0.5) * 9, -std::sin(angle + 0.5) * 9);
    const QPointF b = to + QPointF(std::cos(angle - 0.5) * 9, -std::sin(angle - 0.5) * 9);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({to, a, b}));
}

void drawMultivalve(QPainter& p, int frame)
{
    // Frame 1 is the open state: the coil glows, and the outlet pipe and two arrows show gas
    // flowing.
    const bool open = frame == 1;
    // Tank, its valve body, the coil above and the outlet pipe.
    QLinearGradient tank(0, 52, 0, 92);
    tank.setColorAt(0, MetalLight);
    tank.setColorAt(1, MetalDark);
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(tank);
    p.drawRoundedRect(QRectF(6, 54, 88, 38), 18, 18);
    p.setBrush(MetalDark);
    p.drawRect(QRectF(34, 40, 30, 16));
    p.setBrush(open ? Glow : Copper);
    p.drawRoundedRect(QRectF(38, 10, 22, 30), 4, 4);
    p.setPen(QPen(Outline, 1));
    // These are coil windings, one line every 5 units from y 15 to 35.
    for (int y = 15; y < 38; y += 5)
        p.drawLine(QPointF(38, y), QPointF(60, y));
    p.setPen(QPen(open ? Working : MetalDark, 6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(64, 46), QPointF(94, 46));
    if (open) {
        drawArrow(p, QPointF(70, 34), QPointF(92, 34), Working);
        drawArrow(p, QPointF(49, 70), QPointF(49, 58), Working);
    }
}

void drawSwitchPanel(QPainter& p, int frame)
{
    // The dashboard switch: a push button and a column of gas level LEDs with the fuel LED.
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(SwitchBody);
    p.drawRoundedRect(QRectF(14, 8, 72, 84), 10, 10);
    // Every frame after 0 shows the key pressed.
    p.setBrush(frame > 0 ? SwitchKeyPressed : SwitchKey);
    p.drawEllipse(QPointF(50, 74), 11, 11);
    static const QColor levels[] = {PictureLedRed, Working, Working, Working};
    for (int i = 0; i < 4; ++i) {
        // Frames 1 and 2 light alternate LEDs: frame 1 lights LEDs 1 and 3, and frame 2 lights
        // LEDs 0 and 2. LED 0 is the lowest one (y 48) and is red.
        const bool lit = frame > 0 && (i + frame) % 2 == 0;
        p.setBrush(lit ? levels[i] : PictureLedOff);
        p.drawRoundedRect(QRectF(40, 48 - i * 10, 20, 6), 2, 2);
    }
    // The top fuel LED glows in every frame after 0.
    p.setBrush(frame > 0 ? Glow : PictureLedOff);
    p.drawEllipse(QPointF(50, 16), 4, 4);
}

void drawLambdaRelay(QPainter& p, int frame)
{
    const bool closed = frame == 1;
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(RelayBody);
    p.drawRoundedRect(QRectF(10, 22, 80, 70), 6, 6);
    // Coil.
    p.setBrush(closed ? Glow : Copper);
    p.drawRect(QRectF(18, 40, 22, 38));
    // Contact: a fixed point and a blade that closes onto it.
    p.setPen(QPen(MetalLight, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(MetalLight);
    p.drawEllipse(QPointF(54, 70), 3, 3);
    p.drawEllipse(QPointF(82, 70), 3, 3);
    p.setPen(QPen(closed ? Working : MetalLight, 4, Qt::SolidLine, Qt::RoundCap));
    // When closed, the blade lies flat onto the fixed contact at (82, 70); when open, it points up
    // to (78, 48).
    p.drawLine(QPointF(54, 70), closed ? QPointF(82, 70) : QPointF(78, 48));
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(closed ? Working : MetalLight);
    p.drawText(QRectF(46, 24, 44, 26), Qt::AlignCenter, QStringLiteral("λ"));
}

void drawFuelGauge(QPainter& p, int frame, int frameCount, const QString& output)
{
    // A dial from empty to full; its needle sweeps while the output is tested.
    const QPointF centre(50, 56);
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(GaugeBody);
    p.drawEllipse(centre, 42, 42);
    const QRectF arc(centre.x() - 34, centre.y() - 34, 68, 68);
    p.setPen(QPen(MetalLight, 5, Qt::SolidLine, Qt::FlatCap));
    // Qt arc angles are in sixteenths of a degree. The scale spans 30° to 150°, and the red band
    // covers 130° to 150° at the E end on the left.
    p.drawArc(arc, 30 * 16, 120 * 16);
    p.setPen(QPen(PictureLedRed, 5, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arc, 130 * 16, 20 * 16);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(MetalLight);
    p.drawText(QRectF(14, 36, 16, 16), Qt::AlignCenter, QStringLiteral("E"));
    p.drawText(QRectF(70, 36, 16, 16), Qt::AlignCenter, QStringLiteral("F"));
    // With five frames, frame 0 puts the needle at 150° (E), frame 2 at 90° (straight up) and
    // frame 4 at 30° (F).
    const double degrees = 150.0 - 120.0 * frame / (frameCount - 1);
    const double r = qDegreesToRadians(degrees);
    const QPointF tip = centre + QPointF(std::cos(r) * 30, -std::sin(r) * 30);
    p.setPen(QPen(frame > 0 ? Glow : MetalLight, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setBrush(MetalDark);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 5, 5);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(frame > 0 ? Working : MetalLight);
    p.drawText(QRectF(20, 64, 60, 22), Qt::AlignCenter, output);
}

void drawInjector(QPainter& p, int frame)
{
    const bool injecting = frame == 1;
    p.setPen(QPen(Outline, 1.5));
    // Connector, body, gas inlet and nozzle.
    p.setBrush(InjectorBody);
    p.drawRect(QRectF(22, 4, 16, 12));
    QLinearGradient body(18, 0, 42, 0);
    body.setColorAt(0, injecting ? Working.darker(140) : MetalDark);
    body.setColorAt(0.5, injecting ? Working : MetalLight);
    body.setColorAt(1, injecting ? Working.darker(140) : MetalDark);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(16, 16, 28, 44), 5, 5);
    p.setBrush(MetalDark);
    p.drawRect(QRectF(44, 30, 12, 8));
    p.drawRect(QRectF(26, 60, 8, 12));
    // Only the injecting frame draws the jet, a fan widening from the nozzle down to the bottom of
    // the box.
    if (injecting) {
        QPainterPath jet;
        jet.moveTo(28, 72);
        jet.lineTo(32, 72);
        jet.lineTo(44, 98);
        jet.lineTo(16, 98);
        jet.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(GasJet);
        p.drawPath(jet);
    }
}

void drawIgnitionKey(QPainter& p, int frame)
{
    const bool on = frame == 1;
    const QPointF centre(50, 54);
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(KeyLockBody);
    p.drawEllipse(centre, 40, 40);
    p.setBrush(on ? Working.darker(120) : KeyLockOff);
    p.drawEllipse(centre, 26, 26);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(on ? MetalLight : Glow);
    p.drawText(QRectF(42, 13, 16, 14), Qt::AlignCenter, QStringLiteral("0"));
    p.setPen(on ? Glow : MetalLight);
    p.drawText(QRectF(72, 25, 16, 14), Qt::AlignCenter, QStringLiteral("I"));
    // The key's bow and blade, turned to I when the ignition is on.
    p.save();
    p.translate(centre);
    p.rotate(on ? 50 : 0);
    p.setPen(QPen(Outline, 1.5));
    p.setBrush(MetalLight);
    p.drawRoundedRect(QRectF(-4, -30, 8, 60), 3, 3);
    p.drawRoundedRect(QRectF(-12, 14, 24, 22), 7, 7);
    p.restore();
}

} // namespace

ElementPicture::ElementPicture(Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_timer(new QTimer(this))
{
    // The interval is set here, but the timer runs only after SetAnimate(true).
    m_timer->setInterval(AnimationIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ElementPicture::nextFrame);
    setAttribute(Qt::WA_Hover);
    // The ignition key alone starts out not clickable; the other kinds show a pointing hand.
    SetClickable(kind != Kind::IgnitionKey);
}

int ElementPicture::FrameCount() const
{
    switch (m_kind) {
    case Kind::SwitchPanel:
        return 3;
    case Kind::FuelGauge5V:
    case Kind::FuelGauge12V:
        return 5;
    default:
        return 2;
    }
}

void ElementPicture::SetFrame(int frame)
{
    // Out-of-range frames are clamped, so SetFrame(7) on a two-frame picture gives frame 1. An
    // unchanged frame skips the repaint.
    frame = qBound(0, frame, FrameCount() - 1);
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void ElementPicture::SetAnimate(bool on)
{
    // Stopping leaves the picture on whatever frame it last showed.
    m_animate = on;
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void ElementPicture::SetClickable(bool on)
{
    m_clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// With more than two frames, the picture wraps back to frame 1 and skips idle frame 0, so a gauge
// cycles 1, 2, 3, 4, 1. With two frames it alternates between 0 and 1.
void ElementPicture::nextFrame()
{
    // A running element never rests on its idle frame.
    int next = m_frame + 1;
    if (next >= FrameCount())
        next = FrameCount() > 2 ? 1 : 0;
    SetFrame(next);
}

QSize ElementPicture::sizeHint() const
{
    const QSizeF design = designSize(m_kind);
    // Preferred sizes are the design box scaled up: 96 by 160 for the injector and 145 by 145 for
    // the others, before screen scaling.
    const double scale = m_kind == Kind::Injector ? 1.6 : 1.45;
    return {Look::ScaledPixels(this, int(design.width() * scale)),
            Look::ScaledPixels(this, int(design.height() * scale))};
}

QSize ElementPicture::minimumSizeHint() const
{
    const QSizeF design = designSize(m_kind);
    // The minimum size is 80% of the design box, for example 48 by 80 for the injector.
    return {Look::ScaledPixels(this, int(design.width() * 0.8)),
            Look::ScaledPixels(this, int(design.height() * 0.8))};
}

void ElementPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile is inset by 1.5 on each side, so the 3-pixel hover pen fits inside the widget.
    const QRectF tile = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(m_hovered ? QPen(Look::Maroon, 3) : QPen(TileEdge, 1));
    p.setBrush(TileFill);
    p.drawRoundedRect(tile, 8, 8);

    const QSizeF design = designSize(m_kind);
    // The design box is fitted with 4 pixels to spare on each side and centred. For a 150 by 150
    // widget and a square kind, the scale is 1.42 and the offset is 4.
    const double scale = qMin((width() - 8) / design.width(), (height() - 8) / design.height());
    p.translate((width() - design.width() * scale) / 2, (height() - design.height() * scale) / 2);
    p.scale(scale, scale);
    switch (m_kind) {
    case Kind::Multivalve:
        drawMultivalve(p, m_frame);
        break;
    case Kind::SwitchPanel:
        drawSwitchPanel(p, m_frame);
        break;
    case Kind::LambdaRelay:
        drawLambdaRelay(p, m_frame);
        break;
    case Kind::FuelGauge5V:
        drawFuelGauge(p, m_frame, FrameCount(), QStringLiteral("5V"));
        break;
    case Kind::FuelGauge12V:
        drawFuelGauge(p, m_frame, FrameCount(), QStringLiteral("12V"));
        break;
    case Kind::Injector:
        drawInjector(p, m_frame);
        break;
    case Kind::IgnitionKey:
        drawIgnitionKey(p, m_frame);
        break;
    }
}

void ElementPicture::mouseReleaseEvent(QMouseEvent* event)
{
    // The click fires only if the release is still inside the widget, so dragging off cancels it.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ElementPicture::enterEvent(QEnterEvent* event)
{
    // Hovering highlights only clickable pictures.
    m_hovered = m_clickable;
    update();
    QWidget::enterEvent(event);
}

void ElementPicture::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
