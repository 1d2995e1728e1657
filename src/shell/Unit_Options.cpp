/*
 * Builds and runs the options window: serial port and language choosers, the reconnection
 * interval, event-capture and history-server settings, the start of the firmware loader and a
 * serial link test. The constructor creates the widgets once, and FormShow, run on every show,
 * reloads their values from the connection and from Setup.ini. Edits go to the running connection
 * or recorder at once and are saved through writeSetting or EventRecorder::SaveSettings; both
 * saves first pass mayChangeSettingsFile. Several handlers compare with the file and write nothing
 * when the value is unchanged. Programming and the link test both take the port from the
 * connection with ReleasePort; when the test finishes, reconnection is restored and the connection
 * reconnects.
 */
#include "shell/Unit_Options.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "live/EventRecorder.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "serial/ComPort.h"
#include "serial/LinkTestRun.h"
#include "serial/SerialComPort.h"
#include "shell/WholeSeconds.h"
#include "widgets/Look.h"
#include "widgets/OneLineValidator.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Local copies of the connection's reconnect limits, used both to check the typed interval and to
// word the error message, so the message always names the range actually enforced.
constexpr int DefaultReconnectSeconds = EcuConnection::DefaultReconnectSeconds;
constexpr int MinReconnectSeconds = EcuConnection::MinReconnectSeconds;
constexpr int MaxReconnectSeconds = EcuConnection::MaxReconnectSeconds;

} // namespace

// Order matters: TranslateComponents, bindKeys and the fill methods all use widgets that
// buildWindow creates, so buildWindow must run first.
TForm_Options::TForm_Options(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context), m_programFolder(context.ProgramFolder)
{
    setObjectName(QStringLiteral("Form_Options"));
    buildWindow();
    TranslateComponents();
    bindKeys();
    fillLanguages();
    fillPorts();
    LoaderStarted = false;
}

TForm_Options::~TForm_Options() = default;

