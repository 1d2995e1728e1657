/*
 * Exercises the loader window TfmRXFlashForm in an offscreen Qt application: language from
 * Setup.ini and the menu, port choice, files refused before any run, exit timing for each
 * command-line mode, the success dialog against a pseudo-terminal ECU server, and closing during a
 * run. The fixture writes Setup.ini and Blowfish-enciphered firmware into a temporary directory.
 * It opens the window from parsed command-line arguments and records exit codes through the
 * window's exitProgram hook instead of ending the process. Runs report from a worker, so tests
 * pump the event loop with waitFor until a status text or exit code appears. Modal dialogs and
 * plain messages go through process-wide handlers, which TearDown resets.
 */
#include "SRecordText.h"
#include "cipher/Blowfish.h"
#include "dialogs/Unit_Info.h"
#include "loader/FirmwareFile.h"
#include "loader/LoaderSettings.h"
#include "loader/ui/Fmrxflash.h"
#include "sim/PtyEcuServer.h"
#include "sim/SimBootLoader.h"
#include "support/Screenshot.h"
#include "widgets/Form.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Lets the event loop run until `done` holds or a generous limit passes.
template <typename Condition> bool waitFor(Condition done, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for up to 20 ms and then sleeps 2 ms, so reports queued by the
    // worker reach the window. The final value of the condition is returned even after the limit,
    // and callers wrap it in ASSERT.
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

class RXFlashWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // The handlers are process-wide, so they are cleared after each test to keep one test's
        // handler from catching the next test's dialogs and messages.
        TForm::SetModalHandler({});
        SetPlainMessageHandler({});
    }

    QString setupIni() const { return dir.filePath("Setup.ini"); }
    void writeSetup(const QByteArray& content)
    {
        QFile file(setupIni());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QString writeFirmware(const std::string& text)
    {
        TBlowfish cipher;
        // The cipher is keyed by KeyFirmwareCipher from default settings. Tests that need a
        // firmware file the window accepts write it through here, while plain files go through
        // writeFile.
        KeyFirmwareCipher(cipher, LoaderSettings{});
        TMemoryStream plain(text.begin(), text.end()), ciphered;
        cipher.EncStream(plain, ciphered);
        return writeFile("firmware.cp4", QByteArray(reinterpret_cast<const char*>(ciphered.data()),
                                                    static_cast<qsizetype>(ciphered.size())));
    }
    std::unique_ptr<TfmRXFlashForm> open(const QStringList& arguments)
    {
        std::vector<std::string> args;
        for (const QString& argument : arguments)
            args.push_back(argument.toStdString());
        // The arguments go through LoaderCommandLine::Parse as a real command line would, and the
        // window reads Setup.ini from the temporary directory.
        auto window =
            std::make_unique<TfmRXFlashForm>(LoaderCommandLine::Parse(args, false), setupIni());
        // Replacing exitProgram means that ending the program only records its code, so one test
        // can open several windows in turn.
        window->exitProgram = [this](int code) { exitCodes.push_back(code); };
        window->show();
        return window;
    }

    QTemporaryDir dir;
    std::vector<int> exitCodes;
};

// The data the success test later reads back from the server's flash at 0x1000 and 0x012345.
const std::string Image = "S1071000DEADBEEFB0\r\nS2080123450A0B0C0D60\r\nS9031000EC\r\n";

