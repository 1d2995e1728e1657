/*
 * Tests how StartupSettings reads the setup ini and how Startup applies it. The cases cover the
 * defaults when there is no file, an oversized file left unread with one message, and language and
 * port taken from the file. They also cover a command-line port that wins for one run only, the
 * fallback from a remembered port that is gone, saving without losing other keys, and start-up
 * messages held until the main window is shown. Each test writes through the fixture's
 * `shown.iniPath()` and reads through `SetupIniPath()`, and the tests expect both to name the same
 * file.
 */
#include "shell/StartupSettings.h"

#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "history/HistoryRecorder.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/SimComPort.h"
#include "widgets/ShadowButton.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test
{
protected:
    // The Translator is a process-wide instance, and ApplySettings or cbJezykChange can leave it
    // in Polish. Setting "en" back here keeps the next test from starting in another language.
    ~StartupTest() override { Translator::instance().setLanguage("en"); }

    void writeIni(const QByteArray& text)
    {
        QFile file(shown.iniPath());
        // An ASSERT inside a void helper only leaves the helper, so a failed open stops the write
        // but the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Supplies the folder and ini path the tests write to, and collects the messages shown; its
    // `plain` list is cleared before a form is shown.
    ShownMessages shown;
};

TEST_F(StartupTest, WithoutSetupIniTheDefaultsStay)
{
    StartupSettings settings = StartupSettings::Read(SetupIniPath());
    EXPECT_FALSE(settings.fileExisted);
    EXPECT_EQ(settings.language, "en");
    EXPECT_EQ(settings.comPort, StartupSettings::DefaultComPort());
    Startup startup(std::make_unique<SimComPort>());
    // An empty override means the port from the settings is used.
    startup.ApplySettings(settings, {});
    EXPECT_EQ(startup.Main()->Connection().PortName(), StartupSettings::DefaultComPort());
    // Read must only look. An absent file stays absent, so defaults alone never write a settings
    // file.
    EXPECT_FALSE(QFile::exists(shown.iniPath())) << "reading must not create the file";
}

TEST_F(StartupTest, ASetupIniTooLargeToReadIsNamedOnceAndLeftAsItIs)
{
    QByteArray big = "[Locale]\r\nLanguage=pl\r\n";
    // The language key sits at the very start and 300 KiB of ';' follows it. Expecting "en" proves
    // the whole file is refused rather than read up to some limit.
    big.append(QByteArray(300 * 1024, ';'));
    writeIni(big);
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    EXPECT_TRUE(settings.fileExisted);
    EXPECT_EQ(settings.language, "en") << "nothing is taken from a file left unread";
    const QString message = settings.ReadErrorMessage();
    EXPECT_TRUE(message.startsWith("The settings file could not be read."))
        << message.toStdString();
    EXPECT_TRUE(message.contains(SetupIniPath())) << message.toStdString();
    // A file that does not exist is no read error and gives no message.
    EXPECT_TRUE(StartupSettings::Read(shown.folder() + "/absent.ini").ReadErrorMessage().isEmpty());

    writeIni("[Locale]\r\nLanguage=pl\r\n");
    // Once the file is small again the message is gone, so it describes the current read only.
    EXPECT_TRUE(StartupSettings::Read(SetupIniPath()).ReadErrorMessage().isEmpty());
}

TEST_F(StartupTest, SetupIniChoosesLanguageAndPortAndCommandLinePortWinsForTheRun)
{
    writeIni("[Locale]\r\nLanguage=pl\r\n[Connection]\r\nComPort=ttyUSB3\r\n");
    StartupSettings settings = StartupSettings::Read(SetupIniPath());
    {
        // The inner block destroys this Startup before the second one below is built.
        Startup startup(std::make_unique<SimComPort>());
        startup.ApplySettings(settings, {});
        EXPECT_EQ(startup.Main()->Connection().PortName(), "ttyUSB3");
        // The Polish label keeps the English layout of three spaces, the key name and two spaces.
        EXPECT_EQ(startup.Main()->Button_Config->text(), "   F2  Konfiguracja");
        EXPECT_EQ(startup.Options()->cbJezyk->currentText(), "Polski");
    }
    Startup startup(std::make_unique<SimComPort>());
    startup.ApplySettings(settings, "/dev/pts/9");
    EXPECT_EQ(startup.Main()->Connection().PortName(), "/dev/pts/9");
    // Reading the file again still gives the ini's port, so the command-line port is used for the
    // run but never written back.
    EXPECT_EQ(StartupSettings::Read(SetupIniPath()).comPort, "ttyUSB3") << "not saved";
}

TEST_F(StartupTest, PortFromTheCommandLineIsUsedAsGivenAndItsFailureNamesIt)
{
    writeIni("[Connection]\r\nComPort=ttyUSB3\r\n");
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    // Runs once with no override and once with "/dev/ttyACM7"; neither ttyUSB3 nor the override is
    // among the ports the simulated system offers.
    for (QString override : {QString(), QString("/dev/ttyACM7")}) {
        auto port = std::make_unique<SimComPort>();
        SimComPort* sim = port.get();
        sim->SetPorts({"ttyS0", "ttyS1"});
        Startup startup(std::move(port));
        startup.ApplySettings(settings, override);
        shown.plain.clear();
        // FormShow starts the connection attempt, and processEvents lets queued work from it run
        // before the checks.
        startup.Main()->FormShow();
        QCoreApplication::processEvents();
        EcuConnection& ecu = startup.Main()->Connection();
        if (override.isEmpty()) {
            // A remembered port that is gone gives way to one the system has.
            EXPECT_EQ(ecu.PortName(), "ttyS1");
            EXPECT_TRUE(sim->IsOpen());
        } else {
            EXPECT_EQ(ecu.PortName(), override);
            // A port given on the command line is not swapped for one the system has. It stays
            // closed, and the Info dialog names it.
            EXPECT_FALSE(sim->IsOpen());
            EXPECT_TRUE(startup.Info()->Text().contains("/dev/ttyACM7"))
                << startup.Info()->Text().toStdString();
        }
    }
}

TEST_F(StartupTest, UnofferedLanguageSelectsNoLanguageItem)
{
    writeIni("[Locale]\r\nLanguage=de\r\n");
    Startup startup(std::make_unique<SimComPort>());
    startup.ApplySettings(StartupSettings::Read(SetupIniPath()), {});
    // "de" matches no combo item, so no item is selected (index -1), and the port still falls back
    // to the default.
    EXPECT_EQ(startup.Options()->cbJezyk->currentIndex(), -1);
    EXPECT_EQ(startup.Main()->Connection().PortName(), StartupSettings::DefaultComPort());
}

TEST_F(StartupTest, SavedPortAndLanguageAreReadBackAndOtherKeysKept)
{
    // An unrelated key the save must keep.
    writeIni("[Folders]\r\nCarsConfiguration=/srv/cars\r\n");
    auto port = std::make_unique<SimComPort>();
    port->SetPorts({"ttyUSB0"});
    Startup startup(std::move(port));
    startup.Main()->Connection().SetPortName("ttyUSB0");
    // SaveComPort stores the connection's current port, and SelectLanguage followed by
    // cbJezykChange applies and stores "pl".
    startup.Options()->SaveComPort();
    startup.Options()->SelectLanguage("pl");
    startup.Options()->cbJezykChange();
    StartupSettings settings = StartupSettings::Read(SetupIniPath());
    EXPECT_EQ(settings.comPort, "ttyUSB0");
    EXPECT_EQ(settings.language, "pl");
    QFile file(shown.iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file is checked because StartupSettings exposes only language and port.
    EXPECT_TRUE(file.readAll().contains("CarsConfiguration=/srv/cars"));
}

// What start-up has to say ("history is off…") was shown while the splash was up and ended
// behind the main window that came after it: it waits for the main window and opens over it.
TEST_F(StartupTest, MessagesOfTheStartWaitForTheMainWindowAndOpenOverIt)
{
    // A settings file an editor saved as UTF-16, and a history file that is no database.
    writeIni(QByteArray("\xFF\xFE[\0L\0o\0c\0a\0l\0e\0]\0", 18));
    // 8192 bytes of 'x' are not an SQLite database, so OpenHistory has to report that history is
    // off.
    QFile history(shown.folder() + "/history.sqlite");
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.write(QByteArray(8192, 'x'));
    history.close();

    // Which of the two windows was shown last, as the window system stacks them.
    struct ShowOrder : QObject
    {
        QList<QObject*> shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Records each widget as it receives Show. Returning false lets the event still reach
            // the widget.
            if (event->type() == QEvent::Show)
                shown << watched;
            return false;
        }
    } order;

    Startup startup(std::make_unique<SimComPort>());
    // Must come before any Say so that messages are queued instead of shown under the splash.
    startup.HoldMessages();
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    startup.ApplySettings(settings, {});
    startup.Say(settings.ReadErrorMessage());
    HistoryLocation location;
    location.sqliteFile = history.fileName();
    startup.OpenHistory(location);
    // The splash's own loop.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(startup.Info()->isVisible()) << "shown under the splash";
    // One message is for the unreadable settings file and one for the history.
    ASSERT_EQ(startup.HeldMessages().size(), 2) << startup.HeldMessages().join('\n').toStdString();

    // The filters go on only after the splash loop, so only the shows caused by ShowMain are
    // recorded.
    startup.Main()->installEventFilter(&order);
    startup.Info()->installEventFilter(&order);
    startup.ShowMain();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(startup.Info()->isVisible());
    // Main is shown first and Info second, so Info ends up stacked above it.
    EXPECT_EQ(order.shown, (QList<QObject*>{startup.Main(), startup.Info()}));
    // Both in the one dialog: a second message would have replaced the first.
    const QString text = startup.Info()->Text();
    EXPECT_TRUE(text.startsWith("The settings file could not be read.")) << text.toStdString();
    EXPECT_TRUE(text.contains("history is off")) << text.toStdString();
    // Showing the held messages empties the queue.
    EXPECT_TRUE(startup.HeldMessages().isEmpty());

    // From then on a message is shown when it is said.
    startup.Info()->close();
    startup.Say("Later words");
    EXPECT_EQ(startup.Info()->Text(), "Later words");
    // The filters are removed and the windows closed before the locals are destroyed.
    startup.Main()->removeEventFilter(&order);
    startup.Info()->removeEventFilter(&order);
    startup.Info()->close();
    startup.Main()->hide();
}

} // namespace
