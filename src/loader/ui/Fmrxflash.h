#pragma once

#include "cipher/Blowfish.h"
#include "loader/LoaderCommandLine.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderTexts.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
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
// its progress. The run itself belongs to the worker.
class TfmRXFlashForm : public QMainWindow
{
    Q_OBJECT
public:
    // `arguments` excludes the program name; `setupIniPath` is where the language and the
    // loader settings are read.
    TfmRXFlashForm(const QStringList& arguments, const QString& setupIniPath,
                   QWidget* parent = nullptr);
    ~TfmRXFlashForm() override;

    // Handlers.
    void FormCreate(const QStringList& arguments);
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
    // Runs on this window's thread while the worker waits.
    void ShowProgress(int progress, const QString& status, bool showSuccess);

    void ApplyLanguage(LoaderTexts::Language language);
    LoaderTexts::Language Language() const { return m_language; }
    bool Running() const { return m_worker != nullptr; }

    int mode = 0;
    QString portName;
    int bootLoaderVersion = 1;
    std::atomic<int> result{0};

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
    void setButtonsEnabled(bool enabled);
    void scheduleExit(int delayMs, int code);

    QString m_setupIniPath;
    LoaderSettings m_settings;
    std::string m_keyText;
    std::string m_ivText;
    TBlowfish Blowfish1;
    LoaderTexts::Language m_language = LoaderTexts::English;
    QStringList m_messages;
    QString m_statusText;
    bool m_badCommandLine = false;
    QString m_commandLineProblem;
    QMenu* m_programMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    std::unique_ptr<TRS_Thread> m_worker;
    bool m_shown = false;
    int m_pendingExitMs = -1;
};
