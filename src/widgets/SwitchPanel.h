#pragma once

#include "model/LiveValues.h"

#include <QAbstractButton>
#include <QWidget>
#include <array>

class LedShape;
struct CONTROLLER_BLOCK;

// The petrol/gas switch as the driver sees it: a picture of the switch with its reserve
// and five gas level LEDs, the petrol and gas LEDs and its push button. Refresh() follows
// the block's fuel state and gas level with the panel's own blink counter; what the button
// does is the window's business (Live::PressSwitchButton).
class SwitchPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchPanel(QWidget* parent = nullptr);

    void Refresh(const CONTROLLER_BLOCK& block);
    // No fresh values: every LED dark, none showing a state the ECU may no longer be in.
    void ShowNoValues();
    const Live::FuelLeds& FuelState() const { return m_fuel; }

    // Reserve LED (index 0) and gas level LEDs 1 to 5.
    std::array<LedShape*, 6> Shape_cen_poz{};
    LedShape* Shape_Petrol = nullptr;
    LedShape* Shape_Gas = nullptr;
    QAbstractButton* Button_centralka = nullptr;

    // Lit level LEDs, for tests and the accessible description.
    int LitLevelLeds() const;
    std::array<LedShape*, 8> Leds() const;
    int PaintCount() const { return m_paints; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF bodyRect() const;

    Live::FuelLeds m_fuel;
    int m_paints = 0;
};
