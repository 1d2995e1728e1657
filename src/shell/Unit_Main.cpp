#include "shell/Unit_Main.h"

#include "dialogs/DialogPicture.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "serial/ComPort.h"
#include "shell/DiagramViewer.h"
#include "serial/SerialComPort.h"
#include "i18n/SetupIni.h"
#include "i18n/Translator.h"
#include "widgets/Look.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

constexpr int FrameIntervalMs = 150;
constexpr int DownloadIntervalMs = 400;
constexpr int DefaultReconnectMs = 7000;
constexpr int MaxUnansweredTransmissions = 10;
constexpr int DownloadStartTick = 5;
constexpr int DownloadSteps = 5;
// A reply of 4 bytes or fewer cannot be a frame.
constexpr int ShortestReply = 4;
const char* const DiagramFile = "schOX700.jpg";

// Fills "%d" placeholders in order; a translated format cannot make this read past the
// numbers it is given.
QString formatNumbers(QString format, std::initializer_list<int> numbers)
{
    for (int n : numbers) {
        qsizetype at = format.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        format.replace(at, 2, QString::number(n));
    }
    return format;
}

} // namespace

TForm_Main::TForm_Main(std::unique_ptr<ComPort> port, QWidget* parent)
    : TForm(Kind::Screen, parent), m_port(std::move(port)), m_programFolder(ProgramFolder())
{
    setObjectName(QStringLiteral("Form_Main"));
    if (!m_port)
        m_port = std::make_unique<SerialComPort>();
    m_port->setParent(nullptr);
    connect(m_port.get(), &ComPort::RxFlag, this, &TForm_Main::ComPortRxFlag);
    connect(m_port.get(), &ComPort::ReadFinished, this, &TForm_Main::ComPortReadFinished);

    Timer_Send_Frame = new QTimer(this);
    Timer_Send_Frame->setInterval(FrameIntervalMs);
    Timer_Get_Configuration = new QTimer(this);
    Timer_Get_Configuration->setInterval(DownloadIntervalMs);
    Timer_Connect_to_ECU = new QTimer(this);
    Timer_Connect_to_ECU->setInterval(DefaultReconnectMs);
    connect(Timer_Send_Frame, &QTimer::timeout, this, &TForm_Main::Timer_Send_FrameTimer);
    connect(Timer_Get_Configuration, &QTimer::timeout, this,
            &TForm_Main::Timer_Get_ConfigurationTimer);
    connect(Timer_Connect_to_ECU, &QTimer::timeout, this, &TForm_Main::Timer_Connect_to_ECUTimer);

    buildWindow();
    Label_prog->setText(QStringLiteral("ORVIX 700S ") + GetVersionText(false));
    Label_build->setText(GetVersionText(true).trimmed());
    TranslateComponents();

    m_link = std::make_unique<COMMUNICATION>();
    m_data = std::make_unique<CONTROLLER_DATA>([](std::string_view prefix, std::string_view text) {
        ShowPlainMessage(QString::fromUtf8(prefix.data(), qsizetype(prefix.size())) +
                         Translate(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    });
    m_forms.Register(QStringLiteral("TForm_Main"), this);
    ShowDisconnected();
    Label_Connecting->setText(Translate(QStringLiteral("Connecting to ECU")));
    Timer_Connect_to_ECU->start();
}

TForm_Main::~TForm_Main()
{
    delete m_diagramViewer;
    m_port->disconnect(this);
    m_port->Close();
}

void TForm_Main::buildWindow()
{
    Button_Config = new ShadowButton(QString(), this);
    Button_Calibration = new ShadowButton(QString(), this);
    Button_Display = new ShadowButton(QString(), this);
    Button_Diagnostyka = new ShadowButton(QString(), this);
    VrShadowButton1 = new ShadowButton(QString(), this);
    Button_Program = new ShadowButton(QString(), this);
    Button_Connect = new ShadowButton(QString(), this);
    Button_Exit = new ShadowButton(QString(), this);
    connect(Button_Config, &ShadowButton::clicked, this, &TForm_Main::Button_ConfigClick);
    connect(Button_Calibration, &ShadowButton::clicked, this, &TForm_Main::Button_CalibrationClick);
    connect(Button_Display, &ShadowButton::clicked, this, &TForm_Main::Button_DisplayClick);
    connect(Button_Diagnostyka, &ShadowButton::clicked, this, &TForm_Main::Button_DiagnostykaClick);
    connect(VrShadowButton1, &ShadowButton::clicked, this, &TForm_Main::VrShadowButton1Click);
    connect(Button_Program, &ShadowButton::clicked, this, &TForm_Main::Button_ProgramClick);
    connect(Button_Connect, &ShadowButton::clicked, this, &TForm_Main::Button_ConnectClick);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Main::Button_ExitClick);

    auto label = [this](int pixels, void (*style)(QLabel*, int)) {
        auto* l = new QLabel(this);
        style(l, pixels);
        return l;
    };
    Label_System = label(30, Look::StyleTitle);
    Label_System->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label_Menu = label(22, Look::StyleTitle);
    Label_prog = label(15, Look::StyleText);
    Label_build = label(12, Look::StyleText);
    Label_Help = label(15, Look::StyleText);
    Label1 = label(16, Look::StyleText);
    Label6 = label(16, Look::StyleText);
    Label2 = label(16, Look::StyleText);
    Label5 = label(16, Look::StyleText);
    Label7 = label(16, Look::StyleText);
    Label_Version = label(16, Look::StyleValue);
    Label_Date = label(16, Look::StyleValue);
    Label_ECU_Type = label(16, Look::StyleValue);
    Label_Number = label(16, Look::StyleValue);
    Label8 = label(16, Look::StyleValue);
    Label_Connecting = label(17, Look::StyleValue);
    Label_Connecting->setWordWrap(true);

    auto* header = new QHBoxLayout;
    header->addWidget(MakeDialogPicture(QStringLiteral("logo"), 70, this));
    header->addSpacing(Look::ScaledPixels(this, 20));
    header->addWidget(Label_System, 1);

    auto* menu = new QVBoxLayout;
    menu->setSpacing(Look::ScaledPixels(this, 12));
    menu->addWidget(Label_Menu);
    menu->addSpacing(Look::ScaledPixels(this, 6));
    for (ShadowButton* b : {Button_Config, Button_Calibration, Button_Display, Button_Diagnostyka,
                            VrShadowButton1, Button_Program, Button_Connect, Button_Exit}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 46));
        menu->addWidget(b);
    }
    menu->addStretch(1);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("IdentityPanel"));
    panel->setStyleSheet(QStringLiteral("#IdentityPanel { border: 1px solid #8090b0;"
                                        " background: rgba(0, 0, 0, 60); }"));
    auto* panelLayout = new QVBoxLayout(panel);
    int inner = Look::ScaledPixels(this, 18);
    panelLayout->setContentsMargins(inner, inner, inner, inner);
    auto* identity = new QGridLayout;
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setHorizontalSpacing(Look::ScaledPixels(this, 16));
    identity->setVerticalSpacing(Look::ScaledPixels(this, 10));
    int row = 0;
    for (auto [caption, value] : {std::pair{Label1, Label_Version},
                                  {Label6, Label_Date},
                                  {Label2, Label_ECU_Type},
                                  {Label5, Label_Number},
                                  {Label7, Label8}}) {
        identity->addWidget(caption, row, 0, Qt::AlignRight);
        identity->addWidget(value, row, 1, Qt::AlignLeft);
        ++row;
    }
    identity->setColumnStretch(1, 1);
    panelLayout->addLayout(identity);
    panelLayout->addWidget(Label_Connecting);
    auto* side = new QVBoxLayout;
    side->addSpacing(Look::ScaledPixels(this, 36));
    side->addWidget(panel);
    side->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addLayout(menu, 4);
    body->addSpacing(Look::ScaledPixels(this, 60));
    body->addLayout(side, 5);

    auto* footer = new QHBoxLayout;
    footer->addWidget(Label_Help);
    footer->addStretch(1);
    auto* version = new QVBoxLayout;
    version->addWidget(Label_prog, 0, Qt::AlignRight);
    version->addWidget(Label_build, 0, Qt::AlignRight);
    footer->addLayout(version);

    auto* layout = new QVBoxLayout(this);
    int margin = Look::ScaledPixels(this, 36);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addLayout(header);
    layout->addSpacing(Look::ScaledPixels(this, 24));
    layout->addLayout(body, 1);
    layout->addLayout(footer);
}