// A pseudo-terminal whose other end never answers: a run stays in its reset step.
class SilentPort
{
public:
    SilentPort()
    {
        // posix_openpt, grantpt, unlockpt and then ptsname give the slave's path. If any step
        // fails, the path stays empty, and tests assert on that before using it.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~SilentPort()
    {
        // The master is closed only if it was opened; nothing reads from it while it lives, so the
        // other end never answers.
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};

// Ends the test program when a step that must not hang has not finished in time.
class HangGuard
{
public:
    explicit HangGuard(const char* what, std::chrono::seconds limit) : m_what(what)
    {
        // The watcher waits up to the limit for m_finished. If the destructor hasn't set it by
        // then, the watcher prints the step and calls _Exit(3), ending the process without
        // unwinding, so a hang stops the test program instead of blocking it forever.
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "hung: %s\n", m_what);
                std::_Exit(3);
            }
        });
    }
    ~HangGuard()
    {
        {
            // The flag is set under the mutex before notifying, so the watcher's predicate sees it
            // and cannot miss the wakeup.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // Joining before the members are destroyed keeps the watcher from touching a freed mutex
        // or condition variable.
        m_thread.join();
    }

private:
    // Kept as a pointer, so the text must outlive the guard; callers pass string literals.
    const char* m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

TEST_F(RXFlashWindow, LanguageComesFromSetupIniAndUnknownValuesGiveEnglish)
{
    struct Case
    {
        const char* setup; // nullptr: no Setup.ini
        const char* programCaption;
        const char* status;
    };
    // No Setup.ini and an unrecognised code such as de both fall back to English.
    const Case cases[] = {
        {nullptr, "Program...", "Programming status"},
        {"[Locale]\r\nLanguage=pl\r\n", "Programuj...", "Status programowania"},
        {"[Locale]\r\nLanguage=en\r\n", "Program...", "Programming status"},
        {"[Locale]\r\nLanguage=de\r\n", "Program...", "Programming status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup ? c.setup : "none");
        // The previous case's Setup.ini is removed so a case with no file really has none.
        QFile::remove(setupIni());
        if (c.setup)
            writeSetup(c.setup);
        auto window = open({});
        EXPECT_EQ(window->VrShadowButton2->text(), QString::fromUtf8(c.programCaption));
        EXPECT_EQ(window->pr_status->text(), QString::fromUtf8(c.status));
    }
}

TEST_F(RXFlashWindow, MenuSwitchesLanguageAndTheVersionBoxKeepsTheChosenVersion)
{
    auto window = open({});
    // Index 0 is boot loader version 2. After the switch to Polish, the box still shows that
    // entry, now with its Polish text.
    window->ComboBox_Ver->setCurrentIndex(0);
    window->ComboBox_VerChange(0);
    window->Polski1Click();
    EXPECT_TRUE(window->Polski1->isChecked());
    EXPECT_FALSE(window->English1->isChecked());
    EXPECT_EQ(window->ComboBox_Ver->currentText(), QString::fromUtf8("Wer. bootloadera 2"));
    EXPECT_EQ(window->bootLoaderVersion, BootLoaderVersion::Version2);
    // The status texts follow the language too.
    window->FileName->setText(dir.filePath("missing.cp4"));
    window->VrShadowButton2Click();
    EXPECT_EQ(window->pr_status->text(), QString::fromUtf8("Błąd odczytu pliku"));
}

TEST_F(RXFlashWindow, ModeZeroWithPortWaitsWithThatPortShownAndChosen)
{
    // Mode 0 with port argument 3 gives /dev/ttyS2, one below the number given, and mode 0 starts
    // no run by itself.
    auto window = open({"0", "3"});
    EXPECT_EQ(window->mode, 0);
    EXPECT_EQ(window->portName, QStringLiteral("/dev/ttyS2"));
    EXPECT_TRUE(window->FileName->text().isEmpty());
    EXPECT_EQ(window->ComboBox_Ports->currentText(), QStringLiteral("/dev/ttyS2"));
    // Any queued start is delivered first, so "not running" reflects mode 0 and not an unprocessed
    // event.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Running());
    EXPECT_EQ(window->pr_status->text(), QStringLiteral("Programming status"));

    // Without a port the box asks for one.
    auto bare = open({});
    EXPECT_EQ(bare->ComboBox_Ports->currentIndex(), -1);
    EXPECT_EQ(bare->ComboBox_Ports->placeholderText(), QStringLiteral("Select port"));
}

TEST_F(RXFlashWindow, PortHandedOverByTheCalibrationProgramIsShownInBothLanguages)
{
    // A pseudo-terminal is in no system port list; the calibration program hands it whole.
    SilentPort port;
    // An empty path means the pseudo-terminal could not be set up.
    ASSERT_FALSE(port.path().isEmpty());
    auto window = open({"0", port.path()});
    window->resize(900, 360);
    EXPECT_EQ(window->portName, port.path());
    EXPECT_EQ(window->ComboBox_Ports->currentText(), port.path());
    EXPECT_EQ(window->ComboBox_Ports->findText(port.path()),
              window->ComboBox_Ports->currentIndex());
    SaveScreenshot(window.get(), "rxflash-handed-port-en");

    // Switching the language keeps the port shown, and a port that cannot be chosen leaves
    // the handed one shown as well as used.
    window->Polski1Click();
    EXPECT_EQ(window->ComboBox_Ports->currentText(), port.path());
    SaveScreenshot(window.get(), "rxflash-handed-port-pl");

    // A refused file names its line in the status, which wraps rather than widening.
    window->FileName->setText(writeFirmware(Record('1', 0x1000, {1, 2}) + "\r\n S10510001122B7"));
    window->VrShadowButton2Click();
    EXPECT_EQ(window->pr_status->text(),
              QString::fromUtf8(
                  "Plik oprogramowania zawiera wiersz, który nie jest rekordem S, wiersz 2"));
    SaveScreenshot(window.get(), "rxflash-refused-pl");
    window->English1Click();
    // Clicking again after the switch to English refuses the same file, and still no run starts.
    window->VrShadowButton2Click();
    EXPECT_FALSE(window->Running());
    SaveScreenshot(window.get(), "rxflash-refused-en");
    // Swallows the message box that the failed port choice below raises.
    SetPlainMessageHandler([](const QString&) {});
    window->ComboBox_Ports->addItem(dir.filePath("no-such-port"));
    window->ComboBox_PortsChange(window->ComboBox_Ports->count() - 1);
    EXPECT_EQ(window->portName, port.path());
    EXPECT_EQ(window->ComboBox_Ports->currentText(), port.path());
}

TEST_F(RXFlashWindow, FileThatCannotBeProgrammedStartsNoRunAndIsRefusedOnce)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> content; // nothing: no file at all
        bool cipher;
        const char* status;
        LoaderResult result;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, "Error opening file", LoaderResult::FileNotOpened},
        {"plain text", QByteArray("S1071000DEADBEEFB0\r\n"), false,
         "The firmware file cannot be deciphered", LoaderResult::FileNotDeciphered},
        {"foreign", QByteArray(16, '\x42'), false, "The firmware file cannot be deciphered",
         LoaderResult::FileNotDeciphered},
        {"empty", QByteArray(), false, "The firmware file cannot be deciphered",
         LoaderResult::FileNotDeciphered},
        {"no data record", QByteArray("S00600004844521B\r\nS9030000FC\r\n"), true,
         "The firmware file holds no data record", LoaderResult::FirmwareRefused},
        {"records after an empty line", QByteArray("S1071000DEADBEEFB0\r\n\r\nS1052000334463\r\n"),
         true, "The firmware file has an empty line, line 2", LoaderResult::FirmwareRefused},
        {"wrong checksum", QByteArray("S1071000DEADBEEFB0\r\nS1052000334464\r\n"), true,
         "The firmware file has a record with a wrong checksum, line 2",
         LoaderResult::FirmwareRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without content, the path names a file that was never written, for the missing case.
        QString path = dir.filePath("absent.cp4");
        if (c.content)
            path = c.cipher ? writeFirmware(c.content->toStdString())
                            : writeFile("bad.cp4", *c.content);
        // Mode 3 with a port that would fail: the file is refused before the port is tried,
        // and the program ends with the file's result.
        exitCodes.clear();
        // Arguments are mode, port, file. The port can't be opened, yet the exit code must be the
        // file's result.
        auto window = open({"3", dir.filePath("no-such-port"), path});
        ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }, 20000));
        EXPECT_EQ(exitCodes, std::vector<int>{ExitCode(c.result)});
        EXPECT_EQ(window->result, c.result);
        EXPECT_EQ(window->pr_status->text(), QString::fromUtf8(c.status));
        // The gauge stays at 0 because no run was started.
        EXPECT_EQ(window->CGauge1->value(), 0);

        // Mode 0: the window stays usable.
        auto waiting = open({});
        waiting->FileName->setText(path);
        waiting->VrShadowButton2Click();
        EXPECT_FALSE(waiting->Running());
        EXPECT_EQ(waiting->pr_status->text(), QString::fromUtf8(c.status));
        EXPECT_TRUE(waiting->VrShadowButton2->isEnabled());
        // -1 means no exit is scheduled in mode 0.
        EXPECT_EQ(waiting->PendingExitMs(), -1);
    }
}

