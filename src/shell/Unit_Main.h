#pragma once

#include "link/Communication.h"
#include "serial/ComPort.h"
#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "shell/FormRegistry.h"
#include "widgets/Form.h"

#include <QString>
#include <QStringList>
#include <memory>

class ComPort;
class QLabel;
class QTimer;
class ShadowButton;

// The main menu and the owner of the connection to the ECU: the port, the link object and
// the controller data block. Every other window reaches the ECU only through SendNode,
// RequestNode and Connect, and hears about new data through the reply signals.
class TForm_Main : public TForm
{
    Q_OBJECT
public:
    // Without a port the program's serial port is used; tests pass a simulated one.
    explicit TForm_Main(std::unique_ptr<ComPort> port = nullptr, QWidget* parent = nullptr);
    ~TForm_Main() override;

    // Operations for every screen.
    const uint8_t* SendNode(NodePath path);
    const uint8_t* RequestNode(NodePath path);
    void Connect();
    void OpenPort();
    void ResetLink();
    void ShowDisconnected();
    void ShowIdentity();
    QStringList GetPortList() const;
    bool PortCanBeOpened(const QString& name) const;
    void AskPassword();
    void RejectVersion();
    void DispatchReply(int replyId);
    void ShowHelp();
    // "v. 2.6" (short) or "build: 2.6.0.0\n", formats translated.
    static QString GetVersionText(bool buildForm);
    // Sets the status label (the password window shows its own states there).
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Handlers, public so that a scenario can drive them in its own order.
    void Timer_Send_FrameTimer();
    void SendNextFrame();
    void Timer_Get_ConfigurationTimer();
    void Timer_Connect_to_ECUTimer();
    void ComPortRxFlag();
    void ComPortReadFinished(const QByteArray& bytes);
    void ProcessReply();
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

    ComPort& Port() { return *m_port; }
    COMMUNICATION& Communication() { return *m_link; }
    CONTROLLER_DATA& ControllerData() { return *m_data; }
    CONTROLLER_BLOCK& Block() { return m_data->Block(); }
    // The windows created at start-up; the main window registers itself first.
    FormRegistry& Forms() { return m_forms; }
    // Folder where the diagram picture is looked for (the program's folder by default).
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString ProgramFolderPath() const { return m_programFolder; }
    // Shows a text in the information dialog (a plain message box if there is none).
    void ShowInfo(const QString& text, bool modal);

    // Connection state, read and changed by the options and password windows.
    QString PortName;
    bool Connected = false;
    int32_t NoReplyCounter = 0;
    int32_t FlagEventCounter = 0;
    int32_t ConnectionTickCounter = 0;
    int32_t DownloadStep = 0;
    NodePath DownloadNodePath{};
    NodePath PollNodePath{3, 0, 0};

    QTimer* Timer_Send_Frame;
    QTimer* Timer_Get_Configuration;
    QTimer* Timer_Connect_to_ECU;

    ShadowButton* Button_Config;
    ShadowButton* Button_Calibration;
    ShadowButton* Button_Display;
    ShadowButton* Button_Diagnostyka;
    ShadowButton* VrShadowButton1;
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
    QLabel* Label_prog;
    QLabel* Label_build;
    QLabel* Label_Menu;
    QLabel* Label_System;
    QLabel* Label_Help;

signals:
    // Reply ids 100, 200, 410, 500 (after the identity is shown) and 590.
    void configurationReceived();
    void calibrationReceived();
    void errorListReceived();
    void identityReceived();
    void passwordChallengeReceived();
    // Any read reply, after the block has been updated.
    void replyReceived(int replyId);
    // The ECU asked for its controller password (reply 102).
    void passwordRequired();
    // F1 with the diagram present; when nothing listens a simple viewer shows it.
    void diagramRequested(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void setIdentityVisible(bool visible);
    void handleReply(const QByteArray& bytes);
    void showForm(const char* className);
    void showPortMessage();
    void reportRefusedFrame();

    std::unique_ptr<ComPort> m_port;
    std::unique_ptr<COMMUNICATION> m_link;
    std::unique_ptr<CONTROLLER_DATA> m_data;
    FormRegistry m_forms;
    QString m_programFolder;
    bool m_readInProgress = false;
    bool m_tickPending = false;
    bool m_refusalReported = false;
    bool m_shownOnce = false;
    bool m_closing = false;
    TForm* m_diagramViewer = nullptr;
};
