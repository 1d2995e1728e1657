/*
 * Draws the fuel switch as child widgets on a rounded gradient body: a row of six LEDs (reserve,
 * then five level LEDs), a round push button and two fuel LEDs. resizeEvent places every child as
 * a fraction of the body, so they scale with the panel. Refresh feeds the block's Ster value into
 * the panel's FuelLeds and turns its petrol and gas states, and the block's gas level, into LED
 * colours; ShowNoValues darkens them all. paintEvent draws the LED window and fuel bezels around
 * the children's current geometry, so it follows whatever resizeEvent last laid out.
 */
#include "widgets/SwitchPanel.h"

#include "model/Controller_data.h"
#include "widgets/LedShape.h"
#include "widgets/Look.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The switch's push button: a round cap that looks pressed while held.
class SwitchButton : public QAbstractButton
{
public:
    explicit SwitchButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The cap is a circle of the smaller side minus 2, leaving room for the 2-pixel rim pen;
        // an 80 by 90 button gets a 78-pixel cap, centred.
        qreal side = qMin(width(), height()) - 2.0;
        QRectF cap((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        // The gradient's focus lies up and left of centre, so the cap looks lit from the top left.
        QRadialGradient shade(cap.center() - QPointF(side * 0.2, side * 0.2), side * 0.8);
        QColor base = isDown() ? Look::SwitchCapDown : Look::SwitchCap;
        shade.setColorAt(0.0, base.lighter(150));
        shade.setColorAt(1.0, base.darker(180));
        painter.setBrush(shade);
        painter.setPen(QPen(Look::SwitchCapRim, 2.0));
        painter.drawEllipse(cap);
        // The petrol pump mark on the cap.
        painter.setPen(QPen(Look::PlotText, side / 18.0));
        painter.setBrush(Qt::NoBrush);
        // The pump mark is sized from the cap: a body 0.24 by 0.42 of the side, a line across at
        // 35% of its height, and a hose stepping out from its right edge.
        QRectF pump(cap.center().x() - side * 0.16, cap.center().y() - side * 0.22, side * 0.24,
                    side * 0.42);
        painter.drawRect(pump);
        painter.drawLine(QPointF(pump.left(), pump.top() + pump.height() * 0.35),
                         QPointF(pump.right(), pump.top() + pump.height() * 0.35));
        painter.drawLine(QPointF(pump.right(), pump.top() + pump.height() * 0.2),
                         QPointF(pump.right() + side * 0.1, pump.top() + pump.height() * 0.35));
        painter.drawLine(QPointF(pump.right() + side * 0.1, pump.top() + pump.height() * 0.35),
                         QPointF(pump.right() + side * 0.1, pump.bottom() - side * 0.04));
    }
};

} // namespace