TEST_F(RXFlashWindow, PortThatCannotBeChosenKeepsThePreviousOne)
{
    QStringList messages;
    SetPlainMessageHandler([&](const QString& text) { messages << text; });
    auto window = open({"0", "/dev/previous"});
    window->ComboBox_Ports->addItem(dir.filePath("no-such-port"));
    window->ComboBox_PortsChange(window->ComboBox_Ports->count() - 1);
    EXPECT_EQ(messages, QStringList{"Could not open port!"});
    EXPECT_EQ(window->portName, QStringLiteral("/dev/previous"));
}

TEST_F(RXFlashWindow, FailedRunInModeThreeEndsTheProgramAfterTwoSeconds)
{
    struct Case
    {
        const char* mode;
        int pendingExitMs;
    };
    // Only mode 3 schedules an exit, 2000 ms after the failure. Modes 2 and 1 leave -1 and
    // re-enable the program button.
    for (auto c : {Case{"3", 2000}, Case{"2", -1}, Case{"1", -1}}) {
        SCOPED_TRACE(c.mode);
        exitCodes.clear();
        auto window = open({c.mode, dir.filePath("no-such-port"), writeFirmware(Image)});
        // The run ends quickly: wait for its report rather than for it to be seen running.
        ASSERT_TRUE(waitFor([&] {
            return !window->Running() &&
                   window->pr_status->text() == QStringLiteral("!!! Error opening com port");
        }));
        EXPECT_EQ(window->result, LoaderResult::PortNotOpened);
        EXPECT_EQ(window->pr_status->text(), QStringLiteral("!!! Error opening com port"));
        EXPECT_EQ(window->PendingExitMs(), c.pendingExitMs);
        EXPECT_EQ(window->VrShadowButton2->isEnabled(), c.pendingExitMs < 0);
        if (c.pendingExitMs > 0) {
            ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }, 20000));
            // PortNotOpened ends the program with code 1.
            EXPECT_EQ(exitCodes, std::vector<int>{1});
        }
    }
}

