/*
 * The data-transfer screen loads and saves vehicle settings files, compares one with the ECU,
 * stores the settings in the ECU, asks the ECU to restore its factory settings, and saves or
 * prints a report. Loading runs pickFile, then LoadFile, then readSettings, which classifies the
 * file, may convert an old one in place and loads it into a copy of the ECU block, then
 * DifferencePages::Write, which shows the changes and sends them. A timer keeps the store and
 * factory buttons in step with the connection while the window is shown. The ECU's acknowledgement
 * of a store or reset replaces the status line, and F2 to F8 reach the same actions as the
 * buttons.
 */
#include "transfer/Unit_Komunikacja.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/DialogPicture.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "history/ConfigurationDiff.h"
#include "history/DifferencePages.h"
#include "history/HistoryRecorder.h"
#include "history/ReportOutput.h"
#include "history/SettingTexts.h"
#include "history/VisitRules.h"
#include "i18n/IniFile.h"
#include "model/Nodes.h"
#include "model/SettingsFile.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The ECU_Store_Command value that FactorySettings sends for a factory restore.
constexpr uint8_t RestoreFactorySettings = 2;

// SettingsFile works on std::string paths, so the Qt path is turned into the local file-name
// encoding.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Messages name only the file, never its folder.
QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// TranslateComponents sets the text of the widgets that buildWindow creates, so the order of these
// calls matters.
TForm_Komunikacja::TForm_Komunikacja(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_Komunikacja"));
    setMouseTracking(true);
    buildWindow();
    TranslateComponents();
    bindKeys();
    Timer_State = new QTimer(this);
    Timer_State->setInterval(StateIntervalMs);
    connect(Timer_State, &QTimer::timeout, this, &TForm_Komunikacja::Timer_StateTimer);
    RunWhileShown(Timer_State);
    // What the ECU did with a store or a factory reset is said once it has acknowledged it,
    // in place of what was said before.
    connect(&m_context.Ecu, &EcuConnection::changeAcknowledged, this,
            [this](NodePath node, const QByteArray& bytes) {
                // An acknowledgement with no bytes is classed as command 0; commands other than a
                // store or a reset leave the status line as it is.
                switch (VisitRules::CommandOf(node, bytes.isEmpty() ? 0 : uint8_t(bytes[0]))) {
                case VisitRules::Command::Store:
                    Label_Status->setText(Translate(QStringLiteral(
                        "Settings stored in the ECU. It restarts and is read again.")));
                    break;
                case VisitRules::Command::Factory:
                    Label_Status->setText(Translate(QStringLiteral(
                        "The ECU restores its factory settings. It restarts with them and is "
                        "read again.")));
                    break;
                default:
                    break;
                }
            });
}