void TForm_Options::buildWindow()
{
    InitDialogResources();
    setStyleSheet(Look::FieldStyleSheet());
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 30);
    Label_Port = new QLabel(this);
    Look::StyleText(Label_Port, 16);
    ComboBox1 = new QComboBox(this);
    bWyszukajPorty = new ShadowButton(QString(), this);
    bWyszukajPorty->SetCaptionAlignment(Qt::AlignHCenter);
    Button_LinkTest = new ShadowButton(QString(), this);
    Button_LinkTest->SetCaptionAlignment(Qt::AlignHCenter);
    Label_Language = new QLabel(this);
    Look::StyleText(Label_Language, 16);
    cbJezyk = new QComboBox(this);
    CheckBox_Reconection_Enabled = new QCheckBox(this);
    // Checked here only as a starting state; FormShow replaces it with the connection's setting
    // before the window is seen.
    CheckBox_Reconection_Enabled->setChecked(true);
    // A placeholder that FormShow overwrites with the connection's current seconds on every show.
    Edit_Reconection_Time = new QLineEdit(QStringLiteral("7"), this);
    Edit_Reconection_Time->setMaximumWidth(Look::ScaledPixels(this, 60));
    // The filter lets eventFilter see this field's FocusOut, where unconfirmed typing is replaced
    // by the value in effect.
    Edit_Reconection_Time->installEventFilter(this);
    Label_Seconds = new QLabel(QStringLiteral("[s]"), this);
    Look::StyleText(Label_Seconds, 16);
    Button_Program = new ShadowButton(QString(), this);
    Button_Program->SetCaptionAlignment(Qt::AlignHCenter);
    Button_Exit = new ShadowButton(QString(), this);
    Label_InfoTitle = new QLabel(this);
    Look::StyleTitle(Label_InfoTitle, 20);
    Label_Info = new QLabel(this);
    Look::StyleText(Label_Info, 15);
    Label_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Info->setWordWrap(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, cbJezyk, Edit_Reconection_Time,
                                                      CheckBox_Reconection_Enabled}) {
        QFont f = w->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        w->setFont(f);
    }
    ComboBox1->setMinimumWidth(Look::ScaledPixels(this, 220));
    cbJezyk->setMinimumWidth(Look::ScaledPixels(this, 220));
    for (ShadowButton* b : {bWyszukajPorty, Button_LinkTest, Button_Program, Button_Exit})
        b->setMinimumHeight(Look::ScaledPixels(this, 40));

    // activated fires only on a user's choice, so fillPorts selecting an item in code does not
    // close and reopen the port.
    connect(ComboBox1, &QComboBox::activated, this, &TForm_Options::ComboBox1Change);
    connect(bWyszukajPorty, &ShadowButton::clicked, this, &TForm_Options::bWyszukajPortyClick);
    connect(Button_LinkTest, &ShadowButton::clicked, this, &TForm_Options::Button_LinkTestClick);
    connect(cbJezyk, &QComboBox::activated, this, &TForm_Options::cbJezykChange);
    connect(CheckBox_Reconection_Enabled, &QCheckBox::clicked, this,
            &TForm_Options::CheckBox_Reconection_EnabledClick);
    // Return is routed through the same key handler that checks and applies the interval, so both
    // paths share one validation.
    connect(Edit_Reconection_Time, &QLineEdit::returnPressed, this,
            [this] { Edit_Reconection_TimeKeyDown(Qt::Key_Return); });
    connect(Button_Program, &ShadowButton::clicked, this, &TForm_Options::Button_ProgramClick);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Options::Button_ExitClick);

    auto* settings = new QGridLayout;
    int gap = Look::ScaledPixels(this, 14);
    settings->setHorizontalSpacing(gap);
    settings->setVerticalSpacing(gap);
    settings->addWidget(Label_Port, 0, 0);
    settings->addWidget(ComboBox1, 0, 1);
    settings->addWidget(bWyszukajPorty, 0, 2);
    settings->addWidget(Label_Language, 1, 0);
    settings->addWidget(cbJezyk, 1, 1);
    auto* reconnect = new QHBoxLayout;
    reconnect->addWidget(CheckBox_Reconection_Enabled);
    reconnect->addWidget(Edit_Reconection_Time);
    reconnect->addWidget(Label_Seconds);
    reconnect->addStretch(1);
    // The reconnect row spans all four columns so the checkbox text, field and unit sit together
    // without widening column 0.
    settings->addLayout(reconnect, 2, 0, 1, 4);
    // The link test beside the programming, not beside the port list: four buttons in one
    // row leave the window wider than a 1024-pixel screen.
    settings->addWidget(Button_Program, 3, 0, 1, 2);
    settings->addWidget(Button_LinkTest, 3, 2, 1, 2);
    // Rows 0 to 4 are fixed above; the text settings then take rows 5 to 9, their note going in
    // the last of these.
    settings->addWidget(buildEventCaptureGroup(), 4, 0, 1, 3);
    buildTextSettings(settings, 5);
    // Row 10 lies below every used row, so its stretch takes the spare height and keeps the
    // settings packed at the top.
    settings->setRowStretch(10, 1);

    auto* info = new QFrame(this);
    info->setFrameShape(QFrame::StyledPanel);
    info->setObjectName(QStringLiteral("InfoPanel"));
    info->setStyleSheet(Look::PanelStyleSheet(info->objectName()));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(Label_InfoTitle);
    infoLayout->addWidget(Label_Info);
    infoLayout->addStretch(1);

    auto* side = new QVBoxLayout;
    side->addWidget(info);
    // The report panel starts hidden and is shown by the first link test, so the side column holds
    // only the info panel until then.
    side->addWidget(buildLinkReportPanel());
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    // Settings and side column share spare width three to two.
    body->addLayout(settings, 3);
    body->addSpacing(Look::ScaledPixels(this, 40));
    body->addLayout(side, 2);

    auto* footer = new QHBoxLayout;
    footer->addWidget(Button_Exit);
    footer->addStretch(2);

    auto* layout = new QVBoxLayout(this);
    int margin = Look::ScaledPixels(this, 36);
    // Top and bottom margins are half the side margins, e.g. 36 scaled pixels at the sides and 18
    // above and below.
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addWidget(Label_Title);
    layout->addSpacing(Look::ScaledPixels(this, 24));
    layout->addLayout(body, 1);
    layout->addLayout(footer);
}