TEST_F(RXFlashWindow, SuccessfulRunShowsTheSuccessDialogThenEndsInModeTwo)
{
    PtyEcuServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    QStringList dialogTexts;
    // Each modal dialog is closed as soon as it is shown, after its text is recorded if it is an
    // info dialog, so the run can go on to its exit.
    TForm::SetModalHandler([&](TForm& form) {
        if (auto* info = qobject_cast<TForm_Info*>(&form))
            dialogTexts << info->Text();
        form.close();
    });
    writeSetup("[Locale]\r\nLanguage=pl\r\n");
    auto window = open({"2", QString::fromStdString(server.portPath()), writeFirmware(Image)});
    ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // After success in mode 2, the exit comes 500 ms later, sooner than the 2000 ms after a
    // failure in mode 3.
    EXPECT_EQ(window->PendingExitMs(), 500);
    EXPECT_EQ(dialogTexts, QStringList{QString::fromUtf8("Programowanie zakończone sukcesem")});
    EXPECT_EQ(window->CGauge1->value(), 100);
    std::vector<uint8_t> low, paged;
    // The flash is read inside withEcu and copied out, so the checks run on copies after the
    // callback returns.
    server.withEcu([&](SimEcu& ecu) {
        ASSERT_NE(ecu.bootLoader(), nullptr);
        low = ecu.bootLoader()->flashRead(0x1000, 4);
        paged = ecu.bootLoader()->flashRead(0x012345, 4);
    });
    EXPECT_EQ(low, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(paged, (std::vector<uint8_t>{10, 11, 12, 13}));
    server.stop();
}

TEST_F(RXFlashWindow, RunIsNeitherClosedNorLeftHangingWhenTheWindowGoesAway)
{
    SilentPort port;
    ASSERT_FALSE(port.path().isEmpty());
    auto window = open({"0", port.path(), writeFirmware(Image)});
    window->VrShadowButton2Click();
    ASSERT_TRUE(window->Running());
    // The silent port keeps the run in its reset step, which gives the rest of the test time to
    // act during a run.
    ASSERT_TRUE(waitFor([&] { return window->pr_status->text() == "Resetting device"; }, 20000));
    EXPECT_FALSE(window->VrShadowButton2->isEnabled());

    // Closing during a run is refused, by key and by menu.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the file name field, the way a user would press it there.
    QCoreApplication::sendEvent(window->FileName, &escape);
    window->Zakocz1Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Running());

    // The program's end destroys the window mid-run: the worker is stopped and joined, and
    // nothing it still reports reaches the destroyed window. The reset step alone lasts 15 s
    // and the worker reports when it ends, so a window that waited for the worker while the
    // worker waited for it would hang here.
    {
        // The 60 s limit is four times the 15 s reset step, so only a real deadlock trips it.
        HangGuard guard("destroying the loader window during a run", std::chrono::seconds(60));
        window.reset();
        // Events the worker queued before it was stopped are delivered here; none may reach the
        // destroyed window.
        QCoreApplication::processEvents();
    }
}

TEST_F(RXFlashWindow, EscapeAndF10CloseOnlyWithoutModifiers)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Only unmodified Escape and F10 close the window; Shift+Escape, Alt+F10 and plain F9 leave it
    // open.
    for (auto c :
         {Case{Qt::Key_Escape, Qt::NoModifier, true}, Case{Qt::Key_F10, Qt::NoModifier, true},
          Case{Qt::Key_Escape, Qt::ShiftModifier, false}, Case{Qt::Key_F10, Qt::AltModifier, false},
          Case{Qt::Key_F9, Qt::NoModifier, false}}) {
        auto window = open({});
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(window->FileName, &press);
        EXPECT_EQ(window->isVisible(), !c.closes) << c.key;
    }
}

int main(int argc, char** argv)
{
    // Tests run without a display unless the caller picks another platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any test builds a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
