/*
 * The main menu window. It builds its widgets once, follows the connection through its signals
 * (status text, identity, pending count, disconnection) and polls the link figures on a 250 ms
 * timer. Menu buttons and keys open other windows through the form registry in the context, so
 * this window never owns them. The first show defers the connection start, and closing goes
 * through a quit question that pauses polling until it is answered.
 */
#include "shell/Unit_Main.h"

#include "dialogs/DialogPicture.h"
#include "dialogs/Unit_Help.h"
#include "history/HistoryRecorder.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "shell/PendingText.h"
#include "widgets/LinkIndicator.h"
#include "widgets/Look.h"
#include "widgets/MessageDialogs.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// Fills "%d" placeholders in order; a translated format cannot make this read past the
// numbers it is given.
QString formatNumbers(QString format, std::initializer_list<int> numbers)
{
    // Each number replaces the first remaining "%d". With "v. %d.%d" and {2, 6} the result is "v.
    // 2.6". Numbers beyond the placeholders are dropped, and placeholders beyond the numbers stay
    // as "%d".
    for (int n : numbers) {
        qsizetype at = format.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        format.replace(at, 2, QString::number(n));
    }
    return format;
}

} // namespace

// The signal connections come before buildWindow, but their slots only run after this returns, so
// the labels they touch already exist by then.
TForm_Main::TForm_Main(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Main"));
    EcuConnection* ecu = &m_context.Ecu;
    connect(ecu, &EcuConnection::statusChanged, this,
            [this](const QString& text) { Label_Connecting->setText(text); });
    connect(ecu, &EcuConnection::disconnected, this, &TForm_Main::ShowDisconnected);
    connect(ecu, &EcuConnection::identityReceived, this, &TForm_Main::ShowIdentity);
    connect(ecu, &EcuConnection::pendingChanged, this, &TForm_Main::ShowPending);

    buildWindow();
    // Without a history recorder the history label stays empty; TranslateComponents also fills it
    // only when one exists.
    if (HistoryRecorder* history = m_context.History)
        connect(history, &HistoryRecorder::lastSeenChanged, Label_History, &QLabel::setText);
    Label_prog->setText(QStringLiteral("ORVIX 700S ") + GetVersionText(false));
    // The build format ends in a newline, which trimmed() removes for the label.
    Label_build->setText(GetVersionText(true).trimmed());
    TranslateComponents();
    bindKeys();

    // The indicator is refreshed by polling, not by signals, every LinkRefreshMs, for as long as
    // the window lives.
    m_linkRefresh = new QTimer(this);
    m_linkRefresh->setInterval(LinkRefreshMs);
    connect(m_linkRefresh, &QTimer::timeout, this, &TForm_Main::RefreshLinkIndicator);
    m_linkRefresh->start();

    // The window starts with the identity panel hidden and only the status line visible, until
    // identityReceived arrives.
    ShowDisconnected();
}

TForm_Main::~TForm_Main() = default;

