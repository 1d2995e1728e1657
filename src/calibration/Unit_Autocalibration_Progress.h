#pragma once

#include "widgets/Form.h"

#include <QColor>

class AppContext;
class AutocalibrationChart;
class AutocalibrationRun;
class QLabel;
class QLineEdit;
class QProgressBar;
class ShadowButton;

// Shows the connection's autocalibration run point by point: Start and Stop, Finish, the
// phase, the point and a chart of the finished points. The run's rules are in
// AutocalibrationRun; this window has no timer of its own: the calibration window's timer
// ticks the run and the connection's autocalibrationRefresh redraws this window, shown or
// not.
class TForm_Autocalibration_Progress : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Autocalibration_Progress(AppContext& context, QWidget* parent = nullptr);

    bool Running() const;
    void RefreshAutocalibration();

    // Handlers, public so that a scenario can drive them.
    void FormShow();
    void FormClose();
    void Button_StartClick();
    void Button_FinishClick();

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
    // How many points are done, and what F8 and F7 do to them.
    QLabel* Label_Points;
    QLabel* Label_Keys;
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
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void setPointShown(bool shown);
    void setPhaseColour(const QColor& colour);
    void setStartFace(bool running);
    // The run's display as it stands, without a new refresh of the block.
    void showRun();

    AppContext& m_context;
    AutocalibrationRun& m_run;
    QColor m_phaseColour;
};
