#pragma once

#include "loader/FlashProgrammer.h"
#include "loader/LoaderCommandLine.h"
#include "loader/LoaderResult.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderTexts.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class ShadowButton;
class TForm_Info;
class TRS_Thread;

// The firmware loader's window: file, port and boot-loader version, the start of a run and
// its progress. The run itself belongs to the worker, which only reports to the window.
class TfmRXFlashForm : public QMainWindow
{
    Q_OBJECT
public:
    // `commandLine` is the program's parsed command line; `setupIniPath` is where the
    // language and the loader settings are read.
    TfmRXFlashForm(const LoaderCommandLine& commandLine, const QString& setupIniPath,
                   QWidget* parent = nullptr);
    // Stops and joins a run still going: at the program's end nothing waits on the window.
    ~TfmRXFlashForm() override;

    // Handlers.
    void FormCreate(const LoaderCommandLine& commandLine);
    void FormShow();
    bool FormKeyDown(QKeyEvent* event);
    void VrShadowButton1Click();
    void VrShadowButton2Click();
    void ComboBox_PortsChange(int index);
    void ComboBox_VerChange(int index);
    void English1Click();
    void Polski1Click();
    void Zakocz1Click();
    void WorkerTerminated();
    // A report of the worker, delivered on this window's thread.
    void ShowProgress(int progress, LoaderMessage message);

    void ApplyLanguage(LoaderTexts::Language language);
    bool Running() const { return m_worker != nullptr; }

    int mode = 0;
    QString portName;
    BootLoaderVersion bootLoaderVersion = BootLoaderVersion::Version34;
    // Of the last run, or of the file that kept it from starting.
    LoaderResult result = LoaderResult::Success;

    // Where the program's end goes (the application's exit by default; tests record it).
    std::function<void(int code)> exitProgram;
    // Delay of the end requested by the last run, -1 when the window stays.
    int PendingExitMs() const { return m_pendingExitMs; }

    QLabel* Label_prog;
    QLabel* Label_build;
    QLabel* Label_FileToLoad;
    QLineEdit* FileName;
    ShadowButton* VrShadowButton1;
    ShadowButton* VrShadowButton2;
    QComboBox* ComboBox_Ports;
    QComboBox* ComboBox_Ver;
    QLabel* pr_status;
    QProgressBar* CGauge1;
    QAction* Zakocz1;
    QAction* English1;
    QAction* Polski1;
    TForm_Info* Form_Info;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void fillPorts();
    void showPort();
    void setButtonsEnabled(bool enabled);
    void endOfRun(LoaderResult code);
    void noRun(LoaderResult code, const QString& status);
    void scheduleExit(int delayMs, LoaderResult code);
    bool commandLineMode() const { return mode > 0; }

    QString m_setupIniPath;
    LoaderSettings m_settings;
    LoaderTexts::Language m_language = LoaderTexts::Language::English;
    QStringList m_messages;
    int m_lastEchoed = -1;
    QMenu* m_programMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    std::unique_ptr<TRS_Thread> m_worker;
    bool m_shown = false;
    int m_pendingExitMs = -1;
};
