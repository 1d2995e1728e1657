/*
 * Runs the loader's main window: it builds the controls, loads the loader settings and any
 * command-line mode, port and file, and on Program reads the firmware file, deciphers and checks
 * it, then hands the plain text to a TRS_Thread worker. The worker reports progress through a
 * signal and its end through QThread::finished; WorkerTerminated and noRun both lead to endOfRun,
 * which records the result and, by mode, schedules the exit or re-enables the buttons. A non-null
 * m_worker marks a run in progress: it blocks a second start and refuses closing. In command-line
 * modes steps echo to standard output, failures to standard error.
 */
#include "loader/ui/Fmrxflash.h"

#include "dialogs/Unit_Info.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "loader/FirmwareFile.h"
#include "loader/LoaderResult.h"
#include "loader/ui/Trs_thread.h"
#include "serial/SerialComPort.h"
#include "widgets/Look.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

// Every text table is UTF-8, so each caption and message passes through here.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The buttons paint their caption themselves: the marked letter becomes an Alt shortcut.
void setCaption(ShadowButton* button, const char* caption)
{
    // A caption "&Program..." shows as "Program..." and gives the button Alt+P; a caption without
    // '&' yields an empty shortcut.
    const QString marked = text(caption);
    button->setText(QString(marked).remove(QLatin1Char('&')));
    button->setShortcut(QKeySequence::mnemonic(marked));
}

bool isFailure(LoaderMessage message)
{
    // Failure messages are left out of the progress echo; endOfRun reports a failure once, to
    // standard error, from the status line.
    switch (message) {
    case LoaderMessage::ResetFailed:
    case LoaderMessage::EraseFailed:
    case LoaderMessage::PortFailed:
    case LoaderMessage::ProgrammingFailed:
    case LoaderMessage::VerificationFailed:
    case LoaderMessage::FileFailed:
        return true;
    default:
        return false;
    }
}