// Every widget is parented to the window, so Qt deletes them with it and the raw pointer members
// need no cleanup.
void TForm_Main::buildWindow()
{
    Button_Config = new ShadowButton(QString(), this);
    Button_Calibration = new ShadowButton(QString(), this);
    Button_Display = new ShadowButton(QString(), this);
    Button_Diagnostyka = new ShadowButton(QString(), this);
    VrShadowButton1 = new ShadowButton(QString(), this);
    Button_History = new ShadowButton(QString(), this);
    Button_Program = new ShadowButton(QString(), this);
    Button_Connect = new ShadowButton(QString(), this);
    Button_Exit = new ShadowButton(QString(), this);
    connect(Button_Config, &ShadowButton::clicked, this, &TForm_Main::Button_ConfigClick);
    connect(Button_Calibration, &ShadowButton::clicked, this, &TForm_Main::Button_CalibrationClick);
    connect(Button_Display, &ShadowButton::clicked, this, &TForm_Main::Button_DisplayClick);
    connect(Button_Diagnostyka, &ShadowButton::clicked, this, &TForm_Main::Button_DiagnostykaClick);
    connect(VrShadowButton1, &ShadowButton::clicked, this, &TForm_Main::VrShadowButton1Click);
    connect(Button_History, &ShadowButton::clicked, this,
            [this] { m_context.Forms.Show(FormId::History); });
    connect(Button_Program, &ShadowButton::clicked, this, &TForm_Main::Button_ProgramClick);
    connect(Button_Connect, &ShadowButton::clicked, this, &TForm_Main::Button_ConnectClick);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Main::Button_ExitClick);

    // Builds a label styled at the given pixel size by one of the Look functions.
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
    Label_History = label(15, Look::StyleText);
    Label_History->setWordWrap(true);
    Label_Pending = label(16, Look::StyleValue);
    Label_Pending->setWordWrap(true);
    // Hidden until ShowPending receives a positive count.
    Label_Pending->hide();

    auto* header = new QHBoxLayout;
    header->addWidget(MakeDialogPicture(QStringLiteral("logo"), 70, this));
    header->addSpacing(Look::ScaledPixels(this, 20));
    header->addWidget(Label_System, 1);

    auto* menu = new QVBoxLayout;
    menu->setSpacing(Look::ScaledPixels(this, 12));
    menu->addWidget(Label_Menu);
    menu->addSpacing(Look::ScaledPixels(this, 6));
    // Every menu button gets the same scaled minimum height, in the same order as the F-keys.
    for (ShadowButton* b :
         {Button_Config, Button_Calibration, Button_Display, Button_Diagnostyka, VrShadowButton1,
          Button_History, Button_Program, Button_Connect, Button_Exit}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 46));
        menu->addWidget(b);
    }
    menu->addStretch(1);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("IdentityPanel"));
    panel->setStyleSheet(Look::PanelStyleSheet(panel->objectName()));
    auto* panelLayout = new QVBoxLayout(panel);
    int inner = Look::ScaledPixels(this, 18);
    panelLayout->setContentsMargins(inner, inner, inner, inner);
    auto* identity = new QGridLayout;
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setHorizontalSpacing(Look::ScaledPixels(this, 16));
    identity->setVerticalSpacing(Look::ScaledPixels(this, 10));
    int row = 0;
    // Each pair is a caption in column 0 and its value in column 1; only the value column
    // stretches.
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
    panelLayout->addWidget(Label_History);
    panelLayout->addWidget(Label_Pending);
    auto* side = new QVBoxLayout;
    side->addSpacing(Look::ScaledPixels(this, 36));
    side->addWidget(panel);
    Link_Indicator = new LinkIndicator(this);
    side->addSpacing(Look::ScaledPixels(this, 14));
    side->addWidget(Link_Indicator);
    side->addStretch(1);

    auto* body = new QHBoxLayout;
    // The menu and the side panel share the width in a 4 to 5 ratio.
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
    // Top and bottom margins are half the side margins, e.g. 36 scaled pixels at the sides and 18
    // above and below.
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addLayout(header);
    layout->addSpacing(Look::ScaledPixels(this, 24));
    layout->addLayout(body, 1);
    layout->addLayout(footer);
}

