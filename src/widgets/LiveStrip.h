#pragma once

#include <QWidget>
#include <array>

class QLabel;
class ValueLabel;
struct CONTROLLER_BLOCK;

// Frames of a pair of injection boxes by the fuel state: the box of the fuel in use gets a
// wide red frame, the other a thin black one. With no fuel state the live window keeps the
// frames as they are and the other windows make both thin and black.
enum class OtherFuelFrames
{
    Keep,
    Plain,
};
void ApplyInjectionFrames(ValueLabel* petrol, ValueLabel* gas, uint8_t ster, OtherFuelFrames other);

// The row of six live values along the bottom of the configuration, calibration and
// diagnostics windows: engine speed, TPS, petrol and gas injection times in their framed
// boxes, pressure and lambda, on a bar that is blue while the values are live. Without live
// values the bar turns silver, the values give way to dashes and "No connection" is shown,
// so an old reading never passes for a live one. Refresh() reads the block; only labels
// whose text changed repaint.
class LiveStrip : public QWidget
{
    Q_OBJECT
public:
    explicit LiveStrip(QWidget* parent = nullptr);

    // The windows differ in what a missing fuel state does to the frames (Plain by default).
    void SetOtherFuelFrames(OtherFuelFrames other) { m_other = other; }
    // Blue bar and the values while they are live; silver, dashes and the notice otherwise.
    void SetConnected(bool connected);
    bool ConnectedLook() const { return m_connected; }
    // The six values and the frames from the block; nothing while the values are not live.
    void Refresh(const CONTROLLER_BLOCK& block);
    // "No connection" while the values are not live, empty otherwise.
    QString NoticeText() const;
    void TranslateComponents();

    ValueLabel* VrLabel_RPM = nullptr;
    ValueLabel* VrLabel_TPS = nullptr;
    ValueLabel* VrLabel_Injection_Petrol = nullptr; // framed: Shape11
    ValueLabel* VrLabel_Injection_Gas = nullptr;    // framed: Shape12
    ValueLabel* VrLabel_MAP = nullptr;
    ValueLabel* VrLabel_Lambda1 = nullptr;

    int PaintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<ValueLabel*, 6> values() const;

    std::array<QLabel*, 6> m_captions{};
    QLabel* m_notice = nullptr;
    OtherFuelFrames m_other = OtherFuelFrames::Plain;
    bool m_connected = false;
    int m_paints = 0;
};