// Both spin boxes are bounded by EventCapture::Settings limits, so any value they hold is one the
// recorder's settings accept.
QWidget* TForm_Options::buildEventCaptureGroup()
{
    auto* group = new QFrame(this);
    group->setObjectName(QStringLiteral("EventCapturePanel"));
    group->setStyleSheet(Look::PanelStyleSheet(group->objectName()));
    Label_EventCapture = new QLabel(group);
    Look::StyleTitle(Label_EventCapture, 17);
    CheckBox_EventCapture = new QCheckBox(group);
    Label_EventBefore = new QLabel(group);
    Look::StyleText(Label_EventBefore, 16);
    Label_EventAfter = new QLabel(group);
    Look::StyleText(Label_EventAfter, 16);
    SpinBox_EventBefore = new QSpinBox(group);
    SpinBox_EventBefore->setRange(EventCapture::Settings::MinSeconds,
                                  EventCapture::Settings::MaxBefore);
    SpinBox_EventAfter = new QSpinBox(group);
    SpinBox_EventAfter->setRange(EventCapture::Settings::MinSeconds,
                                 EventCapture::Settings::MaxAfter);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox_EventCapture, SpinBox_EventBefore,
                                                      SpinBox_EventAfter}) {
        QFont f = w->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        w->setFont(f);
    }
    // The controls are filled from Setup.ini before their handlers are connected.
    showEventCaptureSettings();
    connect(CheckBox_EventCapture, &QCheckBox::clicked, this, &TForm_Options::EventCaptureChange);
    // editingFinished fires on Return or leaving the field, not on each arrow step, so the file is
    // written once per edit rather than per click.
    connect(SpinBox_EventBefore, &QSpinBox::editingFinished, this,
            &TForm_Options::EventCaptureChange);
    connect(SpinBox_EventAfter, &QSpinBox::editingFinished, this,
            &TForm_Options::EventCaptureChange);

    auto* grid = new QGridLayout(group);
    grid->addWidget(Label_EventCapture, 0, 0, 1, 4);
    grid->addWidget(CheckBox_EventCapture, 1, 0, 1, 4);
    grid->addWidget(Label_EventBefore, 2, 0);
    grid->addWidget(SpinBox_EventBefore, 2, 1);
    grid->addWidget(Label_EventAfter, 2, 2);
    grid->addWidget(SpinBox_EventAfter, 2, 3);
    grid->setColumnStretch(4, 1);
    return group;
}

// Reads the saved file rather than the recorder, so the controls show what will hold at the next
// start.
void TForm_Options::showEventCaptureSettings()
{
    const EventCapture::Settings s = EventRecorder::ReadSettings(SetupIniPath());
    CheckBox_EventCapture->setChecked(s.enabled);
    SpinBox_EventBefore->setValue(s.secondsBefore);
    SpinBox_EventAfter->setValue(s.secondsAfter);
}

// The recorder gets the new settings at once, before any file check, so a refused or failed save
// still leaves the change in force for this run.
void TForm_Options::EventCaptureChange()
{
    EventCapture::Settings s;
    s.enabled = CheckBox_EventCapture->isChecked();
    s.secondsBefore = SpinBox_EventBefore->value();
    s.secondsAfter = SpinBox_EventAfter->value();
    // Without a recorder in the context only the file is updated.
    if (m_context.Events)
        m_context.Events->SetSettings(s);
    // Leaving a field unchanged writes nothing.
    const EventCapture::Settings saved = EventRecorder::ReadSettings(SetupIniPath());
    // All three values equal to the file means nothing to write, which also avoids asking about an
    // unreadable file when nothing changed.
    if (s.enabled == saved.enabled && s.secondsBefore == saved.secondsBefore &&
        s.secondsAfter == saved.secondsAfter)
        return;
    if (!mayChangeSettingsFile(SetupIniPath()))
        return;
    QString error;
    // On a failed save the message joins the translated heading, the file path and the error text
    // on separate lines.
    if (!EventRecorder::SaveSettings(SetupIniPath(), s, &error))
        ShowPlainMessage(Translate(QStringLiteral("Could not write the settings file:")) +
                         QLatin1Char('\n') + SetupIniPath() + QLatin1Char('\n') + error);
}

