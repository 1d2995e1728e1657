#pragma once

#include "widgets/Form.h"
#include "i18n/SetupKeys.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class ShadowButton;
class AppContext;

// Program options: the serial port, the language, automatic reconnection and the start of
// the firmware loader on the current port.
class TForm_Options : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Options(AppContext& context, QWidget* parent = nullptr);

    void ApplyLanguage(const QString& code);
    void SaveComPort();

    void FormShow();
    void ComboBox1Change();
    void bWyszukajPortyClick();
    void cbJezykChange();
    void CheckBox_Reconection_EnabledClick();
    void Edit_Reconection_TimeKeyDown(int key);
    void Edit_Reconection_TimeExit();
    void Button_ProgramClick();
    void Button_ExitClick();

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
    QComboBox* ComboBox1;
    ShadowButton* bWyszukajPorty;
    QLabel* Label_Language;
    QComboBox* cbJezyk;
    QCheckBox* CheckBox_Reconection_Enabled;
    QLineEdit* Edit_Reconection_Time;
    QLabel* Label_Seconds;
    ShadowButton* Button_Program;
    ShadowButton* Button_Exit;
    QLabel* Label_InfoTitle;
    QLabel* Label_Info;
    // The workshop named on reports, and a shared history server (used from the next start).
    QLabel* Label_Workshop;
    QLineEdit* Edit_Workshop;
    QLabel* Label_HistoryServer;
    QLineEdit* Edit_HistoryServer;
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
    void fillPorts();
    void fillLanguages();
    bool writeSetting(const SetupKeys::Key& key, const QString& value);
    void buildTextSettings(class QGridLayout* settings, int row);
    void readTextSettings();

    AppContext& m_context;
    QString m_programFolder;
};