void TForm_Main::TranslateComponents()
{
    setWindowTitle(QStringLiteral("ORVIX 700S"));
    Button_Config->setText(Translate(QStringLiteral("   F2  Configuration")));
    Button_Calibration->setText(Translate(QStringLiteral("   F3  Calibration")));
    Button_Display->setText(Translate(QStringLiteral("   F4  Visualization")));
    Button_Diagnostyka->setText(Translate(QStringLiteral("   F5  Data transfer")));
    VrShadowButton1->setText(Translate(QStringLiteral("   F6  Diagnostics")));
    Button_Program->setText(Translate(QStringLiteral("   F8  Options")));
    Button_Connect->setText(Translate(QStringLiteral("   F12  Connect")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Label_Menu->setText(Translate(QStringLiteral("MAIN MENU")));
    Label_System->setText(Translate(QStringLiteral("Gas injection  \ncalibration system")));
    Label_Help->setText(Translate(QStringLiteral("F1 - Help")));
    Label1->setText(Translate(QStringLiteral("ECU version:")));
    Label6->setText(Translate(QStringLiteral("Date:")));
    Label2->setText(Translate(QStringLiteral("ECU type:")));
    Label5->setText(Translate(QStringLiteral("Serial number:")));
    Label7->setText(Translate(QStringLiteral("Status:")));
    Label8->setText(Translate(QStringLiteral("Connected")));
}

QString TForm_Main::GetVersionText(bool buildForm)
{
#if defined(OX_VERSION_MAJOR) && defined(OX_VERSION_MINOR)
    if (buildForm)
        return formatNumbers(
            Translate(QStringLiteral("build: %d.%d.%d.%d\n")),
            {OX_VERSION_MAJOR, OX_VERSION_MINOR, OX_VERSION_PATCH, OX_VERSION_TWEAK});
    return formatNumbers(Translate(QStringLiteral("v. %d.%d")),
                         {OX_VERSION_MAJOR, OX_VERSION_MINOR});
#else
    Q_UNUSED(buildForm);
    return Translate(QStringLiteral("unknown"));
#endif
}

// ---- Requests -------------------------------------------------------------------------

const uint8_t* TForm_Main::SendNode(NodePath path)
{
    int32_t count = m_data->SerializeNode(path);
    const uint8_t* frame = m_link->SendNode(path, m_data->SerializeBuffer(), size_t(count));
    if (!frame)
        reportRefusedFrame();
    else
        m_refusalReported = false;
    return frame;
}

const uint8_t* TForm_Main::RequestNode(NodePath path)
{
    const uint8_t* frame = m_link->RequestNode(path);
    if (!frame)
        reportRefusedFrame();
    else
        m_refusalReported = false;
    return frame;
}

void TForm_Main::reportRefusedFrame()
{
    // One message per busy spell: a screen that keeps sending must not stack up dialogs.
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    ShowPlainMessage(Translate(
        QStringLiteral("The ECU link is busy: a change could not be queued and was not sent.")));
}

// ---- Frame tick and replies -------------------------------------------------------------

void TForm_Main::Timer_Send_FrameTimer()
{
    // Stop-and-wait: while a reply is still coming in, the tick waits for it.
    if (m_readInProgress) {
        m_tickPending = true;
        return;
    }
    SendNextFrame();
}

void TForm_Main::SendNextFrame()
{
    Timer_Send_Frame->stop();
    ++NoReplyCounter;
    if (NoReplyCounter > MaxUnansweredTransmissions) {
        ResetLink();
    } else {
        if (m_link->QueueEmpty())
            RequestNode(PollNodePath);
        const FRAME_RECORD& head = m_link->HeadFrame();
        if (!m_port->Write(head.Frame.data(), head.FrameLength)) {
            ResetLink();
            ShowDisconnected();
            Timer_Connect_to_ECU->stop();
            // A port that failed a write (an unplugged adapter) stays useless; closing it
            // lets the next Connect open the device afresh.
            m_port->Close();
            showPortMessage();
        } else {
            FlagEventCounter = 0;
            Timer_Send_Frame->start();
        }
    }
    if (Connected) {
        ++ConnectionTickCounter;
        if (ConnectionTickCounter == DownloadStartTick) {
            DownloadStep = 0;
            Timer_Get_Configuration->start();
        }
    } else {
        Label_Connecting->setText(Label_Connecting->text() + QStringLiteral(" ."));
        ShowDisconnected();
    }
}

void TForm_Main::ComPortRxFlag()
{
    if (FlagEventCounter++ == 0)
        ProcessReply();
}

void TForm_Main::ProcessReply()
{
    m_readInProgress = true;
    m_port->StartRead(FRAME_RECORD::FrameAreaSize);
}

void TForm_Main::ComPortReadFinished(const QByteArray& bytes)
{
    m_readInProgress = false;
    handleReply(bytes);
    if (m_tickPending) {
        m_tickPending = false;
        if (Timer_Send_Frame->isActive())
            SendNextFrame();
    }
}

void TForm_Main::handleReply(const QByteArray& bytes)
{
    if (bytes.size() <= ShortestReply)
        return;
    ReceiveResult result = m_link->ReceiveFrame(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                size_t(bytes.size()));
    switch (result) {
    case ReceiveResult::WriteAcknowledged:
        Connected = true;
        NoReplyCounter = 0;
        m_link->AdvanceQueue();
        break;
    case ReceiveResult::ReadData: {
        // Copied out: a message shown while parsing must not see the record change.
        const FRAME_RECORD& record = m_link->ReceiveRecord();
        NodePath path = record.Path;
        size_t length = std::min<size_t>(record.PayloadLength, FRAME_RECORD::FrameAreaSize);
        std::array<uint8_t, FRAME_RECORD::FrameAreaSize> payload{};
        std::copy_n(record.Payload(), length, payload.begin());
        m_data->ParseNode(path, payload.data(), length);
        Connected = true;
        NoReplyCounter = 0;
        m_link->AdvanceQueue();
        DispatchReply(ReplyId(path));
        break;
    }
    case ReceiveResult::PasswordRequired:
        AskPassword();
        Connected = false;
        NoReplyCounter = 0;
        m_link->AdvanceQueue();
        break;
    case ReceiveResult::WrongVersion:
        RejectVersion();
        Connected = false;
        NoReplyCounter = 0;
        break;
    case ReceiveResult::Invalid:
    case ReceiveResult::OtherCode:
        break;
    }
}

void TForm_Main::DispatchReply(int replyId)
{
    switch (replyId) {
    case 100:
        emit configurationReceived();
        break;
    case 200:
        emit calibrationReceived();
        break;
    case 410:
        emit errorListReceived();
        break;
    case 500:
        ShowIdentity();
        emit identityReceived();
        break;
    case 590:
        Connected = false;
        Timer_Send_Frame->stop();
        emit passwordChallengeReceived();
        break;
    default:
        break;
    }
    emit replyReceived(replyId);
}

void TForm_Main::AskPassword()
{
    Timer_Send_Frame->stop();
    SetStatusText(Translate(QStringLiteral("Enter password")));
    ConnectionTickCounter = 0;
    emit passwordRequired();
}

void TForm_Main::RejectVersion()
{
    Timer_Connect_to_ECU->stop();
    ResetLink();
    ShowDisconnected();
    ShowInfo(Translate(QStringLiteral("Wrong version. Please upgrade\nyour software from\n"
                                      "https://downloads.example.com/ox700s.")),
             true);
}

// ---- Configuration download and reconnect -----------------------------------------------

void TForm_Main::Timer_Get_ConfigurationTimer()
{
    ++DownloadStep;
    if (DownloadStep >= DownloadSteps) {
        Timer_Get_Configuration->stop();
        DownloadStep = 0;
        return;
    }
    static constexpr std::array<NodePath, 4> nodes{NodePath{1, 0, 0}, NodePath{2, 0, 0},
                                                   NodePath{4, 1, 0}, NodePath{5, 0, 0}};
    DownloadNodePath = nodes[size_t(DownloadStep - 1)];
    RequestNode(DownloadNodePath);
    SetStatusText(Translate(QStringLiteral("Getting data:")) + QLatin1Char(' ') +
                  QString::number(DownloadStep * 100 / DownloadSteps) + QLatin1Char('%'));
}

void TForm_Main::Timer_Connect_to_ECUTimer()
{
    if (!Connected && m_port->IsOpen())
        Connect();
}

void TForm_Main::Connect()
{
    if (!m_port->IsOpen()) {
        OpenPort();
        if (!m_port->IsOpen())
            return;
    }
    if (Connected) {
        ShowInfo(Translate(QStringLiteral("Connection already set.")), true);
        return;
    }
    SetStatusText(Translate(QStringLiteral("Connecting to ECU")));
    ConnectionTickCounter = 0;
    Timer_Send_Frame->start();
}

void TForm_Main::OpenPort()
{
    m_port->Close();
    if (!m_port->Open(PortName))
        showPortMessage();
}

void TForm_Main::showPortMessage()
{
    QString text = Translate(QStringLiteral("Selected port")) + QLatin1Char(' ') + PortName +
                   QLatin1Char(' ') + Translate(QStringLiteral("is used\nor does not exist."));
    if (!m_port->AccessHint().isEmpty())
        text += QStringLiteral("\n\n") + m_port->AccessHint();
    ShowInfo(text, true);
}

void TForm_Main::ResetLink()
{
    Timer_Send_Frame->stop();
    Timer_Get_Configuration->stop();
    m_port->CancelRead();
    m_readInProgress = false;
    m_tickPending = false;
    FlagEventCounter = 1;
    DownloadStep = 0;
    NoReplyCounter = 0;
    Connected = false;
    m_link->ClearQueue();
}

// ---- Identity panel ----------------------------------------------------------------------

void TForm_Main::SetStatusText(const QString& text)
{
    Label_Connecting->setText(text);
}

QString TForm_Main::StatusText() const
{
    return Label_Connecting->text();
}

void TForm_Main::setIdentityVisible(bool visible)
{
    for (QLabel* l : {Label1, Label_Version, Label5, Label_Number, Label7, Label8, Label2,
                      Label_ECU_Type, Label6, Label_Date})
        l->setVisible(visible);
}

void TForm_Main::ShowDisconnected()
{
    setIdentityVisible(false);
    Label_Connecting->show();
    if (!Timer_Send_Frame->isActive())
        SetStatusText(Translate(QStringLiteral("Error connecting to ECU")));
}

void TForm_Main::ShowIdentity()
{
    const CONTROLLER_BLOCK& b = m_data->Block();
    QString type = b.ECU_Channel_Count == 4 ? QStringLiteral("OX704S") : QStringLiteral("OX708S");
    QString version = QString::number(b.ECU_Firmware_Version);
    version.insert(std::max<qsizetype>(0, version.size() - 2), QLatin1Char('.'));
    version.insert(std::max<qsizetype>(0, version.size() - 5), QLatin1Char('.'));
    Label_Version->setText(QString::number(b.ECU_Version_Prefix) + QLatin1Char('/') + version +
                           QLatin1Char('/') + QString::number(b.ECU_Version_Suffix));
    qsizetype dateLength = std::find(b.ECU_Date, b.ECU_Date + sizeof b.ECU_Date, '\0') - b.ECU_Date;
    QString date = QString::fromLatin1(b.ECU_Date, dateLength);
    date.chop(3);
    Label_Date->setText(date);
    Label_Number->setText(QString::number(b.ECU_Serial_Number));
    Label_ECU_Type->setText(type);
    Label_Connecting->hide();
    setIdentityVisible(true);
}

// ---- Ports -------------------------------------------------------------------------------

QStringList TForm_Main::GetPortList() const
{
    return m_port->AvailablePorts();
}

bool TForm_Main::PortCanBeOpened(const QString& name) const
{
    return m_port->CanOpen(name);
}

// ---- Window start and end ----------------------------------------------------------------

void TForm_Main::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // After the window is up, so a port message appears above it.
        QTimer::singleShot(0, this, &TForm_Main::FormShow);
    }
}

