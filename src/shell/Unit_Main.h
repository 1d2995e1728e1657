#pragma once

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "connection/FormRegistry.h"
#include "widgets/Form.h"

#include <QString>

class LinkIndicator;
class QLabel;
class QTimer;
class ShadowButton;

// The main menu: the identity panel, the status line, the menu keys, the quit question
// and help. A window like the others: it is handed the connection, the other windows and
// the recorders through the context (shell/Startup makes and joins them).
class TForm_Main : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Main(AppContext& context, QWidget* parent = nullptr);
    ~TForm_Main() override;

    EcuConnection& Connection() { return m_context.Ecu; }
    FormRegistry& Forms() { return m_context.Forms; }
    AppContext& Context() { return m_context; }

    void ShowDisconnected();
    void ShowIdentity();
    // How many changes have not reached the ECU yet, under the status.
    void ShowPending(int count);
    void ShowHelp();
    // "v. 2.6" (short) or "build: 2.6.0.0\n", formats translated.
    static QString GetVersionText(bool buildForm);
    QString StatusText() const;
    // Folder where the diagram picture is looked for (the program's folder by default).
    void SetProgramFolder(const QString& folder) { m_context.ProgramFolder = folder; }

    // Handlers, public so that a scenario can drive them in its own order.
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void Button_ConfigClick();
    void Button_CalibrationClick();
    void Button_DisplayClick();
    // Shows the data transfer window (F5).
    void Button_DiagnostykaClick();
    // Shows the diagnostics window (F6).
    void VrShadowButton1Click();
    void Button_ProgramClick();
    void Button_ConnectClick();
    void Button_ExitClick();

    void TranslateComponents() override;

    ShadowButton* Button_Config;
    ShadowButton* Button_Calibration;
    ShadowButton* Button_Display;
    ShadowButton* Button_Diagnostyka; // F5: data transfer
    ShadowButton* VrShadowButton1;    // F6: diagnostics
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
    // The window's keys beside Esc and F10: help, connecting, the link figures, the menu.
    void bindKeys();
    void setIdentityVisible(bool visible);

    AppContext& m_context;
    bool m_shownOnce = false;
    bool m_closing = false;
    QTimer* m_linkRefresh = nullptr;
};