// In the command-line modes the steps go to standard output and a failure to standard
// error, so that a script sees how far a run came.
void echo(std::FILE* stream, const QString& line)
{
    // toLocal8Bit converts to the console's encoding; the flush makes each line visible at once,
    // also when the output is a pipe.
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

TfmRXFlashForm::TfmRXFlashForm(const LoaderCommandLine& commandLine, const QString& setupIniPath,
                               QWidget* parent)
    : QMainWindow(parent), m_setupIniPath(setupIniPath)
{
    setObjectName(QStringLiteral("fmRXFlashForm"));
    setWindowTitle(QStringLiteral("RXFlash"));
    // Started from the calibration program, whose windows fill the screen and stay on top:
    // the loader must not open hidden behind them.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // scheduleExit calls this hook after closing the window; by default it ends the Qt event loop
    // with the run's exit code.
    exitProgram = [](int code) { QCoreApplication::exit(code); };
    buildControls();
    FormCreate(commandLine);
}

TfmRXFlashForm::~TfmRXFlashForm()
{
    m_worker.reset();
    // Form_Info is created without a parent, so the window deletes it itself.
    delete Form_Info;
}

void TfmRXFlashForm::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("background"));
    // ObjectBoundingMode makes 0..1 span the widget's own height, so the gradient runs top to
    // bottom at any window size.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, Look::GradientTop);
    gradient.setColorAt(1, Look::GradientBottom);
    QPalette palette = central->palette();
    palette.setBrush(QPalette::Window, gradient);
    central->setPalette(palette);
    central->setAutoFillBackground(true);
    setCentralWidget(central);

    Label_prog = new QLabel(central);
    Look::StyleTitle(Label_prog, 24);
    Label_build = new QLabel(central);
    Look::StyleText(Label_build, 12);
    Label_FileToLoad = new QLabel(central);
    Look::StyleText(Label_FileToLoad, 14);
    FileName = new QLineEdit(central);
    VrShadowButton1 = new ShadowButton(QString(), central);
    VrShadowButton1->SetCaptionAlignment(Qt::AlignHCenter);
    VrShadowButton2 = new ShadowButton(QString(), central);
    VrShadowButton2->SetCaptionAlignment(Qt::AlignHCenter);
    ComboBox_Ports = new QComboBox(central);
    ComboBox_Ver = new QComboBox(central);
    pr_status = new QLabel(central);
    Look::StyleValue(pr_status, 14);
    pr_status->setWordWrap(true);
    CGauge1 = new QProgressBar(central);
    // The worker's progress values are shown on this 0 to 100 scale.
    CGauge1->setRange(0, 100);
    CGauge1->setValue(0);

    // Three columns: the file field and the two combo boxes use the first two, which stretch
    // equally, and the buttons sit in the third.
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label_prog, 0, 0, 1, 2);
    grid->addWidget(Label_build, 0, 2, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(Label_FileToLoad, 1, 0, 1, 3);
    grid->addWidget(FileName, 2, 0, 1, 2);
    grid->addWidget(VrShadowButton1, 2, 2);
    grid->addWidget(ComboBox_Ports, 3, 0);
    grid->addWidget(ComboBox_Ver, 3, 1);
    grid->addWidget(VrShadowButton2, 3, 2);
    grid->addWidget(pr_status, 4, 0, 1, 3);
    grid->addWidget(CGauge1, 5, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // An empty stretching row below the gauge takes the spare height, keeping the controls at the
    // top.
    grid->setRowStretch(6, 1);

    // Menu titles and the exit text stay empty until ApplyLanguage sets them.
    m_programMenu = menuBar()->addMenu(QString());
    Zakocz1 = m_programMenu->addAction(QString());
    m_languageMenu = menuBar()->addMenu(QString());
    English1 = m_languageMenu->addAction(QStringLiteral("English"));
    Polski1 = m_languageMenu->addAction(QStringLiteral("Polski"));
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto* languages = new QActionGroup(this);
    for (QAction* action : {English1, Polski1}) {
        action->setCheckable(true);
        languages->addAction(action);
    }

    // The loader's own copy of the information dialog: untranslated, its text set on show.
    Form_Info = new TForm_Info(nullptr, false);

    connect(VrShadowButton1, &ShadowButton::clicked, this, &TfmRXFlashForm::VrShadowButton1Click);
    connect(VrShadowButton2, &ShadowButton::clicked, this, &TfmRXFlashForm::VrShadowButton2Click);
    connect(ComboBox_Ports, &QComboBox::activated, this, &TfmRXFlashForm::ComboBox_PortsChange);
    connect(ComboBox_Ver, &QComboBox::activated, this, &TfmRXFlashForm::ComboBox_VerChange);
    connect(English1, &QAction::triggered, this, &TfmRXFlashForm::English1Click);
    connect(Polski1, &QAction::triggered, this, &TfmRXFlashForm::Polski1Click);
    connect(Zakocz1, &QAction::triggered, this, &TfmRXFlashForm::Zakocz1Click);

    // The window sees keys before its controls.
    for (QWidget* child : central->findChildren<QWidget*>())
        child->installEventFilter(this);
    // Only the children that exist at this point get the filter; the window itself gets it too.
    installEventFilter(this);
    resize(560, 300);
}

void TfmRXFlashForm::FormCreate(const LoaderCommandLine& commandLine)
{
    Label_prog->setText(QStringLiteral("RXFlash ") + QString::asprintf("v. %d.%d\n",
                                                                       RXFLASH_VERSION_MAJOR,
                                                                       RXFLASH_VERSION_MINOR));
    Label_build->setText(QString::asprintf("build: %d.%d.%d.%d\n", RXFLASH_VERSION_MAJOR,
                                           RXFLASH_VERSION_MINOR, RXFLASH_VERSION_PATCH,
                                           RXFLASH_VERSION_BUILD));

    // The key and IV texts are built from these by the shared firmware routine at each run.
    m_settings = LoaderSettings::Load(m_setupIniPath.toStdString());

    // The list is filled first so that showPort can find a command-line port in it or append it.
    fillPorts();

    if (commandLine.applied) {
        mode = commandLine.mode;
        portName = QString::fromStdString(commandLine.portName);
        FileName->setText(QString::fromStdString(commandLine.file));
    }
    showPort();
    ComboBox_Ver->setCurrentIndex(static_cast<int>(bootLoaderVersion));
}

void TfmRXFlashForm::fillPorts()
{
    ComboBox_Ports->clear();
    ComboBox_Ports->addItems(SerialComPort::SystemPorts());
    // No selection, so the placeholder shows until showPort picks the run's port.
    ComboBox_Ports->setCurrentIndex(-1);
}

void TfmRXFlashForm::showPort()
{
    // The port a run will use is the one shown, also one handed over on the command line
    // that the system's list lacks (a pseudo-terminal, a port another program just left).
    if (portName.isEmpty()) {
        ComboBox_Ports->setCurrentIndex(-1);
        return;
    }
    // findText compares whole names, case-sensitively; with four system ports and an unlisted
    // name, the name becomes item 4 and is selected.
    int index = ComboBox_Ports->findText(portName);
    if (index < 0) {
        ComboBox_Ports->addItem(portName);
        index = ComboBox_Ports->count() - 1;
    }
    ComboBox_Ports->setCurrentIndex(index);
}

void TfmRXFlashForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show runs FormShow; restoring a minimised window must not reapply the
    // language or start another run.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfmRXFlashForm::FormShow()
{
    bool existed = false;
    // A missing Setup.ini gives English, whatever the default language value says.
    const IniFile ini = IniFile::Load(m_setupIniPath.toStdString(), &existed);
    ApplyLanguage(existed ? LoaderTexts::FromSetupValue(ini.ReadString(SetupKeys::Language.section,
                                                                       SetupKeys::Language.name,
                                                                       SetupKeys::DefaultLanguage))
                          : LoaderTexts::Language::English);
    // A zero-delay timer starts the run from the event loop, after this show event has returned.
    if (mode > 0)
        QTimer::singleShot(0, this, &TfmRXFlashForm::VrShadowButton2Click);
}

void TfmRXFlashForm::ApplyLanguage(LoaderTexts::Language language)
{
    m_language = language;
    const auto& c = LoaderTexts::Caption(language);
    Label_FileToLoad->setText(text(c.fileToLoad));
    setCaption(VrShadowButton1, c.selectFile);
    setCaption(VrShadowButton2, c.program);
    ComboBox_Ports->setPlaceholderText(text(c.selectPort));
    showPort();
    ComboBox_Ver->clear();
    ComboBox_Ver->addItems({text(c.version2), text(c.version34)});
    // The box shows the version a run will use.
    ComboBox_Ver->setCurrentIndex(static_cast<int>(bootLoaderVersion));
    pr_status->setText(text(c.status));
    m_programMenu->setTitle(text(c.applicationMenu));
    Zakocz1->setText(text(c.exit));
    m_languageMenu->setTitle(text(c.languageMenu));
    // m_messages is rebuilt in LoaderMessage order, since ShowProgress and endOfRun look texts up
    // by that index.
    m_messages.clear();
    for (int i = 0; i < MessageCount; ++i)
        m_messages << text(LoaderTexts::Message(language, static_cast<LoaderMessage>(i)));
    (language == LoaderTexts::Language::Polish ? Polski1 : English1)->setChecked(true);
}

bool TfmRXFlashForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the key, so the focused control never sees it.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TfmRXFlashForm::FormKeyDown(QKeyEvent* event)
{
    const bool noModifiers =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // Escape or F10 without Shift, Ctrl or Alt asks to close; closeEvent still refuses while a run
    // is going.
    if (noModifiers && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F10)) {
        close();
        return true;
    }
    return false;
}