// Rerun on language change; it also resets Label8, which is never changed elsewhere in this
// window.
void TForm_Main::TranslateComponents()
{
    setWindowTitle(QStringLiteral("ORVIX 700S"));
    Button_Config->setText(Translate(QStringLiteral("   F2  Configuration")));
    Button_Calibration->setText(Translate(QStringLiteral("   F3  Calibration")));
    Button_Display->setText(Translate(QStringLiteral("   F4  Visualization")));
    Button_Diagnostyka->setText(Translate(QStringLiteral("   F5  Data transfer")));
    VrShadowButton1->setText(Translate(QStringLiteral("   F6  Diagnostics")));
    Button_History->setText(Translate(QStringLiteral("   F7  Service history")));
    Button_Program->setText(Translate(QStringLiteral("   F8  Options")));
    Button_Connect->setText(Translate(QStringLiteral("   F12  Connect")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Label_Menu->setText(Translate(QStringLiteral("MAIN MENU")));
    if (m_context.History)
        Label_History->setText(m_context.History->LastSeenText());
    Label_System->setText(Translate(QStringLiteral("Gas injection  \ncalibration system")));
    Label_Help->setText(Translate(QStringLiteral("F1 - Help")));
    Label1->setText(Translate(QStringLiteral("ECU version:")));
    Label6->setText(Translate(QStringLiteral("Date:")));
    Label2->setText(Translate(QStringLiteral("ECU type:")));
    Label5->setText(Translate(QStringLiteral("Serial number:")));
    Label7->setText(Translate(QStringLiteral("Status:")));
    Label8->setText(Translate(QStringLiteral("Connected")));
    // The indicator redraws its own texts in the new language.
    Link_Indicator->SetKeyHint(Translate(QStringLiteral("F9 - link figures")));
    Link_Indicator->Retranslate();
}

// The adapter flag comes from the connection's PortMissing.
void TForm_Main::RefreshLinkIndicator()
{
    Link_Indicator->SetFigures(m_context.Ecu.LinkFigures());
    Link_Indicator->SetAdapterMissing(m_context.Ecu.PortMissing());
}

// Without both version macros, both forms give the translated "unknown".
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

// ---- Identity panel ----------------------------------------------------------------------

QString TForm_Main::StatusText() const
{
    return Label_Connecting->text();
}

// Includes Label_History, so the history line shows only alongside the identity, never while
// disconnected.
void TForm_Main::setIdentityVisible(bool visible)
{
    for (QLabel* l : {Label1, Label_Version, Label5, Label_Number, Label7, Label8, Label2,
                      Label_ECU_Type, Label6, Label_Date, Label_History})
        l->setVisible(visible);
}

void TForm_Main::ShowDisconnected()
{
    setIdentityVisible(false);
    Label_Connecting->show();
}

// Reads the connection's block on every call; FormActivate calls it again whenever the window is
// activated while connected.
void TForm_Main::ShowIdentity()
{
    const CONTROLLER_BLOCK& b = m_context.Ecu.Block();
    // A channel count of exactly 4 picks the first type name; every other value, including 0,
    // picks the second.
    QString type = b.ECU_Channel_Count == 4 ? QStringLiteral("OX704S") : QStringLiteral("OX708S");
    QString version = QString::number(b.ECU_Firmware_Version);
    // Dots go in two and five characters from the end. Firmware 20603 becomes "206.03" and then
    // "2.06.03". For numbers under 100 both positions clamp to 0, so 7 gives "..7".
    version.insert(std::max<qsizetype>(0, version.size() - 2), QLatin1Char('.'));
    version.insert(std::max<qsizetype>(0, version.size() - 5), QLatin1Char('.'));
    Label_Version->setText(QString::number(b.ECU_Version_Prefix) + QLatin1Char('/') + version +
                           QLatin1Char('/') + QString::number(b.ECU_Version_Suffix));
    // The length stops at the first NUL or at the array's size, whichever comes first, so an
    // unterminated date stays inside the field.
    qsizetype dateLength = std::find(b.ECU_Date, b.ECU_Date + sizeof b.ECU_Date, '\0') - b.ECU_Date;
    QString date = QString::fromLatin1(b.ECU_Date, dateLength);
    // The last three characters are always dropped; a date shorter than three becomes empty.
    date.chop(3);
    Label_Date->setText(date);
    Label_Number->setText(QString::number(b.ECU_Serial_Number));
    Label_ECU_Type->setText(type);
    // The status line and the identity rows take turns: one is hidden whenever the other is shown.
    Label_Connecting->hide();
    setIdentityVisible(true);
}

// ---- Window start and end ----------------------------------------------------------------

void TForm_Main::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Only the first show starts the connection; later shows after hiding do nothing more.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // After the window is up, so a port message appears above it.
        QTimer::singleShot(0, this, &TForm_Main::FormShow);
    }
}

void TForm_Main::FormShow()
{
    // Runs once, from the deferred call queued by showEvent.
    m_context.Ecu.Start();
}

bool TForm_Main::event(QEvent* event)
{
    // Activation refreshes the identity, then the base class still handles the event.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return TForm::event(event);
}

void TForm_Main::FormActivate()
{
    if (m_context.Ecu.Connected())
        ShowIdentity();
}

void TForm_Main::ShowPending(int count)
{
    // The text is set even for zero, but the label is then hidden.
    Label_Pending->setText(PendingChangesText(count));
    Label_Pending->setVisible(count > 0);
}