SwitchPanel::SwitchPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    // Index 0 is the reserve LED and starts dark red; indices 1 to 5 are level LEDs and start dark
    // green.
    for (size_t i = 0; i < Shape_cen_poz.size(); ++i) {
        Shape_cen_poz[i] = new LedShape(this);
        Shape_cen_poz[i]->setObjectName(QStringLiteral("Shape_cen_poz_%1").arg(i));
        Shape_cen_poz[i]->SetColour(i == 0 ? Look::DarkRed : Look::DarkGreen);
    }
    Shape_Petrol = new LedShape(this);
    Shape_Petrol->setObjectName(QStringLiteral("Shape_Petrol"));
    Shape_Petrol->SetColour(Look::LedColour(m_fuel.petrol));
    Shape_Gas = new LedShape(this);
    Shape_Gas->setObjectName(QStringLiteral("Shape_Gas"));
    Shape_Gas->SetColour(Look::LedColour(m_fuel.gas));
    for (LedShape* led : Leds())
        led->SetBackground(Look::SwitchLedWindow);
    Button_centralka = new SwitchButton(this);
    Button_centralka->setObjectName(QStringLiteral("Button_centralka"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchPanel::Refresh(const CONTROLLER_BLOCK& block)
{
    m_fuel.Update(block.Ster);
    Shape_Petrol->SetColour(Look::LedColour(m_fuel.petrol));
    Shape_Gas->SetColour(Look::LedColour(m_fuel.gas));
    // The reserve LED is red while Live::ReserveLit holds for the gas level, otherwise dark red.
    Shape_cen_poz[0]->SetColour(Live::ReserveLit(block.Gas_Level) ? Look::Red : Look::DarkRed);
    // Level LEDs light from the left: with lit = 3, LEDs 1 to 3 are bright green and 4 and 5 dark
    // green.
    const int lit = Live::LevelLedCount(block.Gas_Level);
    for (int i = 1; i <= 5; ++i)
        Shape_cen_poz[size_t(i)]->SetColour(i <= lit ? Look::BrightGreen : Look::DarkGreen);
}

void SwitchPanel::ShowNoValues()
{
    // The fuel state itself is reset, not only its LEDs, so FuelState agrees with what is shown.
    m_fuel.petrol = Live::LedColour::DarkRed;
    m_fuel.gas = Live::LedColour::DarkGreen;
    Shape_Petrol->SetColour(Look::LedColour(m_fuel.petrol));
    Shape_Gas->SetColour(Look::LedColour(m_fuel.gas));
    Shape_cen_poz[0]->SetColour(Look::DarkRed);
    for (size_t i = 1; i < Shape_cen_poz.size(); ++i)
        Shape_cen_poz[i]->SetColour(Look::DarkGreen);
}

int SwitchPanel::LitLevelLeds() const
{
    int lit = 0;
    for (size_t i = 1; i < Shape_cen_poz.size(); ++i)
        lit += Shape_cen_poz[i]->Colour() == Look::BrightGreen ? 1 : 0;
    return lit;
}

QSize SwitchPanel::sizeHint() const
{
    return {Look::ScaledPixels(this, 190), Look::ScaledPixels(this, 230)};
}

QRectF SwitchPanel::bodyRect() const
{
    return QRectF(rect()).adjusted(3, 3, -3, -3);
}

void SwitchPanel::resizeEvent(QResizeEvent*)
{
    const QRectF body = bodyRect();
    // LED side is a tenth of the body width, at least 8; the 184-pixel body of a 190-pixel panel
    // gives 18.
    const int led = qMax(8, int(body.width() / 10));
    // Reserve and level LEDs in one row along the top, the reserve one a little apart.
    const double rowY = body.top() + body.height() * 0.14;
    // Centres lie at firstX + i·gap, and LED 1 onward move a further 0.3·gap to set the reserve
    // apart: with a body 184 wide, gap ≈ 24.2, so LED 0 sits at 23.9 and LED 1 at 23.9+24.2+7.3 ≈
    // 55.4 from the body's left.
    const double gap = body.width() / 7.6;
    const double firstX = body.left() + body.width() * 0.13;
    for (int i = 0; i < 6; ++i) {
        double x = firstX + i * gap + (i > 0 ? gap * 0.3 : 0.0);
        Shape_cen_poz[size_t(i)]->setGeometry(int(x - led / 2.0), int(rowY - led / 2.0), led, led);
    }
    // Button side is 46% of the body's smaller side, centred a little below the middle (52% down).
    const int button = int(qMin(body.width(), body.height()) * 0.46);
    const QPointF centre(body.center().x(), body.top() + body.height() * 0.52);
    Button_centralka->setGeometry(int(centre.x() - button / 2.0), int(centre.y() - button / 2.0),
                                  button, button);
    // Fuel LEDs are a quarter larger than the row LEDs, centred at 27% and 73% across and 86%
    // down.
    const int fuelLed = int(led * 1.25);
    const double fuelY = body.top() + body.height() * 0.86;
    Shape_Petrol->setGeometry(int(body.left() + body.width() * 0.27 - fuelLed / 2.0),
                              int(fuelY - fuelLed / 2.0), fuelLed, fuelLed);
    Shape_Gas->setGeometry(int(body.left() + body.width() * 0.73 - fuelLed / 2.0),
                           int(fuelY - fuelLed / 2.0), fuelLed, fuelLed);
}

void SwitchPanel::paintEvent(QPaintEvent*)
{
    // Counted for PaintCount, so tests can tell whether a change repainted the panel.
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    const double corner = body.width() * 0.1;
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    face.setColorAt(0.0, Look::SwitchFaceTop);
    face.setColorAt(1.0, Look::SwitchFaceBottom);
    painter.setBrush(face);
    painter.setPen(QPen(Look::BezelLight, 2.0));
    painter.drawRoundedRect(body, corner, corner);
    // The LED window along the top and the fuel LED bezels at the bottom.
    painter.setPen(QPen(Look::SwitchLedRim, 1.0));
    painter.setBrush(Look::SwitchLedWindow);
    // The window spans from the reserve LED's top left to the last level LED's bottom right,
    // padded, so it follows the row wherever resizeEvent put it.
    const QRect first = Shape_cen_poz[0]->geometry();
    const QRect last = Shape_cen_poz[5]->geometry();
    painter.drawRoundedRect(QRectF(first.topLeft(), last.bottomRight()).adjusted(-6, -5, 6, 5), 5,
                            5);
    for (const LedShape* led : {Shape_Petrol, Shape_Gas})
        painter.drawRoundedRect(QRectF(led->geometry()).adjusted(-5, -5, 5, 5), 5, 5);
}

std::array<LedShape*, 8> SwitchPanel::Leds() const
{
    // Row LEDs 0 to 5, then petrol and gas; the constructor walks this list to give every LED the
    // window background.
    return {Shape_cen_poz[0], Shape_cen_poz[1], Shape_cen_poz[2], Shape_cen_poz[3],
            Shape_cen_poz[4], Shape_cen_poz[5], Shape_Petrol,     Shape_Gas};
}