void TForm_Komunikacja::buildWindow()
{
    InitDialogResources();
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 30);
    Image1 = MakeDialogPicture(QStringLiteral("logo"), 150, this);
    Image1->setMouseTracking(true);
    Label_Info = new QLabel(this);
    Look::StyleText(Label_Info, 15);
    Label_Info->setWordWrap(true);
    Label_Status = new QLabel(this);
    Look::StyleValue(Label_Status, 16);
    Label_Status->setWordWrap(true);
    ShadowButton_PLIK_ON = new ShadowButton(QString(), this);
    ShadowButton_PLIK_Out = new ShadowButton(QString(), this);
    ShadowButton_Save_to_EPROM = new ShadowButton(QString(), this);
    ShadowButton_EPROM_Reset = new ShadowButton(QString(), this);
    ShadowButton_Report = new ShadowButton(QString(), this);
    ShadowButton_Print = new ShadowButton(QString(), this);
    ShadowButton_Compare = new ShadowButton(QString(), this);
    // A pick that returns false does nothing; otherwise the chosen file is compared with the ECU.
    connect(ShadowButton_Compare, &ShadowButton::clicked, this, [this] {
        QString path;
        if (pickFile(TForm_SaveOpenFile::OpenMode, &path))
            CompareFile(path);
    });
    connect(ShadowButton_Report, &ShadowButton::clicked, this, [this] {
        // An empty path leaves the status line unchanged.
        const QString path =
            ReportOutput::SavePdf(m_context, ReportOutput::FromConnection(m_context));
        if (!path.isEmpty())
            Label_Status->setText(
                Translate(QStringLiteral("Report saved as %1.")).arg(fileNameOf(path)));
    });
    connect(ShadowButton_Print, &ShadowButton::clicked, this, [this] {
        // The status changes only when Print reports success.
        if (ReportOutput::Print(m_context, ReportOutput::FromConnection(m_context)))
            Label_Status->setText(Translate(QStringLiteral("Report sent to the printer.")));
    });
    Button_Exit = new ShadowButton(QString(), this);
    connect(ShadowButton_PLIK_ON, &ShadowButton::clicked, this,
            &TForm_Komunikacja::ShadowButton_PLIK_ONClick);
    connect(ShadowButton_PLIK_Out, &ShadowButton::clicked, this,
            &TForm_Komunikacja::ShadowButton_PLIK_OutClick);
    connect(ShadowButton_Save_to_EPROM, &ShadowButton::clicked, this,
            &TForm_Komunikacja::ShadowButton_Save_to_EPROMClick);
    connect(ShadowButton_EPROM_Reset, &ShadowButton::clicked, this,
            &TForm_Komunikacja::ShadowButton_EPROM_ResetClick);
    connect(Button_Exit, &ShadowButton::clicked, this, &TForm_Komunikacja::Button_ExitClick);

    auto* menu = new QVBoxLayout;
    menu->setSpacing(Look::ScaledPixels(this, 16));
    // Only the seven action buttons go in the menu column; Exit sits alone in the footer.
    for (ShadowButton* b : {ShadowButton_PLIK_ON, ShadowButton_PLIK_Out, ShadowButton_Save_to_EPROM,
                            ShadowButton_EPROM_Reset, ShadowButton_Report, ShadowButton_Print,
                            ShadowButton_Compare}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 50));
        menu->addWidget(b);
    }
    menu->addStretch(1);

    auto* side = new QVBoxLayout;
    side->addStretch(1);
    side->addWidget(Image1, 0, Qt::AlignHCenter);
    side->addSpacing(Look::ScaledPixels(this, 24));
    side->addWidget(Label_Info);
    side->addSpacing(Look::ScaledPixels(this, 16));
    side->addWidget(Label_Status);
    side->addStretch(2);

    auto* body = new QHBoxLayout;
    // The stretch factors give the menu four parts of the width and the picture and text column
    // five.
    body->addLayout(menu, 4);
    body->addSpacing(Look::ScaledPixels(this, 60));
    body->addLayout(side, 5);

    Button_Exit->setMinimumHeight(Look::ScaledPixels(this, 46));
    Button_Exit->setMinimumWidth(Look::ScaledPixels(this, 220));
    auto* footer = new QHBoxLayout;
    footer->addWidget(Button_Exit);
    footer->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    int margin = Look::ScaledPixels(this, 36);
    // The top and bottom margins are half the side margins.
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addWidget(Label_Title);
    layout->addSpacing(Look::ScaledPixels(this, 36));
    layout->addLayout(body, 1);
    layout->addLayout(footer);
}

void TForm_Komunikacja::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("DATA TRANSFER")));
    Label_Title->setText(Translate(QStringLiteral("DATA TRANSFER")));
    ShadowButton_PLIK_ON->setText(Translate(QStringLiteral("  F2  Load from file")));
    ShadowButton_PLIK_Out->setText(Translate(QStringLiteral("  F3  Save to file")));
    ShadowButton_Save_to_EPROM->setText(Translate(QStringLiteral("  F4  Store in ECU ")));
    ShadowButton_EPROM_Reset->setText(Translate(QStringLiteral("  F5  Factory settings")));
    // The report's keys are those of the history window, so F6 is never a dead key here.
    ShadowButton_Report->setText(Translate(QStringLiteral("  F6  Report (PDF)")));
    ShadowButton_Print->setText(Translate(QStringLiteral("  F7  Print report")));
    ShadowButton_Compare->setText(Translate(QStringLiteral("  F8  Compare with a file")));
    Button_Exit->setText(Translate(QStringLiteral("   F10 Exit")));
    Label_Info->setText(Translate(QStringLiteral(
        "Storing in the ECU and restoring its factory settings need a connected ECU.")));
}