void TfmRXFlashForm::closeEvent(QCloseEvent* event)
{
    // Leaving in the middle of a run would leave the ECU half programmed.
    if (m_worker) {
        event->ignore();
        return;
    }
    // The information dialog is a separate top-level window and would otherwise stay open.
    Form_Info->close();
    QMainWindow::closeEvent(event);
}

void TfmRXFlashForm::VrShadowButton1Click()
{
    // The dialog opens in the current file's folder; a cancelled dialog returns an empty path and
    // the field keeps its text.
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), QFileInfo(FileName->text()).path(),
                                     text(LoaderTexts::Caption(m_language).fileFilter));
    if (!chosen.isEmpty())
        FileName->setText(chosen);
}

void TfmRXFlashForm::ComboBox_PortsChange(int index)
{
    // activated fires only on a user's choice; index -1 means nothing is chosen.
    if (index < 0)
        return;
    const QString chosen = ComboBox_Ports->itemText(index);
    // A port is taken only if it can be opened now; otherwise the message shows and the previous
    // port is selected again.
    if (SerialComPort::Probe(chosen)) {
        portName = chosen;
    } else {
        ShowPlainMessage(text(LoaderTexts::Caption(m_language).couldNotOpenPort), this);
        showPort();
    }
}

void TfmRXFlashForm::ComboBox_VerChange(int index)
{
    // Only the two known versions are accepted; any other index leaves the version unchanged.
    if (index == static_cast<int>(BootLoaderVersion::Version2) ||
        index == static_cast<int>(BootLoaderVersion::Version34))
        bootLoaderVersion = static_cast<BootLoaderVersion>(index);
}

void TfmRXFlashForm::English1Click()
{
    ApplyLanguage(LoaderTexts::Language::English);
}

void TfmRXFlashForm::Polski1Click()
{
    ApplyLanguage(LoaderTexts::Language::Polish);
}

void TfmRXFlashForm::Zakocz1Click()
{
    close();
}

void TfmRXFlashForm::setButtonsEnabled(bool enabled)
{
    VrShadowButton1->setEnabled(enabled);
    VrShadowButton2->setEnabled(enabled);
}