void TForm_Options::buildTextSettings(QGridLayout* settings, int row)
{
    // This array and keys below are walked by the same index, so their orders must match: the n-th
    // edit saves to the n-th key.
    const std::pair<QLabel**, QLineEdit**> rows[] = {
        {&Label_Workshop, &Edit_Workshop},
        {&Label_HistoryServer, &Edit_HistoryServer},
        {&Label_HistoryDatabase, &Edit_HistoryDatabase},
        {&Label_HistoryUser, &Edit_HistoryUser},
    };
    const SetupKeys::Key keys[] = {SetupKeys::WorkshopName, SetupKeys::HistoryServer,
                                   SetupKeys::HistoryDatabase, SetupKeys::HistoryUser};
    for (int i = 0; i < 4; ++i) {
        // Assigning through the stored pointer-to-member addresses fills the form's own Label_ and
        // Edit_ fields, so TranslateComponents and readTextSettings can reach them later.
        QLabel* label = *rows[i].first = new QLabel(this);
        Look::StyleText(label, 16);
        QLineEdit* edit = *rows[i].second = new QLineEdit(this);
        QFont f = edit->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        edit->setFont(f);
        // Each is one line of Setup.ini: a pasted block of lines is joined with blanks.
        edit->setValidator(new OneLineValidator(edit));
        const SetupKeys::Key key = keys[i];
        // Leaving a field unchanged writes nothing (and asks nothing of a file left unread).
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
            const QString text = edit->text().trimmed();
            const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
            if (text.toStdString() != ini.ReadString(key.section, key.name, ""))
                writeSetting(key, text);
        });
        settings->addWidget(label, row + i, 0);
        // The server's edit takes one column so the port can sit in column 2 of its row; the other
        // edits span two columns.
        settings->addWidget(edit, row + i, 1, 1, edit == Edit_HistoryServer ? 1 : 2);
    }
    // The server's port shares its row, as in a connection string.
    Label_HistoryPort = new QLabel(this);
    Look::StyleText(Label_HistoryPort, 16);
    SpinBox_HistoryPort = new QSpinBox(this);
    // The spin box cannot hold a port outside LowestPort to HighestPort, so any value written from
    // it lies in that range.
    SpinBox_HistoryPort->setRange(SetupKeys::LowestPort, SetupKeys::HighestPort);
    QFont portFont = SpinBox_HistoryPort->font();
    portFont.setPixelSize(Look::ScaledPixels(this, 16));
    SpinBox_HistoryPort->setFont(portFont);
    connect(SpinBox_HistoryPort, &QSpinBox::editingFinished, this,
            &TForm_Options::HistoryPortChange);
    auto* port = new QHBoxLayout;
    port->addWidget(Label_HistoryPort);
    port->addWidget(SpinBox_HistoryPort);
    // row + 1 is the history server's row, the second entry of the arrays above.
    settings->addLayout(port, row + 1, 2);
    Label_HistoryNote = new QLabel(this);
    Look::StyleText(Label_HistoryNote, 13);
    Label_HistoryNote->setWordWrap(true);
    // row + 4 is the first row after the four edits.
    settings->addWidget(Label_HistoryNote, row + 4, 0, 1, 3);
}

// A key missing from the file shows as an empty field.
void TForm_Options::readTextSettings()
{
    const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    const std::pair<SetupKeys::Key, QLineEdit*> rows[] = {
        {SetupKeys::WorkshopName, Edit_Workshop},
        {SetupKeys::HistoryServer, Edit_HistoryServer},
        {SetupKeys::HistoryDatabase, Edit_HistoryDatabase},
        {SetupKeys::HistoryUser, Edit_HistoryUser},
    };
    for (const auto& [key, edit] : rows)
        edit->setText(QString::fromStdString(ini.ReadString(key.section, key.name, "")));
    // A port out of range is shown as the default, never cut to another port; leaving the
    // field then writes a valid one.
    SpinBox_HistoryPort->setValue(
        int(readHistoryPort(ini).value_or(SetupKeys::DefaultHistoryPort)));
}