void TForm_Main::FormShow()
{
    QStringList ports = GetPortList();
    if (!PortCanBeOpened(PortName)) {
        for (const QString& name : ports) {
            if (!PortCanBeOpened(name))
                break;
            PortName = name;
        }
    }
    if (!PortName.isEmpty())
        OpenPort();
    if (m_port->IsOpen())
        Timer_Send_Frame->start();
    else
        SetStatusText(Translate(QStringLiteral("Error connecting to ECU")));
}

bool TForm_Main::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return TForm::event(event);
}

void TForm_Main::FormActivate()
{
    if (Connected)
        ShowIdentity();
}

bool TForm_Main::FormCloseQuery()
{
    Timer_Send_Frame->stop();
    bool quit = true;
    if (auto* question = m_forms.Get<TForm_Question>(QStringLiteral("TForm_Question")))
        quit = question->AskQuestion(
            Translate(QStringLiteral("Do you really want to\nquit program?")));
    if (!quit)
        Timer_Send_Frame->start();
    return quit;
}

void TForm_Main::FormClose()
{
    // The link object and the block stay until the window is destroyed: windows still
    // being torn down may read them.
    Timer_Send_Frame->stop();
    Timer_Get_Configuration->stop();
    Timer_Connect_to_ECU->stop();
    NoReplyCounter = 0;
    FlagEventCounter = 0;
    ConnectionTickCounter = 0;
    DownloadStep = 0;
    Connected = false;
    m_port->Close();
}

