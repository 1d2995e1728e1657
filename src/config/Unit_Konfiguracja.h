#pragma once

#include "config/ConfigurationRules.h"
#include "live/LiveFreshness.h"
#include "widgets/FieldBinding.h"
#include "widgets/Form.h"

#include <optional>

class AngularMeter;
class AppContext;
class LineMeter;
class LiveStrip;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class ShadowButton;

// The vehicle configuration: engine, sensors, injection rail and gas level sensor. Every
// change is written into group 1 of the block and sent at once as one node; a strip of
// live values shows the effect and gives the two TPS readings to capture.
class TForm_Konfiguracja : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Konfiguracja(AppContext& context, QWidget* parent = nullptr);

    // Sets every control from the block; does nothing while the window is hidden.
    void RefreshConfiguration();
    // Fills the lists that depend on the ECU's channel count and firmware version.
    void BuildLists();

    // Handlers, public so that a scenario can drive them.
    void FormShow();
    void Button_EngineClick();
    void Button_Inject_SysClick();
    void Button_ExitClick();
    void Edit_DispacementKeyDown(int key);
    void Edit_DispacementExit();
    void ShadowButton_TPS_0Click();
    void ShadowButton_TPS_MAXClick();
    void Timer_ReadTimer();

    void TranslateComponents() override;

    QLabel* Label_Title;
    // What the last undo or redo took back, or why it took back nothing.
    QLabel* Label_Status;
    ShadowButton* Button_Engine;
    ShadowButton* Button_Inject_Sys;
    QStackedWidget* PageControl1;

    // Page 0: engine.
    QGroupBox* GroupBox_TPS;
    QComboBox* ComboBox_TPS;
    ShadowButton* ShadowButton_TPS_0;
    ShadowButton* ShadowButton_TPS_MAX;
    QLabel* Label_TPS_MIN;
    QLabel* Label_TPS_MAX;
    LineMeter* LineMeter_TPS;
    QLabel* Label_TPS_Unit;
    QGroupBox* GroupBox_RPM;
    QLabel* Label_Signal;
    QComboBox* ComboBox_Type_of_Revolution_Sygnal;
    QLabel* Label_Cylinders;
    QComboBox* ComboBox_Cylinder_No;
    QLabel* Label_Coils;
    QComboBox* ComboBox_RPM_CoilCount;
    QLabel* Label_CoilsHint;
    AngularMeter* AngularMeter_RPM;
    QGroupBox* GroupBox_Sensors;
    QLabel* Label_Lambda;
    QComboBox* ComboBox_LambdaType;
    QGroupBox* GroupBox_Engine;
    QLabel* Label_Injection_Type;
    QComboBox* ComboBox_Injection_Type;
    QLabel* Label_Dispacement;
    QLineEdit* Edit_Dispacement;
    QCheckBox* CheckBox_Turbocharged;
    ShadowButton* Button_Exit;

    // Page 1: injection system.
    QGroupBox* GroupBox_Rail;
    QLabel* Label_Injector_Type;
    QComboBox* ComboBox_Injector_Type;
    QLabel* Label_Rail_Sensor;
    QComboBox* ComboBox_Temperatur_Rail_Type;
    QLabel* Label_Nozzle;
    QComboBox* ComboBox_Nozzle;
    QLabel* Label_Rail_Temp;
    QLineEdit* Edit_Rail_Temp;
    QGroupBox* GroupBox_Reducer;
    QLabel* Label_Reducer_Sensor;
    QComboBox* ComboBox_Temperatur_Red_Type;
    QLabel* Label_Red_Temp;
    QLineEdit* Edit_Red_Temp;
    QGroupBox* GroupBox_GasLevel;
    QLabel* Label_GasLevel;
    QComboBox* ComboBox_GasLevel_Type;
    QLabel* Label_Filter;
    ShadowButton* Button_LPG_FilterOFF;
    ShadowButton* Button_Exit2;

    LiveStrip* Strip;
    QTimer* Timer_Read;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    QWidget* buildEnginePage();
    QWidget* buildInjectionPage();
    // Ties every control that edits the block to its field.
    void bindFields();
    // Takes the live TPS reading as one end of the throttle travel, or says why not.
    void captureTps(ConfigurationRules::TpsEnd end);
    void undo(bool redo);
    void showTpsControls(bool visible);
    void refreshFilterCaption();

    AppContext& m_context;
    std::optional<FieldBindings> m_fields;
    // Live values are shown only while replies keep refreshing them (300 ms refreshes).
    LiveFreshness m_freshness{300};
};