// Hands IniFile::ReadInteger the default and the LowestPort to HighestPort range; both callers
// treat an empty result as no usable port saved.
std::optional<long long> TForm_Options::readHistoryPort(const IniFile& ini)
{
    return ini.ReadInteger(SetupKeys::HistoryPort.section, SetupKeys::HistoryPort.name,
                           SetupKeys::DefaultHistoryPort, SetupKeys::LowestPort,
                           SetupKeys::HighestPort);
}

// An empty saved value is always replaced by the one shown; otherwise only a different value is
// written.
void TForm_Options::HistoryPortChange()
{
    // Leaving the field unchanged writes nothing, so the default stays implicit.
    const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    const std::optional<long long> saved = readHistoryPort(ini);
    if (!saved || SpinBox_HistoryPort->value() != *saved)
        writeSetting(SetupKeys::HistoryPort, QString::number(SpinBox_HistoryPort->value()));
}

// Runs at construction and again from ApplyLanguage on every registered form, so each caption set
// here follows a change of language.
void TForm_Options::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("PROGRAM OPTIONS")));
    Label_Title->setText(Translate(QStringLiteral("PROGRAM OPTIONS")));
    Label_Port->setText(Translate(QStringLiteral("Connect via:")));
    bWyszukajPorty->setText(Translate(QStringLiteral("Lookup ports")));
    // While a test runs the button shows its progress, which a language change must not overwrite;
    // linkTestFinished restores the caption.
    if (!LinkTestRunning())
        Button_LinkTest->setText(Translate(QStringLiteral("F7  Link test")));
    Label_Language->setText(Translate(QStringLiteral("Language:")));
    CheckBox_Reconection_Enabled->setText(
        Translate(QStringLiteral("Automatically reconnect every:")));
    Button_Program->setText(Translate(QStringLiteral("ECU Programming")));
    Button_Exit->setText(Translate(QStringLiteral("   F10  Exit")));
    Label_InfoTitle->setText(Translate(QStringLiteral("Info")));
    Label_EventCapture->setText(Translate(QStringLiteral("Event captures")));
    CheckBox_EventCapture->setText(
        Translate(QStringLiteral("Record a capture around change-overs, errors and link losses")));
    Label_EventBefore->setText(Translate(QStringLiteral("Seconds before:")));
    Label_EventAfter->setText(Translate(QStringLiteral("Seconds after:")));
    Label_Workshop->setText(Translate(QStringLiteral("Workshop name:")));
    Label_HistoryServer->setText(Translate(QStringLiteral("History server:")));
    Label_HistoryPort->setText(Translate(QStringLiteral("Port:")));
    Label_HistoryDatabase->setText(Translate(QStringLiteral("Database:")));
    Label_HistoryUser->setText(Translate(QStringLiteral("User:")));
    Label_HistoryNote->setText(Translate(QStringLiteral(
        "Without a server the history stays on this PC. A server is used from the next start; "
        "its password is kept in ~/.pgpass, never here.")));
    // Only the support heading is translated; the lines around it are fixed text.
    Label_Info->setText(QStringLiteral("ORVIX 700S\n\n") +
                        Translate(QStringLiteral("Technical support:")) +
                        QStringLiteral("\nsupport@example.com\nhttps://www.example.com/ox700s"));
}

// Each item's data is its language code, which SelectLanguage looks up with findData.
void TForm_Options::fillLanguages()
{
    Translator& translator = Translator::instance();
    cbJezyk->clear();
    for (const QString& code : translator.languageCodes())
        cbJezyk->addItem(translator.languageName(code), code);
    QString current = translator.language();
    // A five-character language, e.g. en_US, is cut to its first two, en, before the lookup.
    if (current.size() == 5)
        current.truncate(2);
    SelectLanguage(current);
}

// findData gives -1 for an unknown code, and setCurrentIndex(-1) leaves nothing selected.
void TForm_Options::SelectLanguage(const QString& code)
{
    cbJezyk->setCurrentIndex(cbJezyk->findData(code));
}

