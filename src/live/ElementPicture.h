#pragma once

#include <QWidget>

class QTimer;

// A drawn picture of one element of the gas system, with numbered frames and an animation
// that steps through them, as the diagnostics window shows an element at rest, working or
// under test. A picture can be clicked; the mouse over it draws a maroon frame.
class ElementPicture : public QWidget
{
    Q_OBJECT
public:
    enum class Kind
    {
        Multivalve,   // tank valve: the coil and the gas let through
        SwitchPanel,  // petrol/gas switch: its LEDs
        LambdaRelay,  // lambda probe emulation relay: the contact
        FuelGauge5V,  // fuel level indicator on the 5 V output: the needle
        FuelGauge12V, // the same on the 12 V output
        Injector,     // gas injector: frame 1 injects
        IgnitionKey,  // frame 0 off, frame 1 on
    };
    static constexpr int AnimationIntervalMs = 250;

    explicit ElementPicture(Kind kind, QWidget* parent = nullptr);

    Kind ElementKind() const { return m_kind; }
    int FrameCount() const;
    int Frame() const { return m_frame; }
    void SetFrame(int frame);
    // While animating, the frames follow one another every AnimationIntervalMs.
    bool Animate() const { return m_animate; }
    void SetAnimate(bool on);
    void SetClickable(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void nextFrame();

    Kind m_kind;
    int m_frame = 0;
    bool m_animate = false;
    bool m_clickable = true;
    bool m_hovered = false;
    QTimer* m_timer;
};
