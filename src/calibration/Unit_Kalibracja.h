#pragma once

#include "calibration/ChangeOverRules.h"
#include "live/LiveFreshness.h"
#include "model/NodePath.h"
#include "widgets/FieldBinding.h"
#include "widgets/Form.h"

#include <array>
#include <optional>

class AppContext;
class LiveStrip;
class MapPage;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTimer;
class ShadowButton;

// The change-over conditions between petrol and gas, the map of correction coefficients,
// the autocalibration buttons and the switch panel. Every change-over setting is stored in
// group 2 of the block and sent at once as one node, as the catalogue describes it; the map
// page (`MapPage`) edits the map and sends it as the whole group. Its timer also ticks the
// connection's autocalibration run, and keeps running after a close while the ECU calibrates.
class TForm_Kalibracja : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Kalibracja(AppContext& context, QWidget* parent = nullptr);

    // Sets every control of both pages from the block, shown or not.
    void RefreshCalibration();
    // Closes the value dialog, then this window.
    void CloseCalibration();
    // Sends the whole calibration group (2.0.0), then refreshes.
    void SendCalibration();
    bool TimerRunning() const;

    // Handlers, public so that a scenario can drive them.
    void FormShow();
    void FormClose();
    void Button_ChangeClick();
    void Button_MapClick();
    void Button_ExitClick();
    void Button_IdlingClick();
    void Button_Cal_DriveClick();
    void Button_centralkaClick();
    void Timer_ReadTimer();

    void TranslateComponents() override;

    QLabel* Label_Title;
    ShadowButton* Button_Change;
    ShadowButton* Button_Map;
    QStackedWidget* PageControl1;

    // Page 0: change-over.
    QLabel* Label_Petrol;
    QLabel* Label_Gas;
    QLabel* Label_RPM;
    QLabel* Label_MaxRPM;
    QLabel* Label_GasTemp;
    QLabel* Label_ReducerTemp;
    QLabel* Label_Pressure;
    QLabel* Label_Delay;
    QLabel* Label_RisingFalling;
    QLabel* Label_Overlap;
    std::array<QLabel*, 6> Label_Units{};
    QLabel* Label_Cycles;
    QComboBox* CB_RPM_ON;
    QComboBox* CB_RPM_OFF;
    QComboBox* CB_Max_RMP_on_Gas;
    QComboBox* CB_Gas_Temp_ON;
    QComboBox* CB_Gas_Temp_OFF;
    QComboBox* CB_Reducer_Temp_ON;
    QComboBox* CB_Reducer_Temp_OFF;
    QComboBox* CB_Pressure_ON;
    QComboBox* CB_Pressure_OFF;
    QComboBox* CB_ChangeOver_Delay;
    QComboBox* CB_RisingFalling;
    QComboBox* CB_Overlapp_Time_OFF;
    QComboBox* CB_Overlapp_Time_ON;
    ShadowButton* Button_Exit0;

    // Page 1: map, autocalibration, switch panel.
    MapPage* Map;

    LiveStrip* Strip;
    QTimer* Timer_Read;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    QWidget* buildChangeOverPage();
    // The change-over lists, each tied to its field: the page's one table.
    void bindFields();
    QWidget* buildMapPage();
    void send(NodePath path);
    void openAutocalibration(uint8_t mode);

    AppContext& m_context;
    LiveFreshness m_freshness;
    // The controls tied to one field each, as the catalogue describes it.
    std::optional<FieldBindings> m_fields;
};