// With no port name and none listed, index stays -1 and the box shows no selection.
void TForm_Options::fillPorts()
{
    ComboBox1->clear();
    ComboBox1->addItems(m_context.Ecu.GetPortList());
    int index = ComboBox1->findText(m_context.Ecu.PortName());
    // A port the system does not list (a pseudo-terminal) is still the one in use.
    if (index < 0 && !m_context.Ecu.PortName().isEmpty()) {
        ComboBox1->addItem(m_context.Ecu.PortName());
        index = ComboBox1->count() - 1;
    }
    ComboBox1->setCurrentIndex(index);
}

// The controls are refreshed before the base class shows the window, so stale values are not seen
// first.
void TForm_Options::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

// Reconnection comes from the live connection; event capture and text settings come from the file.
void TForm_Options::FormShow()
{
    CheckBox_Reconection_Enabled->setChecked(m_context.Ecu.ReconnectEnabled());
    Edit_Reconection_Time->setText(QString::number(m_context.Ecu.ReconnectSeconds()));
    fillPorts();
    showEventCaptureSettings();
    readTextSettings();
}

// IniFile::Load reports into unread why the file could not be read; an empty report means it was
// read and may be changed in place.
bool TForm_Options::mayChangeSettingsFile(const QString& path)
{
    std::string unread;
    IniFile::Load(path.toStdString(), nullptr, &unread);
    if (unread.empty())
        return true;
    // Its language, workshop, port and keys may all be in it: only the installer may give
    // them up. Refused, the change holds for this run and the file stays as it is.
    if (!m_context.AskQuestion(
            Translate(QStringLiteral("The settings file could not be read:")) + QLatin1Char('\n') +
            QString::fromStdString(unread) + QStringLiteral("\n\n") +
            Translate(QStringLiteral("Replace it with a new file that holds only what you change "
                                     "now? Everything else it holds is lost."))))
        return false;
    std::string error;
    // An empty file is written, so the next writeSetting loads nothing and saves only its own key.
    if (IniFile::WriteFileAtomically(path.toStdString(), {}, &error))
        return true;
    ShowPlainMessage(Translate(QStringLiteral("Could not write the settings file:")) +
                     QLatin1Char('\n') + path + QLatin1Char('\n') + QString::fromStdString(error));
    return false;
}

// Loads the whole file, sets one key and saves it all, so keys written by other code are kept as
// read. Returns false if the change was refused or the save failed; a failed save is also
// reported.
bool TForm_Options::writeSetting(const SetupKeys::Key& key, const QString& value)
{
    QString path = SetupIniPath();
    if (!mayChangeSettingsFile(path))
        return false;
    IniFile ini = IniFile::Load(path.toStdString());
    ini.WriteString(key.section, key.name, value.toStdString());
    std::string error;
    if (ini.Save(path.toStdString(), &error))
        return true;
    ShowPlainMessage(Translate(QStringLiteral("Could not write the settings file:")) +
                     QLatin1Char('\n') + path + QLatin1Char('\n') + QString::fromStdString(error));
    return false;
}

void TForm_Options::SaveComPort()
{
    writeSetting(SetupKeys::ComPort, m_context.Ecu.PortName());
}

// The current port is closed before the new one is tried; the new name is set, opened and saved
// only when PortCanBeOpened accepts it.
void TForm_Options::ComboBox1Change()
{
    QString name = ComboBox1->currentText();
    m_context.Ecu.ClosePort();
    if (m_context.Ecu.PortCanBeOpened(name)) {
        m_context.Ecu.SetPortName(name);
        m_context.Ecu.OpenPort();
        SaveComPort();
    } else {
        ShowPlainMessage(Translate(QStringLiteral("Could not open port!")), this);
    }
}

void TForm_Options::bWyszukajPortyClick()
{
    // The port in use stays listed and chosen even when the system does not list it
    // (pseudo-terminals, links).
    fillPorts();
}

// The chosen index is read against the language codes in sorted order; -1 or an index past the
// list does nothing.
void TForm_Options::cbJezykChange()
{
    QStringList codes = Translator::instance().languageCodes();
    codes.sort();
    int index = cbJezyk->currentIndex();
    if (index < 0 || index >= codes.size())
        return;
    QString code = codes[index];
    // The port is closed across the language switch and opened again after it, and only then is
    // the code saved.
    m_context.Ecu.ClosePort();
    ApplyLanguage(code);
    m_context.Ecu.OpenPort();
    writeSetting(SetupKeys::Language, code);
}