void TForm_Komunikacja::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

// Calling the timer handler at once sets the buttons for the current connection before the first
// tick, and any status from an earlier showing is cleared.
void TForm_Komunikacja::FormShow()
{
    Label_Status->clear();
    Timer_StateTimer();
}

void TForm_Komunikacja::Timer_StateTimer()
{
    // The ECU-wide actions follow the connection while the window is up.
    const bool connected = m_context.Ecu.Connected();
    ShadowButton_Save_to_EPROM->setEnabled(connected);
    ShadowButton_EPROM_Reset->setEnabled(connected);
    // The hint that these actions need an ECU shows only while none is connected.
    Label_Info->setVisible(!connected);
}

void TForm_Komunikacja::mouseMoveEvent(QMouseEvent* event)
{
    ShadowButton::ClearGroup(this, 0);
    TForm::mouseMoveEvent(event);
}

std::string TForm_Komunikacja::settingsKey() const
{
    // Setup.ini is read on each call, so a changed key applies to the next load or save.
    return SettingsFile::keyFromSetup(IniFile::Load(SetupIniPath().toStdString()));
}

// Returns false, leaving *path unset, when no picker form is available or PickFile returns false.
bool TForm_Komunikacja::pickFile(int mode, QString* path)
{
    auto* picker = m_context.Forms.Get<TForm_SaveOpenFile>();
    if (!picker || !picker->PickFile(mode))
        return false;
    *path = picker->ChosenPath();
    return true;
}

// readSettings shows its own errors, so a false from it needs no further message here. Only a Sent
// outcome records the visit event and reports success.
bool TForm_Komunikacja::LoadFile(const QString& path)
{
    const QString fileName = fileNameOf(path);
    // readSettings overwrites it wholly on success; its initial value is never sent.
    CONTROLLER_BLOCK loaded{};
    if (!readSettings(path, &loaded))
        return false;
    switch (DifferencePages::Write(m_context,
                                   Translate(QStringLiteral("Load %1 into the ECU")).arg(fileName),
                                   fileName, loaded)) {
    case DifferencePages::Outcome::Sent:
        break;
    case DifferencePages::Outcome::Same:
        Label_Status->setText(
            Translate(QStringLiteral("The ECU already holds the settings of %1: nothing was "
                                     "sent."))
                .arg(fileName));
        return false;
    // Every other outcome of the write view is reported as nothing sent.
    default:
        Label_Status->setText(
            Translate(QStringLiteral("%1 was not loaded: nothing was sent.")).arg(fileName));
        return false;
    }
    // The full path is recorded, while the messages name only the file.
    RecordVisitEvent(m_context.History, VisitRules::EventKind::FileLoaded, path);
    Label_Status->setText(
        Translate(QStringLiteral("%1 loaded: its settings are on their way to the ECU."))
            .arg(fileName));
    return true;
}

bool TForm_Komunikacja::CompareFile(const QString& path)
{
    // Until the download has read it (or after a lost link) the block is the program's copy:
    // named as such.
    const QString ecuName = DifferencePages::EcuConfigurationRead(m_context)
                                ? Translate(QStringLiteral("ECU"))
                                : Translate(QStringLiteral("Program's copy (not current)"));
    // The ECU's block is the first column and the file the second; index 1 is filled just below.
    QList<DifferencePages::Source> sources{{ecuName, m_context.Ecu.Block()},
                                           {fileNameOf(path), {}}};
    // The file's block starts empty, but readSettings builds it on the ECU block, so a key the
    // file lacks shows as equal to the ECU. When the file cannot be read, no comparison is shown,
    // and readSettings has already said why.
    if (!readSettings(path, &sources[1].block))
        return false;
    // A third column, the open visit's recorded configuration, is added only when a visit is open
    // and BlockOf can rebuild it over the ECU block.
    if (HistoryRecorder* history = m_context.History; history && history->VisitOpen()) {
        DifferencePages::Source found{Translate(QStringLiteral("This visit, as found")), {}};
        if (const auto visit = history->OpenVisit();
            visit && ConfigurationDiff::BlockOf(VisitRules::Bytes(visit->configuration.begin(),
                                                                  visit->configuration.end()),
                                                m_context.Ecu.Block(), &found.block))
            sources.append(found);
    }
    DifferencePages::Compare(m_context, sources);
    return true;
}