void TForm_Main::closeEvent(QCloseEvent* event)
{
    if (m_closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    TForm::closeEvent(event);
    m_closing = false;
}

// ---- Menu and keys -----------------------------------------------------------------------

void TForm_Main::showForm(const char* className)
{
    if (TForm* form = m_forms.Find(QLatin1String(className)))
        form->ShowForm();
}

void TForm_Main::ShowInfo(const QString& text, bool modal)
{
    if (auto* info = m_forms.Get<TForm_Info>(QStringLiteral("TForm_Info")))
        info->ShowMessage(text, modal);
    else
        ShowPlainMessage(text, this);
}

void TForm_Main::ShowHelp()
{
    QString path = m_programFolder + QLatin1Char('/') + QLatin1String(DiagramFile);
    if (!QFileInfo::exists(path)) {
        ShowInfo(Translate(QStringLiteral("Diagram file: 'schOX700s.jpg' \nnot found.")), false);
        return;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&TForm_Main::diagramRequested))) {
        emit diagramRequested(path);
        return;
    }
    if (!m_diagramViewer)
        m_diagramViewer = new DiagramViewer();
    if (static_cast<DiagramViewer*>(m_diagramViewer)->LoadPicture(path))
        m_diagramViewer->ShowForm();
}

void TForm_Main::Button_ConfigClick()
{
    showForm("TForm_Konfiguracja");
}