void TForm_Options::ApplyLanguage(const QString& code)
{
    // The port name is kept across setLanguage and set back before fillPorts refills the list and
    // selects it.
    QString portName = m_context.Ecu.PortName();
    Translator::instance().setLanguage(code);
    // Every registered window, in the order it was registered: a new window needs no list.
    for (TForm* form : m_context.Forms.All())
        if (form)
            form->TranslateComponents();
    m_context.Ecu.SetPortName(portName);
    fillPorts();
}

void TForm_Options::CheckBox_Reconection_EnabledClick()
{
    if (CheckBox_Reconection_Enabled->isChecked())
        m_context.Ecu.SetReconnectEnabled(true);
    else
        m_context.Ecu.SetReconnectEnabled(false);
}

// Keys other than Return and Enter are ignored. An empty field applies DefaultReconnectSeconds; a
// rejected entry shows the allowed range and leaves the field as typed.
void TForm_Options::Edit_Reconection_TimeKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QString text = Edit_Reconection_Time->text().trimmed();
    int seconds = DefaultReconnectSeconds;
    if (!text.isEmpty()) {
        // "3.5" or "45" is refused, never read as 35 or cut to 32.
        const std::optional<int> typed =
            ParseWholeSeconds(text.toStdString(), MinReconnectSeconds, MaxReconnectSeconds);
        if (!typed) {
            ShowPlainMessage(Translate(QStringLiteral("Entered number is incorrect.")) +
                                 QLatin1Char('\n') +
                                 Translate(QStringLiteral("Enter whole seconds from %1 to %2."))
                                     .arg(MinReconnectSeconds)
                                     .arg(MaxReconnectSeconds),
                             this);
            return;
        }
        seconds = *typed;
    }
    m_context.Ecu.SetReconnectSeconds(seconds);
    // The field is rewritten with the applied number, e.g. an empty field then shows the default.
    Edit_Reconection_Time->setText(QString::number(seconds));
}

// Leaving the field without Return discards what was typed, showing the interval the connection
// actually uses.
void TForm_Options::Edit_Reconection_TimeExit()
{
    Edit_Reconection_Time->setText(QString::number(m_context.Ecu.ReconnectSeconds()));
}

bool TForm_Options::eventFilter(QObject* watched, QEvent* event)
{
    // Every event still goes on to the base filter; this only adds the focus-out reset.
    if (watched == Edit_Reconection_Time && event->type() == QEvent::FocusOut)
        Edit_Reconection_TimeExit();
    return TForm::eventFilter(watched, event);
}

// The loader is looked for under this name inside m_programFolder.
QString TForm_Options::LoaderFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("RXFlash.exe");
#else
    return QStringLiteral("RXFlash");
#endif
}

void TForm_Options::Button_ProgramClick()
{
    // The loader needs the port to itself.
    m_context.Ecu.ReleasePort();

    QString loader = m_programFolder + QLatin1Char('/') + LoaderFileName();
    if (!QFileInfo(loader).isFile()) {
        m_context.ShowInfo(Translate(QStringLiteral("No loader module RXFlash.exe \ndetected.")),
                           false);
        return;
    }
    // Set before the start so Button_ExitClick knows to turn reconnection back on; cleared again
    // if the start fails.
    LoaderStarted = true;
    // An argument vector, never a command line: the port name is passed whole and as is.
    if (!QProcess::startDetached(loader, {QStringLiteral("0"), m_context.Ecu.PortName()},
                                 m_programFolder)) {
        LoaderStarted = false;
        ShowPlainMessage(Translate(QStringLiteral("Error loading external module!")), this);
        return;
    }
    // The status text tells the user to reconnect with F12, which bindKeys maps to Connect.
    m_context.Ecu.SetStatusText(Translate(QStringLiteral(
        "ECU programming: press F12 to connect again when the loader has finished.")));
}

void TForm_Options::Button_ExitClick()
{
    // While a test runs, Esc and F10 only stop it and the window stays open; linkTestFinished then
    // restores the port.
    if (LinkTestRunning()) {
        m_linkTest->Stop();
        return;
    }
    // After a loader start, leaving the window turns reconnection on, whatever it was before.
    if (LoaderStarted) {
        LoaderStarted = false;
        m_context.Ecu.SetReconnectEnabled(true);
    }
    close();
}

