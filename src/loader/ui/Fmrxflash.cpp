#include "loader/ui/Fmrxflash.h"

#include "dialogs/Unit_Info.h"
#include "i18n/IniFile.h"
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

#ifndef RXFLASH_VERSION_MAJOR
#define RXFLASH_VERSION_MAJOR 0
#define RXFLASH_VERSION_MINOR 0
#define RXFLASH_VERSION_PATCH 0
#define RXFLASH_VERSION_BUILD 0
#endif

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The buttons paint their caption themselves: the marked letter becomes an Alt shortcut.
void setCaption(ShadowButton* button, const char* caption)
{
    const QString marked = text(caption);
    button->setText(QString(marked).remove(QLatin1Char('&')));
    button->setShortcut(QKeySequence::mnemonic(marked));
}

} // namespace

TfmRXFlashForm::TfmRXFlashForm(const QStringList& arguments, const QString& setupIniPath,
                               QWidget* parent)
    : QMainWindow(parent), m_setupIniPath(setupIniPath)
{
    setObjectName(QStringLiteral("fmRXFlashForm"));
    setWindowTitle(QStringLiteral("RXFlash"));
    // Started from the calibration program, whose windows fill the screen and stay on top:
    // the loader must not open hidden behind them.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    exitProgram = [](int code) { QCoreApplication::exit(code); };
    Blowfish1.CipherMode = CBC;
    buildControls();
    FormCreate(arguments);
}

TfmRXFlashForm::~TfmRXFlashForm()
{
    m_worker.reset();
    delete Form_Info;
}

void TfmRXFlashForm::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("background"));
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
    CGauge1->setRange(0, 100);
    CGauge1->setValue(0);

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
    grid->setRowStretch(6, 1);

    m_programMenu = menuBar()->addMenu(QString());
    Zakocz1 = m_programMenu->addAction(QString());
    m_languageMenu = menuBar()->addMenu(QString());
    English1 = m_languageMenu->addAction(QStringLiteral("English"));
    Polski1 = m_languageMenu->addAction(QStringLiteral("Polski"));
    auto* languages = new QActionGroup(this);
    for (QAction* action : {English1, Polski1}) {
        action->setCheckable(true);
        languages->addAction(action);
    }

    // The loader's own copy of the information dialog: untranslated, its text set on show.
    Form_Info = new TForm_Info(nullptr, false);
    Form_Info->Label->setText(QStringLiteral("Programowanie zakończone sukcesem."));
    Form_Info->textOnShow = [this] { return m_statusText; };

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
    installEventFilter(this);
    resize(560, 300);
}

void TfmRXFlashForm::FormCreate(const QStringList& arguments)
{
    Label_prog->setText(QStringLiteral("RXFlash ") + QString::asprintf("v. %d.%d\n",
                                                                       RXFLASH_VERSION_MAJOR,
                                                                       RXFLASH_VERSION_MINOR));
    Label_build->setText(QString::asprintf("build: %d.%d.%d.%d\n", RXFLASH_VERSION_MAJOR,
                                           RXFLASH_VERSION_MINOR, RXFLASH_VERSION_PATCH,
                                           RXFLASH_VERSION_BUILD));

    m_settings = LoaderSettings::Load(m_setupIniPath.toStdString());
    m_keyText = m_settings.CipherKey();
    m_ivText = m_settings.CipherIV();

    fillPorts();

    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());
#ifdef Q_OS_WIN
    const bool windowsPorts = true;
#else
    const bool windowsPorts = false;
#endif
    const auto line = LoaderCommandLine::Parse(args, windowsPorts);
    if (line.applied) {
        mode = line.mode;
        portName = QString::fromStdString(line.portName);
        FileName->setText(QString::fromStdString(line.file));
    } else if (args.size() >= 2) {
        m_badCommandLine = true;
        m_commandLineProblem = QString::fromStdString(line.badArgument);
    }
    ComboBox_Ver->setCurrentIndex(bootLoaderVersion);
}

void TfmRXFlashForm::fillPorts()
{
    ComboBox_Ports->clear();
    ComboBox_Ports->addItems(SerialComPort::SystemPorts());
    ComboBox_Ports->setCurrentIndex(-1);
}

void TfmRXFlashForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfmRXFlashForm::FormShow()
{
    bool existed = false;
    const IniFile ini = IniFile::Load(m_setupIniPath.toStdString(), &existed);
    ApplyLanguage(existed ? LoaderTexts::FromSetupValue(ini.ReadString("Locale", "Language", "en"))
                          : LoaderTexts::English);
    if (m_badCommandLine) {
        pr_status->setText(text(LoaderTexts::Caption(m_language).badArgument) +
                           m_commandLineProblem);
        return;
    }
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
    ComboBox_Ports->setCurrentIndex(-1);
    ComboBox_Ver->clear();
    ComboBox_Ver->addItems({text(c.version2), text(c.version34)});
    // The box shows the version a run will use.
    ComboBox_Ver->setCurrentIndex(bootLoaderVersion);
    pr_status->setText(text(c.status));
    m_programMenu->setTitle(text(c.applicationMenu));
    Zakocz1->setText(text(c.exit));
    m_languageMenu->setTitle(text(c.languageMenu));
    m_messages.clear();
    for (int i = 0; i < MessageCount; ++i)
        m_messages << text(LoaderTexts::Message(language, i));
    (language == LoaderTexts::Polish ? Polski1 : English1)->setChecked(true);
}

bool TfmRXFlashForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TfmRXFlashForm::FormKeyDown(QKeyEvent* event)
{
    const bool noModifiers =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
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
    Form_Info->close();
    QMainWindow::closeEvent(event);
}

void TfmRXFlashForm::VrShadowButton1Click()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), QFileInfo(FileName->text()).path(),
                                     text(LoaderTexts::Caption(m_language).fileFilter));
    if (!chosen.isEmpty())
        FileName->setText(chosen);
}

void TfmRXFlashForm::ComboBox_PortsChange(int index)
{
    if (index < 0)
        return;
    const QString chosen = ComboBox_Ports->itemText(index);
    if (SerialComPort::Probe(chosen)) {
        portName = chosen;
    } else {
        ShowPlainMessage(text(LoaderTexts::Caption(m_language).couldNotOpenPort), this);
    }
}

void TfmRXFlashForm::ComboBox_VerChange(int index)
{
    if (index >= 0)
        bootLoaderVersion = index;
}

void TfmRXFlashForm::English1Click()
{
    ApplyLanguage(LoaderTexts::English);
}

void TfmRXFlashForm::Polski1Click()
{
    ApplyLanguage(LoaderTexts::Polish);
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
    if (m_worker)
        return;
    Blowfish1.LoadIVString(m_ivText);
    Blowfish1.InitialiseString(m_keyText);
    QFile file(FileName->text());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        pr_status->setText(m_messages.value(MessageFileFailed));
        Blowfish1.Burn();
        return;
    }
    setButtonsEnabled(false);
    const QByteArray content = file.readAll();
    TMemoryStream ciphered(content.begin(), content.end());
    TMemoryStream plain;
    if (!DecipherFirmware(Blowfish1, ciphered, plain)) {
        pr_status->setText(text(LoaderTexts::Caption(m_language).cannotDecipher));
        Blowfish1.Burn();
        setButtonsEnabled(true);
        return;
    }
    m_pendingExitMs = -1;
    result.store(0);
    QByteArray firmware(reinterpret_cast<const char*>(plain.data()),
                        static_cast<qsizetype>(plain.size()));
    std::fill(plain.begin(), plain.end(), 0);
    m_worker = std::make_unique<TRS_Thread>(portName, std::move(firmware), bootLoaderVersion,
                                            m_messages, m_settings, this);
}

void TfmRXFlashForm::ShowProgress(int progress, const QString& status, bool showSuccess)
{
    m_statusText = status;
    if (showSuccess)
        Form_Info->ShowModal();
    pr_status->setText(status);
    CGauge1->setValue(progress);
}

void TfmRXFlashForm::WorkerTerminated()
{
    Blowfish1.Burn();
    m_worker.reset();
    const int code = result.load();
    if ((mode == 2 || mode == 3) && code == ResultSuccess)
        scheduleExit(500, code);
    else if (mode == 3 && code != ResultSuccess)
        scheduleExit(2000, code);
    else
        setButtonsEnabled(true);
}

void TfmRXFlashForm::scheduleExit(int delayMs, int code)
{
    m_pendingExitMs = delayMs;
    QTimer::singleShot(delayMs, this, [this, code] {
        close();
        if (exitProgram)
            exitProgram(code);
    });
}