void TForm_Main::Button_CalibrationClick()
{
    showForm("TForm_Kalibracja");
}

void TForm_Main::Button_DisplayClick()
{
    showForm("TForm_Display");
}

void TForm_Main::Button_DiagnostykaClick()
{
    showForm("TForm_Komunikacja");
}

void TForm_Main::VrShadowButton1Click()
{
    showForm("TForm_Diagnostyka");
}

void TForm_Main::Button_ProgramClick()
{
    showForm("TForm_Options");
}

void TForm_Main::Button_ConnectClick()
{
    Connect();
}

void TForm_Main::Button_ExitClick()
{
    close();
}

bool TForm_Main::FormKeyDown(QKeyEvent* event)
{
    if (!NoModifiers(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F1:
        ShowHelp();
        return true;
    case Qt::Key_F2:
        Button_ConfigClick();
        return true;
    case Qt::Key_F3:
        Button_CalibrationClick();
        return true;
    case Qt::Key_F4:
        Button_DisplayClick();
        return true;
    case Qt::Key_F5:
        Button_DiagnostykaClick();
        return true;
    case Qt::Key_F6:
        VrShadowButton1Click();
        return true;
    case Qt::Key_F8:
        Button_ProgramClick();
        return true;
    case Qt::Key_F10:
    case Qt::Key_Escape:
        Button_ExitClick();
        return true;
    case Qt::Key_F12:
    case Qt::Key_Space:
        Connect();
        return true;
    default:
        return false;
    }
}
