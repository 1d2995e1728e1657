#pragma once

#include "model/NodePath.h"
#include "widgets/Form.h"

class AppContext;
class AutocalibrationChart;
class QLabel;
class QLineEdit;
class QProgressBar;
class ShadowButton;

// Follows the ECU's autocalibration point by point: switches it on in idling or
// calibration-drive mode and off again, and shows the phase, the point and a chart of the
// finished points. It has no timer of its own: the calibration window's timer refreshes it,
// shown or not.
class TForm_Autocalibration_Progress : public TForm
{
    Q_OBJECT
public:
    enum Mode : uint8_t
    {
        Off = 0,
        Idling = 1,
        CalibrationDrive = 2,
    };

    explicit TForm_Autocalibration_Progress(AppContext& context, QWidget* parent = nullptr);

    // Set by the calibration window before showing: the mode Start switches on.
    void SetRunMode(Mode mode);
    Mode RunMode() const { return m_mode; }
    bool Running() const { return m_running; }
    // Writes node 2.4.1 (anything but 1 or 2 switches off) and sends it.
    void SetMode(int mode);
    void RefreshAutocalibration();

    // Handlers, public so that a scenario can drive them.
    void FormShow();
    void FormClose();
    void Button_StartClick();
    void Button_FinishClick();

    bool FormKeyDown(QKeyEvent* event) override;
    void TranslateComponents() override;

    QLabel* Label_Title;
    QLabel* Label_Status_aulocal;
    QLabel* Label_Progress;
    QProgressBar* ProgressBar;
    QLabel* Label_Wait;
    QLabel* Label3;
    QLabel* Label_Petrol_idle_Low;
    QLabel* Label24;
    QLabel* Label_RPM_Adapt;
    QLabel* Label_K;
    QLineEdit* Edit_K;
    AutocalibrationChart* Chart;
    QWidget* Shape_Dot;
    ShadowButton* Button_Start;
    ShadowButton* VrShadowButton1;
    ShadowButton* Button_Finish;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void setPointShown(bool shown);
    void setPhaseColour(const QColor& colour);
    void setStartFace(bool running);
    void fetchCalibratedMap();
    void backToIdle();

    AppContext& m_context;
    Mode m_mode = Off;
    bool m_running = false;
    bool m_bandDrawn = false;
    bool m_pointPending = false;
    NodePath m_nodePath{2, 4, 1};
};
