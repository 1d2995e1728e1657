#pragma once

#include "i18n/SetupKeys.h"
#include "link/LinkTest.h"
#include "widgets/Form.h"

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class ShadowButton;
class AppContext;
class LinkTestRun;
class IniFile;

// Program options: the serial port, the language, automatic reconnection and the start of
// the firmware loader on the current port.
class TForm_Options : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Options(AppContext& context, QWidget* parent = nullptr);
    ~TForm_Options() override;

    void ApplyLanguage(const QString& code);
    void SaveComPort();

    void FormShow();
    // The port chosen in ComboBox1 becomes the connection's port.
    void ComboBox1Change();
    // Lists the ports again.
    void bWyszukajPortyClick();
    // The language chosen in cbJezyk becomes the program's and is saved.
    void cbJezykChange();
    void CheckBox_Reconection_EnabledClick();
    void Edit_Reconection_TimeKeyDown(int key);
    void Edit_Reconection_TimeExit();
    void Button_ProgramClick();
    void Button_ExitClick();
    // The link test on the chosen port (F7): the connection lets the port go for it and
    // takes it back after; Esc stops it early.
    void Button_LinkTestClick();
    bool LinkTestRunning() const;
    int LinkTestExchanges = LinkTest::DefaultExchanges;

    // Takes every key but Esc and F10 while the link test runs.
    bool FormKeyDown(QKeyEvent* event) override;
    void TranslateComponents() override;

    // Selects in cbJezyk the item of a language code; none when the code is not offered.
    void SelectLanguage(const QString& code);
    // Folder where the loader is looked for (the program's folder by default).
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    // The loader's file name on this platform.
    static QString LoaderFileName();

    bool LoaderStarted = false;

    QLabel* Label_Title;
    QLabel* Label_Port;
    QComboBox* ComboBox1;         // the serial port
    ShadowButton* bWyszukajPorty; // "Lookup ports"
    ShadowButton* Button_LinkTest;
    QLabel* Label_Language;
    QComboBox* cbJezyk; // the language
    QCheckBox* CheckBox_Reconection_Enabled;
    QLineEdit* Edit_Reconection_Time;
    QLabel* Label_Seconds;
    ShadowButton* Button_Program;
    ShadowButton* Button_Exit;
    QLabel* Label_InfoTitle;
    QLabel* Label_Info;
    // The last link test's report, kept in sight to be read out to support.
    QLabel* Label_LinkReport;
    // Captures around events: on/off and the seconds kept before and after an event.
    QLabel* Label_EventCapture;
    QCheckBox* CheckBox_EventCapture;
    QLabel* Label_EventBefore;
    QSpinBox* SpinBox_EventBefore;
    QLabel* Label_EventAfter;
    QSpinBox* SpinBox_EventAfter;
    void EventCaptureChange();
    // The workshop named on reports, and a shared history server (used from the next start).
    QLabel* Label_Workshop;
    QLineEdit* Edit_Workshop;
    QLabel* Label_HistoryServer;
    QLineEdit* Edit_HistoryServer;
    QLabel* Label_HistoryPort;
    QSpinBox* SpinBox_HistoryPort;
    void HistoryPortChange();
    QLabel* Label_HistoryDatabase;
    QLineEdit* Edit_HistoryDatabase;
    QLabel* Label_HistoryUser;
    QLineEdit* Edit_HistoryUser;
    QLabel* Label_HistoryNote;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    // The window's keys beside Esc and F10: the link test, connecting and the menu keys.
    void bindKeys();
    void fillPorts();
    void fillLanguages();
    QWidget* buildEventCaptureGroup();
    void showEventCaptureSettings();
    // True when Setup.ini may be written: it was read, or it could not be read and the
    // installer agreed to replace it (it is then emptied).
    bool mayChangeSettingsFile(const QString& path);
    bool writeSetting(const SetupKeys::Key& key, const QString& value);
    static std::optional<long long> readHistoryPort(const IniFile& ini);
    void buildTextSettings(class QGridLayout* settings, int row);
    void readTextSettings();

    AppContext& m_context;
    QString m_programFolder;

    QWidget* buildLinkReportPanel();
    void linkTestFinished();
    void showLinkTestProgress(int done, int total);
    std::unique_ptr<LinkTestRun> m_linkTest;
    bool m_reconnectBeforeTest = true;
};