bool TForm_Main::FormCloseQuery()
{
    // Polling stays paused while the question is open and resumes only if the user declines.
    m_context.Ecu.PausePolling();
    bool quit = true;
    QString text = Translate(QStringLiteral("Do you really want to\nquit program?"));
    // Changes still on their way are lost with the program: say so, and NO waits for them.
    if (const int pending = m_context.Ecu.PendingWrites(); pending > 0)
        text = PendingChangesText(pending) + QStringLiteral("\n") +
               Translate(QStringLiteral("Quit anyway? NO waits for them.")) +
               QStringLiteral("\n\n") + text;
    // So is the history kept in memory while the disk is full or its file held.
    if (m_context.History && m_context.History->WritesWaiting())
        text = m_context.History->WritesWaitingText() + QStringLiteral("\n\n") + text;
    // Without a registered question dialog nothing is asked and the answer counts as yes.
    if (m_context.Forms.Get<QuestionDialog>())
        quit = m_context.AskQuestion(text);
    if (!quit)
        m_context.Ecu.ResumePolling();
    return quit;
}

void TForm_Main::FormClose()
{
    // The link object and the block stay until the window is destroyed: windows still
    // being torn down may read them.
    if (m_context.History)
        m_context.History->EndVisit();
    m_context.Ecu.Close();
}

void TForm_Main::closeEvent(QCloseEvent* event)
{
    // A close request arriving while FormClose or the base handler is still running is refused, so
    // shutdown runs once.
    if (m_closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    TForm::closeEvent(event);
    // Reset so a later close, for instance one that the base handler did not complete, is
    // evaluated again.
    m_closing = false;
}

// ---- Menu and keys -----------------------------------------------------------------------

void TForm_Main::ShowHelp()
{
    // The diagram is looked up in the data folder derived from the context's program folder, which
    // SetProgramFolder can change.
    QString path = DataFolderOf(m_context.ProgramFolder) + QLatin1Char('/') +
                   QLatin1String(TForm_Help::DiagramFile);
    auto* help = m_context.Forms.Get<TForm_Help>();
    // A missing file, a missing help window or a picture that fails to load all give the same
    // non-modal message, and the help window is not shown.
    if (!QFileInfo::exists(path) || !help || !help->LoadPicture(path)) {
        m_context.ShowInfo(Translate(QStringLiteral("Diagram file: 'schOX700s.jpg' \nnot found.")),
                           false);
        return;
    }
    m_context.Forms.Show(FormId::Help);
}

void TForm_Main::Button_ConfigClick()
{
    m_context.Forms.Show(FormId::Configuration);
}

void TForm_Main::Button_CalibrationClick()
{
    m_context.Forms.Show(FormId::Calibration);
}

void TForm_Main::Button_DisplayClick()
{
    m_context.Forms.Show(FormId::Display);
}

void TForm_Main::Button_DiagnostykaClick()
{
    m_context.Forms.Show(FormId::Transfer);
}

void TForm_Main::VrShadowButton1Click()
{
    m_context.Forms.Show(FormId::Diagnostics);
}

void TForm_Main::Button_ProgramClick()
{
    m_context.Forms.Show(FormId::Options);
}

void TForm_Main::Button_ConnectClick()
{
    // Same action as F12 and Space in bindKeys.
    m_context.Ecu.Connect();
}

void TForm_Main::Button_ExitClick()
{
    // Goes through closeEvent, so the button, Esc and F10 all meet the quit question.
    close();
}

void TForm_Main::bindKeys()
{
    // Esc and F10 take the same path as the Exit button.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { Button_ExitClick(); });
    QList<Key> keys{
        {Qt::Key_F1, [this] { ShowHelp(); }},
        {Qt::Key_F12, [this] { m_context.Ecu.Connect(); }},
        {Qt::Key_Space, [this] { m_context.Ecu.Connect(); }},
        {Qt::Key_F9, [this] { Link_Indicator->SetFiguresShown(!Link_Indicator->FiguresShown()); }},
    };
    // The window's own keys come first, followed by the shared menu key table from the registry.
    SetKeys(keys + MenuKeyTable(m_context.Forms, false));
}