// Shows every error itself and fills *out only on success. An old-format file must pass
// checkOldFile, be accepted by the user and be converted in place before it is loaded like a
// current one.
bool TForm_Komunikacja::readSettings(const QString& path, CONTROLLER_BLOCK* out)
{
    const QString fileName = fileNameOf(path);
    // The key is read once for both the conversion and the load.
    const std::string key = settingsKey();
    const QString cannotOpen =
        Translate(QStringLiteral("Error opening file")) + QStringLiteral(":\n") + fileName;
    const QString notOld = Translate(QStringLiteral(
        "%1 is not a settings file of the old format; it was neither converted nor loaded."));
    const QString oldWrongValue = Translate(
        QStringLiteral("%1 is an old-format settings file with a value out of range; it was "
                       "neither converted nor loaded."));
    switch (SettingsFile::classify(localPath(path)).kind) {
    case SettingsFile::FileClass::Unreadable:
        m_context.ShowInfo(cannotOpen, true);
        return false;
    case SettingsFile::FileClass::OldFormat: {
        // What is no old record is refused before anyone is asked to convert it.
        const SettingsFileResult checked = SettingsFile::checkOldFile(localPath(path));
        if (!checked.ok()) {
            // A refusal names the problems found; any other failure reads as a file that cannot be
            // opened.
            m_context.ShowInfo(checked.status == SettingsFileResult::Refused
                                   ? SettingTexts::Refusal(
                                         checked.oldRecordWithWrongValues ? oldWrongValue : notOld,
                                         fileName, checked.problems)
                                   : cannotOpen,
                               true);
            return false;
        }
        // Declining returns without a message and leaves the file as it was.
        if (!m_context.AskQuestion(Translate(QStringLiteral(
                "File will be converted to a new format.\nDo you want to continue?"))))
            return false;
        // convert replaces the file at this path on success, so from then on the old record is
        // gone even if the load below fails.
        SettingsFileResult converted = SettingsFile::convert(localPath(path), key);
        if (converted.status == SettingsFileResult::Refused) {
            m_context.ShowInfo(
                SettingTexts::Refusal(converted.oldRecordWithWrongValues ? oldWrongValue : notOld,
                                      fileName, converted.problems),
                true);
            return false;
        }
        if (!converted.ok()) {
            m_context.ShowInfo(Translate(QStringLiteral("Error saving file")) +
                                   QStringLiteral(":\n") + fileName + QLatin1Char('\n') +
                                   QString::fromStdString(converted.message),
                               true);
            return false;
        }
        break;
    }
    case SettingsFile::FileClass::CurrentFormat:
        break;
    }
    // Loaded into a copy: the block changes only when the whole file is taken.
    CONTROLLER_BLOCK loaded = m_context.Ecu.Block();
    // Because it starts from the ECU block, keys the file lacks keep the ECU's values.
    SettingsFileResult result = SettingsFile::load(localPath(path), loaded, key);
    switch (result.status) {
    case SettingsFileResult::Ok:
        break;
    case SettingsFileResult::CannotOpen:
        m_context.ShowInfo(cannotOpen, true);
        return false;
    case SettingsFileResult::Damaged:
        // A file saved with another workshop's key reads exactly like a damaged one.
        m_context.ShowInfo(
            Translate(QStringLiteral("Incorrect format or file\nis damaged.")) + QLatin1Char('\n') +
                Translate(QStringLiteral("It may also have been saved with another key\n"
                                         "([Security] SettingsFileKey of Setup.ini).")),
            true);
        return false;
    case SettingsFileResult::Refused:
        m_context.ShowInfo(
            SettingTexts::Refusal(
                Translate(QStringLiteral("%1 was not loaded and nothing was sent to the ECU.")),
                fileName, result.problems),
            true);
        return false;
    // The remaining statuses, such as an unusable key, show the message that SettingsFile gave.
    default:
        m_context.ShowInfo(QString::fromStdString(result.message), true);
        return false;
    }
    *out = loaded;
    return true;
}

