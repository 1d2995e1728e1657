#pragma once

#include "model/Controller_data.h"
#include "widgets/Form.h"

#include <QString>

class AppContext;
class QLabel;
class QTimer;
class ShadowButton;

// The data transfer window: vehicle settings between files and the ECU, storing the
// settings in the ECU under a new password, and the ECU's factory settings.
class TForm_Komunikacja : public TForm
{
    Q_OBJECT
public:
    static constexpr int StateIntervalMs = 300;

    explicit TForm_Komunikacja(AppContext& context, QWidget* parent = nullptr);

    // Loads a settings file into the block and sends groups 1 and 2; false when nothing
    // was loaded (and nothing sent).
    bool LoadFile(const QString& path);
    // Shows the ECU, the file and the open visit as it found the ECU compared; sends
    // nothing. False when the file was refused (and said why).
    bool CompareFile(const QString& path);
    // Saves the block's settings to a file; false (after saying so) when it failed.
    bool SaveFile(const QString& path);
    void FactorySettings();
    void ShowStore(bool setHeading);

    void FormShow();
    void Timer_StateTimer();
    void ShadowButton_PLIK_ONClick();
    void ShadowButton_PLIK_OutClick();
    void ShadowButton_Save_to_EPROMClick();
    void ShadowButton_EPROM_ResetClick();
    void Button_ExitClick();
    void TranslateComponents() override;

    QLabel* Label_Title;
    QLabel* Image1;
    QLabel* Label_Info;
    // What the last action did, in a line: the installer is never left guessing.
    QLabel* Label_Status;
    ShadowButton* ShadowButton_PLIK_ON;
    ShadowButton* ShadowButton_PLIK_Out;
    ShadowButton* ShadowButton_Save_to_EPROM;
    ShadowButton* ShadowButton_EPROM_Reset;
    ShadowButton* ShadowButton_Report;
    ShadowButton* ShadowButton_Print;
    ShadowButton* ShadowButton_Compare;
    ShadowButton* Button_Exit;
    QTimer* Timer_State;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    std::string settingsKey() const;
    bool pickFile(int mode, QString* path);
    // Reads a settings file (an old one converted first, after a question) into a copy of
    // the block; false, after saying why, when it cannot be taken whole.
    bool readSettings(const QString& path, CONTROLLER_BLOCK* out);

    AppContext& m_context;
};
