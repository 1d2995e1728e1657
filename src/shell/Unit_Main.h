#pragma once

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "connection/FormRegistry.h"
#include "widgets/Form.h"

#include <QString>
#include <memory>

class ComPort;
class LinkIndicator;
class HistoryRecorder;
struct HistoryLocation;
class QLabel;
class QTimer;
class ShadowButton;

// The main menu: the identity panel, the status line, the menu keys, the quit question
// and help. It owns the one connection to the ECU and the registry of windows, and hands
// both to every other window through the application context.
class TForm_Main : public TForm
{
    Q_OBJECT
public:
    // Without a port the program's serial port is used; tests pass a simulated one.
    explicit TForm_Main(std::unique_ptr<ComPort> port = nullptr, QWidget* parent = nullptr);
    ~TForm_Main() override;

    EcuConnection& Connection() { return *m_connection; }
    FormRegistry& Forms() { return m_forms; }
    AppContext& Context() { return *m_context; }
    // The service history: opened once the program has its settings.
    void OpenHistory(const HistoryLocation& location);
    HistoryRecorder& History() { return *m_history; }

    void ShowDisconnected();
    void ShowIdentity();
    // How many changes have not reached the ECU yet, under the status.
    void ShowPending(int count);
    // The ECU that kept changes were made for is back: send them or drop them.
    void AskAboutHeldChanges();
    void ShowHelp();
    // "v. 2.6" (short) or "build: 2.6.0.0\n", formats translated.
    static QString GetVersionText(bool buildForm);
    QString StatusText() const;
    // Shows a text in the information dialog (a plain message box if there is none).
    void ShowInfo(const QString& text, bool modal);
    // Folder where the diagram picture is looked for (the program's folder by default).
    void SetProgramFolder(const QString& folder) { m_context->ProgramFolder = folder; }
    QString ProgramFolderPath() const { return m_context->ProgramFolder; }

    // Handlers, public so that a scenario can drive them in its own order.
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void Button_ConfigClick();
    void Button_CalibrationClick();
    void Button_DisplayClick();
    void Button_DiagnostykaClick();
    void VrShadowButton1Click();
    void Button_ProgramClick();
    void Button_ConnectClick();
    void Button_ExitClick();

    bool FormKeyDown(QKeyEvent* event) override;
    void TranslateComponents() override;

    ShadowButton* Button_Config;
    ShadowButton* Button_Calibration;
    ShadowButton* Button_Display;
    ShadowButton* Button_Diagnostyka;
    ShadowButton* VrShadowButton1;
    ShadowButton* Button_History;
    ShadowButton* Button_Program;
    ShadowButton* Button_Connect;
    ShadowButton* Button_Exit;
    QLabel* Label1;
    QLabel* Label_Version;
    QLabel* Label6;
    QLabel* Label_Date;
    QLabel* Label2;
    QLabel* Label_ECU_Type;
    QLabel* Label5;
    QLabel* Label_Number;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label_Connecting;
    QLabel* Label_Pending;
    QLabel* Label_prog;
    QLabel* Label_build;
    QLabel* Label_Menu;
    QLabel* Label_System;
    QLabel* Label_Help;
    LinkIndicator* Link_Indicator;

    // The link indicator follows the connection on its own timer; F9 shows its figures.
    static constexpr int LinkRefreshMs = 250;
    void RefreshLinkIndicator();

    QLabel* Label_History;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void setIdentityVisible(bool visible);

    std::unique_ptr<EcuConnection> m_connection;
    FormRegistry m_forms;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<HistoryRecorder> m_history;
    bool m_shownOnce = false;
    bool m_closing = false;
    QTimer* m_linkRefresh = nullptr;
};
