#pragma once

#include "widgets/Form.h"

class AppContext;
class QLabel;
class QProgressBar;
class QTimer;

// Shown while the ECU stores its settings and restarts: a bar that fills in 50 ticks of
// 150 ms, a reconnection at the 35th, when the ECU is expected back, and the end at the 50th.
class TForm_Progress : public TForm
{
    Q_OBJECT
public:
    static constexpr int TickMs = 150;
    static constexpr int ConnectTick = 35;
    static constexpr int LastTick = 50;

    explicit TForm_Progress(AppContext& context, QWidget* parent = nullptr);

    void TranslateComponents() override;
    void FormShow();
    void TimerTimer();
    int Position() const;

    QLabel* Label;
    QProgressBar* Gauge;
    QTimer* Timer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_context;
};