// ---- Link test ---------------------------------------------------------------------------

QWidget* TForm_Options::buildLinkReportPanel()
{
    // Created hidden; Button_LinkTestClick shows it through the report label's parent.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("LinkReportPanel"));
    panel->setStyleSheet(Look::PanelStyleSheet(panel->objectName()));
    Label_LinkReport = new QLabel(panel);
    Look::StyleText(Label_LinkReport, 14);
    Label_LinkReport->setWordWrap(true);
    Label_LinkReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(Label_LinkReport);
    panel->hide();
    return panel;
}

bool TForm_Options::LinkTestRunning() const
{
    // m_linkTest is null until the first test; after a test it stays set but no longer running.
    return m_linkTest && m_linkTest->Running();
}

void TForm_Options::Button_LinkTestClick()
{
    // A second press during a test is ignored, so one LinkTestRun owns the port at a time.
    if (LinkTestRunning())
        return;
    // The port chosen in the box is tested even if not yet applied; an empty box falls back to the
    // connection's port.
    const QString port =
        ComboBox1->currentText().isEmpty() ? m_context.Ecu.PortName() : ComboBox1->currentText();
    // The test needs the port to itself, as the loader does.
    m_reconnectBeforeTest = m_context.Ecu.ReconnectEnabled();
    m_context.Ecu.ReleasePort();
    // Replacing the pointer destroys the previous finished run along with its report.
    m_linkTest =
        std::make_unique<LinkTestRun>(std::make_unique<SerialComPort>(), port, LinkTestExchanges);
    connect(m_linkTest.get(), &LinkTestRun::progress, this, &TForm_Options::showLinkTestProgress);
    connect(m_linkTest.get(), &LinkTestRun::finished, this, &TForm_Options::linkTestFinished);
    showLinkTestProgress(0, LinkTestExchanges);
    // The duration is rounded up to whole seconds: 25 exchanges at 90 ms give 2250 ms, and (2250 +
    // 999) / 1000 is 3 s.
    Label_LinkReport->setText(Translate(QStringLiteral("Testing the link on %1, about %2 s..."))
                                  .arg(port)
                                  .arg((LinkTestExchanges * LinkTest::IntervalMs + 999) / 1000));
    Label_LinkReport->parentWidget()->show();
    m_linkTest->Start();
}

void TForm_Options::showLinkTestProgress(int done, int total)
{
    // The button's caption serves as the progress display.
    Button_LinkTest->setText(
        Translate(QStringLiteral("Testing: %1 of %2 (Esc stops)")).arg(done).arg(total));
}

void TForm_Options::linkTestFinished()
{
    // The report and figures are read from the finished run, which stays alive until the next
    // test.
    const QString report = m_linkTest->ReportText();
    Button_LinkTest->setText(Translate(QStringLiteral("F7  Link test")));
    m_context.Ecu.SetReconnectEnabled(m_reconnectBeforeTest);
    // A port the test could not open would only repeat its refusal in a message box.
    if (m_linkTest->Figures().portOpened)
        m_context.Ecu.Connect();
    Label_LinkReport->setText(report);
}

bool TForm_Options::FormKeyDown(QKeyEvent* event)
{
    // While the port is under test only Esc and F10 act (they stop it); no other key reaches
    // the window or its controls.
    return LinkTestRunning() && NoModifiers(event) && event->key() != Qt::Key_Escape &&
           event->key() != Qt::Key_F10;
}

void TForm_Options::bindKeys()
{
    // Esc and F10 go through Button_ExitClick, which stops a running test before it ever closes
    // the window.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { Button_ExitClick(); });
    QList<Key> keys{
        {Qt::Key_F7, [this] { Button_LinkTestClick(); }},
        {Qt::Key_Space, [this] { m_context.Ecu.Connect(); }},
        {Qt::Key_F12, [this] { m_context.Ecu.Connect(); }},
    };
    // The window's own keys come first, then the shared menu keys from MenuKeyTable.
    SetKeys(keys + MenuKeyTable(m_context.Forms, true));
}
