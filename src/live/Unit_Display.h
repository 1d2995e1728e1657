#pragma once

#include "live/CaptureFile.h"
#include "live/LiveFreshness.h"
#include "model/NodePath.h"
#include "widgets/Form.h"

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <functional>

class AngularMeter;
class AppContext;
class ColourPanel;
class LineMeter;
class QLabel;
class QTimer;
class ShadowButton;
class SwitchPanel;
class ValueLabel;
class LambdaTrace;

// The live data window: engine speed dial, four bar gauges, injection times, battery and
// ECU temperature, the scrolling lambda trace and the switch panel, refreshed from the
// block every 150 ms while shown; and the capture file, one row per refresh while the values
// are live. Values that no reply has refreshed lately are not shown: the window says "No
// connection".
class TForm_Display : public TForm
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 150;

    explicit TForm_Display(AppContext& context, QWidget* parent = nullptr);
    ~TForm_Display() override;

    void FormShow();
    void Timer_ReadTimer();
    void ToggleCapture();
    void WriteCaptureRow();
    void Button_Save_To_FileClick() { ToggleCapture(); }
    void Button_ExitClick() { close(); }
    void Button_centralkaClick();
    void TranslateComponents() override;

    bool Capturing() const { return m_capturing; }
    // Whether the last refresh showed live values.
    bool ShowsLiveValues() const { return m_showsLive; }
    // The capture writer; the debug values window switches its debug columns.
    CaptureFile& Capture() { return m_capture; }
    // Replaces the save dialog (tests): returns the chosen file name, empty for cancel.
    void SetCaptureFilePicker(std::function<QString()> picker) { m_picker = std::move(picker); }
    // Replaces the monotonic clock the capture's rows are timed by (tests), in milliseconds.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    AngularMeter* AngularMeter_RPM;
    ValueLabel* VrLabel_RPM;
    LineMeter* LineMeter_TPS;
    LineMeter* LineMeter_pressure;
    LineMeter* LineMeter_Temp_szyna;
    LineMeter* LineMeter_Temp_Redukt;
    ValueLabel* VrLabel_TPS;
    ValueLabel* VrLabel_MAP;
    ValueLabel* VrLabel_Gas_Tmp;
    ValueLabel* VrLabel_Red_Tmp;
    ColourPanel* Shape9;
    ValueLabel* VrLabel_Injection_Petrol; // framed: Shape11
    ValueLabel* VrLabel_Injection_Gas;    // framed: Shape12
    ValueLabel* VrLabel_Lambda1;
    LambdaTrace* Chart_Injecton_Time;
    ValueLabel* Label13;
    ValueLabel* Label_ECU_Temp;
    SwitchPanel* Panel1;
    ShadowButton* Button_Save_To_File;
    ShadowButton* Button_Viewer;
    ShadowButton* Button_Exit;
    QTimer* Timer_Read;
    QLabel* Label_Title;
    QLabel* Label_NoConnection;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    QString pickCaptureFile();
    void showCaptureCaption();
    void stopCaptureAfterWriteError();
    void showLive(bool live);

    AppContext& m_context;
    bool m_capturing = false;
    // The button keeps its design caption until a capture has been stopped once.
    bool m_captureStopped = false;
    CaptureFile m_capture;
    QString m_captureName;
    std::function<QString()> m_picker;
    std::function<int64_t()> m_clock;
    QElapsedTimer m_elapsed;
    NodePath m_node;
    LiveFreshness m_freshness{RefreshMs};
    bool m_showsLive = true;
    QLabel* Label_TPS;
    QLabel* Label_Pressure;
    QLabel* Label_Temperature;
    QLabel* Label_Rail;
    QLabel* Label_Reducer;
    QLabel* Label_Injection;
    QLabel* Label_Petrol;
    QLabel* Label_Gas;
    QLabel* Label_Lambda;
    QLabel* Label_Battery;
    QLabel* Label_EcuTemp;
};