bool TForm_Komunikacja::SaveFile(const QString& path)
{
    // Saves the block as the program holds it, with the key from Setup.ini; the visit event is
    // recorded only on success.
    SettingsFileResult result =
        SettingsFile::save(localPath(path), m_context.Ecu.Block(), settingsKey());
    if (result.ok()) {
        RecordVisitEvent(m_context.History, VisitRules::EventKind::FileSaved, path);
        Label_Status->setText(Translate(QStringLiteral("Saved as %1.")).arg(fileNameOf(path)));
        return true;
    }
    m_context.ShowInfo(Translate(QStringLiteral("Error saving file")) + QStringLiteral(":\n") +
                           fileNameOf(path) + QLatin1Char('\n') +
                           QString::fromStdString(result.message),
                       true);
    return false;
}

void TForm_Komunikacja::ShadowButton_PLIK_ONClick()
{
    QString path;
    if (pickFile(TForm_SaveOpenFile::OpenMode, &path))
        LoadFile(path);
}

void TForm_Komunikacja::ShadowButton_PLIK_OutClick()
{
    QString path;
    if (pickFile(TForm_SaveOpenFile::SaveMode, &path))
        SaveFile(path);
}

// With setHeading false an empty heading is passed, which the F4 binding relies on to keep the
// window's last heading.
void TForm_Komunikacja::ShowStore(bool setHeading)
{
    // What was said before is not about this store; its outcome is said when it comes.
    Label_Status->clear();
    m_context.Ecu.AskNewPassword(
        setHeading
            ? Translate(QStringLiteral("To store settings set the controller's password (8 chars)"))
            : QString());
}

void TForm_Komunikacja::ShadowButton_Save_to_EPROMClick()
{
    ShowStore(true);
}

void TForm_Komunikacja::FactorySettings()
{
    // Unread, the block says nothing of the ECU; and a command held for later would reach
    // whichever ECU connects next.
    if (!m_context.Ecu.Connected()) {
        // Nothing is sent and the difference view is not opened.
        m_context.ShowInfo(Translate(QStringLiteral("No ECU is connected.")), true);
        return;
    }
    // The ECU restores them itself: the view shows what that will change, and Enter sends
    // the command.
    const auto outcome = DifferencePages::Write(
        m_context, Translate(QStringLiteral("Restore the ECU's factory settings")),
        Translate(QStringLiteral("Factory settings")), CONTROLLER_DATA().Block(), [this] {
            // Only the store-command node is sent, carrying RestoreFactorySettings in the live
            // block's ECU_Store_Command.
            m_context.Ecu.Block().ECU_Store_Command = RestoreFactorySettings;
            m_context.Ecu.SendNode(Nodes::StoreCommand);
        });
    // Any other outcome leaves the status line as it is.
    if (outcome == DifferencePages::Outcome::Sent)
        Label_Status->setText(Translate(QStringLiteral(
            "Factory settings requested: the ECU restarts with them and is read again.")));
    else if (outcome == DifferencePages::Outcome::Same)
        Label_Status->setText(Translate(
            QStringLiteral("The ECU already holds its factory settings: nothing was sent.")));
}

void TForm_Komunikacja::ShadowButton_EPROM_ResetClick()
{
    FactorySettings();
}

void TForm_Komunikacja::Button_ExitClick()
{
    close();
}

void TForm_Komunikacja::bindKeys()
{
    // Esc and F10 both close the window through the Exit handler.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { Button_ExitClick(); });
    // F2, F3 and F5 call the handlers directly, so they work whatever the buttons' state; F5 still
    // meets FactorySettings' own connection check, while F6 to F8 go through click() on their
    // buttons.
    SetKeys({
        {Qt::Key_F2, [this] { ShadowButton_PLIK_ONClick(); }},
        {Qt::Key_F3, [this] { ShadowButton_PLIK_OutClick(); }},
        // The key works whatever the button's state, and keeps the window's last heading.
        {Qt::Key_F4, [this] { ShowStore(false); }},
        {Qt::Key_F5, [this] { FactorySettings(); }},
        {Qt::Key_F6, [this] { ShadowButton_Report->click(); }},
        {Qt::Key_F7, [this] { ShadowButton_Print->click(); }},
        {Qt::Key_F8, [this] { ShadowButton_Compare->click(); }},
    });
}
