#pragma once

#include "live/LiveFreshness.h"
#include "runs/ElementTest.h"
#include "widgets/Form.h"

#include <array>
#include <cstdint>

class AppContext;
class ElementPicture;
class LiveStrip;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QTimer;
class ShadowButton;

// The diagnostics window: the ECU's error codes on one page, element tests with the ECU's
// counters on the other, and the live strip under both.
class TForm_Diagnostyka : public TForm
{
    Q_OBJECT
public:
    static constexpr int ReadIntervalMs = 500;
    // Ticks of Timer_Read between two fetches of the error list.
    static constexpr int FetchEveryTicks = 5;
    static constexpr int ErrorRows = 200;

    explicit TForm_Diagnostyka(AppContext& context, QWidget* parent = nullptr);

    void FormShow();
    void FormClose();
    void TranslateComponents() override;

    void Timer_ReadTimer();
    // The wait between the end of the running test and the start of the clicked one.
    void Timer_Test_StartTimer();
    void VrShadowButton_TestsClick();
    void VrShadowButton_Error_CodesClick();
    void GIF_5VClick();
    void GIF_WielozaworClick();
    void GIF_12VClick();
    void GIF_LambdaClick();
    void GIF_CentralkaClick();
    // Injector 1 to 8.
    void Button_LPG_INJClick(int injector);
    void Button_Test_OffClick();
    void Button_Error_GetClick();
    void Button_Error_DeleteClick();
    void Button_ExitClick();
    // Reply 410: the error list in the block is fresh.
    void RefreshErrors();

    // "Element being tested: ..." or "No active test", for a node 4.3 value.
    static QString TestStateText(int code);
    // The user text of an error code in the current language.
    static QString ErrorText(int code);
    bool ErrorPageShown() const;
    // The code waiting for its start; -1 when no start is waiting.
    int PendingTest() const { return m_test.PendingTest(); }
    // The element test's rules; its ticks also pace the error list's fetch.
    ElementTest& Test() { return m_test; }

    QLabel* Label_Title;
    ShadowButton* VrShadowButton_Tests;
    ShadowButton* VrShadowButton_Error_Codes;
    QStackedWidget* PageControl;
    QWidget* TabSheet_Errors;
    QWidget* TabSheet_Tests;

    QTableWidget* StringGrid_Errors_Tab;
    ShadowButton* Button_Error_Delete;
    ShadowButton* Button_Error_Get;
    ShadowButton* Button_Exit_Errors;

    ElementPicture* GIF_Wielozawor;
    ElementPicture* GIF_Centralka;
    ElementPicture* GIF_Lambda;
    ElementPicture* GIF_5V;
    ElementPicture* GIF_12V;
    std::array<QLabel*, 5> Label_Elements{};
    QLabel* Label_Rail;
    std::array<QWidget*, 8> Panel_Inj{};
    std::array<ElementPicture*, 8> GIF_Wtryskiwacz{};
    std::array<ShadowButton*, 8> Button_LPG_INJ{};
    ElementPicture* GIF_Stacyjka;
    QLabel* Label_Reducer_Temp;
    QLineEdit* Edit_Reducer_Temp;
    QLabel* Label_Rail_Temp;
    QLineEdit* Edit_Rail_Temp;
    QLabel* Label_Battery_Voltage;
    QLineEdit* Edit_Battery_Voltage;
    QLabel* Label_Startup_Counter_Caption;
    QLabel* Label_Startup_Counter;
    QLabel* Label_Startup_Time_Caption;
    QLabel* Label_Startup_Time;
    QLabel* Label_ECU_Temp_Caption;
    QLabel* Label_ECU_Temp;
    QLabel* Label_V5_OUT_Voltage_Caption;
    QLabel* Label_V5_OUT_Voltage;
    ShadowButton* Button_Test_Off;
    QLabel* Label_Test_State;
    ShadowButton* Button_Exit_Tests;
    LiveStrip* Strip;

    QTimer* Timer_Read;
    QTimer* Timer_Test_Start;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    QWidget* buildErrorPage();
    QWidget* buildTestPage();
    QWidget* buildCounterPanel();
    void showPage(QWidget* page);
    void StartTest(uint8_t code, ElementPicture* picture);
    void StopAnimations();
    void ShowInjectorControls();
    void refreshValues();

    AppContext& m_context;
    LiveFreshness m_freshness{ReadIntervalMs};
    // The last refresh found live values in the block.
    bool m_live = false;
    ElementTest m_test;
};