void TfmRXFlashForm::VrShadowButton2Click()
{
    // While a run is going, a second click or the automatic start does nothing.
    if (m_worker)
        return;
    // Not a regular file (a folder, a pipe that would block): nothing to read.
    const QString path = FileName->text();
    TMemoryStream ciphered;
    std::string error;
    if (!QFileInfo(path).isFile() || ReadFirmwareFile(QFile::encodeName(path).toStdString(),
                                                      ciphered, error) != FirmwareRead::Ok) {
        // No worker is started, so noRun ends the run at once with the file message.
        noRun(LoaderResult::FileNotOpened,
              m_messages.value(static_cast<int>(LoaderMessage::FileFailed)));
        return;
    }
    TMemoryStream plain;
    const FirmwareOpening opening = OpenFirmware(ciphered, m_settings, plain);
    switch (opening.status) {
    case FirmwareOpening::Status::Ok:
        break;
    case FirmwareOpening::Status::NotDeciphered:
        noRun(LoaderResult::FileNotDeciphered,
              text(LoaderTexts::Caption(m_language).cannotDecipher));
        return;
    case FirmwareOpening::Status::Refused:
        // Nothing reaches the ECU unless the whole text can be programmed.
        noRun(LoaderResult::FirmwareRefused,
              QString::fromStdString(LoaderTexts::Refusal(m_language, opening.check)));
        return;
    }

    setButtonsEnabled(false);
    // Resetting these lets the first step of this run be echoed and marks no exit as pending.
    m_pendingExitMs = -1;
    m_lastEchoed = -1;
    // The worker gets its own copy of the plain text; the deciphered buffer is then zeroed so the
    // text does not stay in it.
    QByteArray firmware(reinterpret_cast<const char*>(plain.data()),
                        static_cast<qsizetype>(plain.size()));
    std::fill(plain.begin(), plain.end(), 0);
    m_worker =
        std::make_unique<TRS_Thread>(portName, std::move(firmware), bootLoaderVersion, m_settings);
    // finished is emitted from the worker's thread, so Qt queues WorkerTerminated to this window's
    // thread.
    connect(m_worker.get(), &TRS_Thread::Progress, this, &TfmRXFlashForm::ShowProgress);
    connect(m_worker.get(), &QThread::finished, this, &TfmRXFlashForm::WorkerTerminated);
    m_worker->start();
}

void TfmRXFlashForm::ShowProgress(int progress, LoaderMessage message)
{
    // value() gives an empty text for an index outside the table.
    const QString status = m_messages.value(static_cast<int>(message));
    pr_status->setText(status);
    CGauge1->setValue(progress);
    // Repeated progress reports with the same message echo its text once; failures are left to
    // endOfRun.
    if (commandLineMode() && !isFailure(message) && static_cast<int>(message) != m_lastEchoed) {
        m_lastEchoed = static_cast<int>(message);
        echo(stdout, status);
    }
}

void TfmRXFlashForm::WorkerTerminated()
{
    if (!m_worker)
        return;
    // wait() makes sure the thread has fully stopped before its result is read and the object is
    // destroyed.
    m_worker->wait();
    const LoaderResult code = m_worker->Result();
    // Clearing m_worker before endOfRun lets a scheduled close succeed and a new run start.
    m_worker.reset();
    endOfRun(code);
}

void TfmRXFlashForm::noRun(LoaderResult code, const QString& status)
{
    // The status is set first because endOfRun echoes the status line on a failure.
    pr_status->setText(status);
    endOfRun(code);
}

void TfmRXFlashForm::endOfRun(LoaderResult code)
{
    result = code;
    if (code == LoaderResult::Success) {
        // Success shows its message in the information dialog; a failure stays in the status line.
        Form_Info->ShowMessage(m_messages.value(static_cast<int>(LoaderMessage::Success)), true);
    } else if (commandLineMode()) {
        echo(stderr, QStringLiteral("RXFlash: ") + pr_status->text());
    }
    // Modes 2 and 3 exit half a second after success; mode 3 also exits two seconds after a
    // failure; otherwise the window stays and its buttons return.
    if ((mode == 2 || mode == 3) && code == LoaderResult::Success)
        scheduleExit(500, code);
    else if (mode == 3 && code != LoaderResult::Success)
        scheduleExit(2000, code);
    else
        setButtonsEnabled(true);
}

void TfmRXFlashForm::scheduleExit(int delayMs, LoaderResult code)
{
    // m_pendingExitMs records the exit delay of this run; -1 means no exit is pending.
    m_pendingExitMs = delayMs;
    QTimer::singleShot(delayMs, this, [this, code] {
        // The window closes before the program exits; m_worker is already cleared by then, so
        // closeEvent accepts.
        close();
        if (exitProgram)
            exitProgram(ExitCode(code));
    });
}
