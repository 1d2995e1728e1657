/*
 * Checks the options window against a program on a simulated port that lists three names, with
 * ttyS0 opened first. The helpers act for the installer. choosePort selects a name and runs the
 * change handler, enterReconnect types a value and presses Return, and iniValue reads Setup.ini
 * back to see what was saved. The tests cover the reconnect interval, choosing and looking up
 * ports, language changes, starting the loader, keys, the history server settings, pasted lines in
 * text fields, and a Setup.ini that cannot be read.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "history/HistoryRecorder.h"
#include "i18n/IniFile.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/ShadowButton.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class OptionsTest : public ::testing::Test
{
protected:
    OptionsTest()
    {
        auto port = std::make_unique<SimComPort>();
        sim = port.get();
        // ttyUSB1 is later refused by one test, so that only one of the three fails to open.
        sim->SetPorts({"ttyS0", "ttyUSB0", "ttyUSB1"});
        program = std::make_unique<Startup>(std::move(port), Startup::Windows::MainOnly);
        main = program->Main();
        main->Forms().Register(FormId::Info, &info);
        main->Forms().Register(FormId::Question, &question);
        main->Connection().SetPortName("ttyS0");
        main->Connection().OpenPort();
        options = std::make_unique<TForm_Options>(main->Context());
        main->Forms().Register(FormId::Options, options.get());
    }
    ~OptionsTest() override
    {
        Translator::instance().setLanguage("en");
        options.reset();
        program.reset();
    }

    QString iniValue(const char* section, const char* key) const
    {
        IniFile ini = IniFile::Load(shown.iniPath().toStdString());
        // The "<absent>" default tells a key that was never written apart from one saved as empty.
        return QString::fromStdString(ini.ReadString(section, key, "<absent>"));
    }

    void choosePort(const QString& name)
    {
        // A name that is not listed gives index -1, which clears the selection.
        options->ComboBox1->setCurrentIndex(options->ComboBox1->findText(name));
        // Setting the index does not run the handler, so the test calls it by hand.
        options->ComboBox1Change();
    }

    void enterReconnect(const QString& text)
    {
        options->Edit_Reconection_Time->setText(text);
        options->Edit_Reconection_TimeKeyDown(Qt::Key_Return);
    }

    ShownMessages shown;
    TForm_Info info;
    TForm_Question question;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    std::unique_ptr<TForm_Options> options;
};

TEST_F(OptionsTest, ReconnectFieldTakesOnlyWholeSecondsInRangeAndDefaultsToSeven)
{
    const QString refusal = "Entered number is incorrect.\nEnter whole seconds from 1 to 32.";
    struct Case
    {
        const char* text;
        int seconds;  // what the interval is afterwards
        bool refused; // with a message, the interval unchanged
    } cases[] = {
        {"12", 12, false}, {"", 7, false}, {"3.5", 9, true}, {"45", 9, true}, {"a1b2", 9, true},
    };
    for (const Case& c : cases) {
        // Each case starts from 9 seconds, so a refused entry shows as 9 left unchanged. Empty
        // text gives the default 7, and "3.5", "45" and "a1b2" are each refused.
        main->Connection().SetReconnectSeconds(9);
        shown.plain.clear();
        enterReconnect(c.text);
        EXPECT_EQ(main->Connection().ReconnectSeconds(), c.seconds) << c.text;
        EXPECT_EQ(shown.plain, c.refused ? QStringList{refusal} : QStringList{}) << c.text;
        if (!c.refused) {
            EXPECT_EQ(options->Edit_Reconection_Time->text(), QString::number(c.seconds));
        }
    }
}

TEST_F(OptionsTest, ReconnectTextWithoutDigitsIsRejectedAndChangesNothing)
{
    enterReconnect("5");
    enterReconnect("abc");
    EXPECT_EQ(shown.plain.size(), 1);
    // The refused text leaves 5 seconds in place, that is 5000 ms.
    EXPECT_EQ(main->Connection().ReconnectSeconds() * 1000, 5000);

    options->Edit_Reconection_Time->setText("20");
    options->Edit_Reconection_TimeKeyDown(Qt::Key_Tab);
    EXPECT_EQ(main->Connection().ReconnectSeconds() * 1000, 5000) << "only Enter confirms";
    // Leaving the field puts back the value in effect, "5", not the unconfirmed "20".
    options->Edit_Reconection_TimeExit();
    EXPECT_EQ(options->Edit_Reconection_Time->text(), "5") << "leaving discards the entry";
}

TEST_F(OptionsTest, ReconnectCheckboxAndShowFollowTheTimer)
{
    options->CheckBox_Reconection_Enabled->setChecked(false);
    // The checkbox state only reaches the connection through the click handler.
    options->CheckBox_Reconection_EnabledClick();
    EXPECT_FALSE(main->Connection().ReconnectEnabled());
    main->Connection().SetReconnectSeconds(11);
    main->Connection().SetReconnectEnabled(true);
    // FormShow reads the checkbox and the seconds back from the connection.
    options->FormShow();
    EXPECT_TRUE(options->CheckBox_Reconection_Enabled->isChecked());
    EXPECT_EQ(options->Edit_Reconection_Time->text(), "11");
}

TEST_F(OptionsTest, PortThatCannotBeOpenedIsRefusedAndNotSaved)
{
    sim->SetRefused({"ttyUSB1"});
    choosePort("ttyUSB1");
    EXPECT_EQ(shown.plain, QStringList{"Could not open port!"});
    // The port name stays ttyS0 but no port is open, so the failed attempt left the old port
    // closed.
    EXPECT_FALSE(main->Connection().Port().IsOpen());
    EXPECT_EQ(main->Connection().PortName(), "ttyS0");
    // Nothing is saved for a port that could not be opened.
    EXPECT_EQ(iniValue("Connection", "ComPort"), "<absent>");

    choosePort("ttyUSB0");
    EXPECT_EQ(main->Connection().PortName(), "ttyUSB0");
    EXPECT_TRUE(main->Connection().Port().IsOpen());
    EXPECT_EQ(iniValue("Connection", "ComPort"), "ttyUSB0");
}

TEST_F(OptionsTest, LanguageChangeRetranslatesKeepsThePortAndIsSaved)
{
    choosePort("ttyUSB0");
    int polish = options->cbJezyk->findText("Polski");
    ASSERT_GE(polish, 0);
    EXPECT_GE(options->cbJezyk->findText("English"), 0);
    options->cbJezyk->setCurrentIndex(polish);
    options->cbJezykChange();
    EXPECT_EQ(main->Connection().PortName(), "ttyUSB0");
    EXPECT_TRUE(main->Connection().Port().IsOpen());
    EXPECT_EQ(options->ComboBox1->currentText(), "ttyUSB0");
    // The main window is retranslated too, not only the options window.
    EXPECT_EQ(main->Button_Config->text(), "   F2  Konfiguracja");
    EXPECT_EQ(options->bWyszukajPorty->text(), "Wyszukaj porty");
    EXPECT_EQ(iniValue("Locale", "Language"), "pl");
}

TEST_F(OptionsTest, LookupPortsRefillsAndKeepsThePortInUseListedAndSelected)
{
    sim->SetPorts({"ttyACM0", "ttyS0"});
    options->bWyszukajPortyClick();
    EXPECT_EQ(options->ComboBox1->count(), 2);
    EXPECT_EQ(options->ComboBox1->currentText(), "ttyS0");

    // A pseudo-terminal in use is not in the system's list, and must not vanish from the box.
    sim->SetPorts({"ttyACM0", "ttyS0", "/dev/pts/7"});
    main->Connection().SetPortName("/dev/pts/7");
    main->Connection().OpenPort();
    sim->SetPorts({"ttyACM0", "ttyS0"});
    options->bWyszukajPortyClick();
    // Two ports from the system plus the pseudo-terminal in use make three entries.
    EXPECT_EQ(options->ComboBox1->count(), 3);
    EXPECT_EQ(options->ComboBox1->currentText(), "/dev/pts/7");
    EXPECT_EQ(main->Connection().PortName(), "/dev/pts/7");
}

TEST_F(OptionsTest, LoaderGetsTheWholePortNameAsOneArgumentAndReconnectResumesOnExit)
{
    QString folder = shown.folder();
    QString argsFile = folder + "/args.txt";
    QFile script(folder + "/" + TForm_Options::LoaderFileName());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line to a temporary file and then moves it into
    // place, so the file only appears whole.
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(argsFile)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    options->SetProgramFolder(folder);
    // The name contains spaces and a semicolon. The expected arguments are "0" and then the whole
    // name as a single argument.
    main->Connection().SetPortName("/dev/pts/4 ; touch x");
    main->Connection().Connect();

    options->Button_ProgramClick();
    // Starting the loader closes the port and stops both polling and reconnecting.
    EXPECT_FALSE(main->Connection().Port().IsOpen());
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_FALSE(main->Connection().ReconnectEnabled());
    EXPECT_TRUE(options->LoaderStarted);
    EXPECT_TRUE(main->StatusText().contains("press F12")) << main->StatusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(argsFile); }, 10000));
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "0\n/dev/pts/4 ; touch x\n");
    // No file named x exists, so nothing ran the text after the semicolon as a command.
    EXPECT_FALSE(QFile::exists(folder + "/x"));

    options->Button_ExitClick();
    EXPECT_FALSE(options->LoaderStarted);
    EXPECT_TRUE(main->Connection().ReconnectEnabled());
    // Closing the window turns reconnect back on but leaves the port closed.
    EXPECT_FALSE(main->Connection().Port().IsOpen()) << "the user reconnects with F12";
}

TEST_F(OptionsTest, MissingLoaderIsReportedAndTheLinkStaysStopped)
{
    options->SetProgramFolder(shown.folder());
    main->Connection().Connect();
    options->Button_ProgramClick();
    EXPECT_EQ(info.Text(), "No loader module RXFlash.exe \ndetected.");
    EXPECT_FALSE(options->LoaderStarted);
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_EQ(main->StatusText(), "Error connecting to ECU");
    options->Button_ExitClick();
    // When no loader was found, reconnect stays off after the window closes.
    EXPECT_FALSE(main->Connection().ReconnectEnabled()) << "no loader: nothing to resume";
    info.close();
}

TEST_F(OptionsTest, ALanguageChangeRetranslatesEveryRegisteredWindowOnceInItsOrder)
{
    // Counting appends its name to a shared list each time it is retranslated, which records both
    // how often and in what order.
    struct Counting : TForm
    {
        Counting(QString name, QStringList& order)
            : TForm(Kind::Dialog), m_name(std::move(name)), m_order(order)
        {
        }
        void TranslateComponents() override { m_order << m_name; }
        QString m_name;
        QStringList& m_order;
    };
    QStringList order;
    Counting registeredFirst(QStringLiteral("first"), order);
    Counting registeredSecond(QStringLiteral("second"), order);
    main->Forms().Register(FormId::History, &registeredFirst);
    main->Forms().Register(FormId::Debug, &registeredSecond);
    options->ApplyLanguage("pl");
    // Each registered window is retranslated once, in the order of registration.
    EXPECT_EQ(order, QStringList({"first", "second"}));
    EXPECT_EQ(main->Label_Menu->text(), QStringLiteral("GŁÓWNE MENU"));
    // Both forms are unregistered before these locals are destroyed, so main keeps no pointers to
    // them after the test.
    main->Forms().Register(FormId::History, nullptr);
    main->Forms().Register(FormId::Debug, nullptr);
}

TEST_F(OptionsTest, KeysCloseConnectOrDoNothing)
{
    options->ShowForm();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // F5 and Shift+Esc are not handled and the window stays shown. Plain Esc closes it, and F12
    // connects.
    EXPECT_FALSE(options->HandleKey(&f5));
    QKeyEvent shiftEsc(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(options->HandleKey(&shiftEsc));
    EXPECT_TRUE(options->isVisible());
    pressKey(options.get(), Qt::Key_F12);
    EXPECT_TRUE(main->Connection().Polling());
    pressKey(options.get(), Qt::Key_Escape);
    EXPECT_FALSE(options->isVisible());
}

// The history server's port is set in the window like its host, database and user, and the
// program takes it from the same key at its next start.
TEST_F(OptionsTest, HistoryServerPortIsShownSavedAndUsedFromTheSameKey)
{
    options->FormShow();
    EXPECT_EQ(options->SpinBox_HistoryPort->value(), 5432) << "PostgreSQL's own port by default";
    options->HistoryPortChange();
    EXPECT_EQ(iniValue("History", "Port"), "<absent>") << "an unchanged field writes nothing";

    options->SpinBox_HistoryPort->setValue(6543);
    options->HistoryPortChange();
    EXPECT_EQ(iniValue("History", "Port"), "6543");
    // The saved key is the one HistoryRecorder reads.
    EXPECT_EQ(HistoryRecorder::ConfiguredLocation().port, 6543);

    options->SpinBox_HistoryPort->setValue(1);
    options->FormShow();
    // An unsaved value in the spin box is replaced by the saved one when the window is shown
    // again.
    EXPECT_EQ(options->SpinBox_HistoryPort->value(), 6543) << "shown again as saved";
}

// Space connects from the options window, but never while the installer types in one of
// its text fields: the whole name is kept and saved.
TEST_F(OptionsTest, SpaceAndLettersTypedInATextFieldStayInTheField)
{
    options->ShowForm();
    options->Edit_Workshop->setFocus();
    QTest::keyClicks(options->Edit_Workshop, QStringLiteral("Warsztat Gazowy 2"));
    // Two backspaces remove " 2", and Return ends the edit, which saves the field.
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Backspace);
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Backspace);
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Return);
    EXPECT_EQ(options->Edit_Workshop->text(), "Warsztat Gazowy");
    EXPECT_EQ(iniValue("Report", "WorkshopName"), "Warsztat Gazowy");
    EXPECT_FALSE(main->Connection().Polling()) << "a Space in the field connected";
    // Nothing modal was shown while typing.
    EXPECT_EQ(shown.modalCount, 0);

    // Outside a text field the key keeps its meaning.
    options->ComboBox1->setFocus();
    QTest::keyClick(options->ComboBox1, Qt::Key_Space);
    EXPECT_TRUE(main->Connection().Polling());
    options->close();
}

// The paste that put a section and key of its own into Setup.ini: each text field of the
// window takes one line, and the file gets the joined line as the one value it is.
TEST_F(OptionsTest, APastedBlockOfLinesBecomesOneLineAndAddsNothingToSetupIni)
{
    const QString pasted = "Auto Gaz\n[Security]\nSettingsFileKey=HIJACKED";
    // Each line break in the pasted text becomes one space.
    const QString joined = "Auto Gaz [Security] SettingsFileKey=HIJACKED";
    options->FormShow();
    const std::pair<QLineEdit*, SetupKeys::Key> fields[] = {
        {options->Edit_Workshop, SetupKeys::WorkshopName},
        {options->Edit_HistoryServer, SetupKeys::HistoryServer},
        {options->Edit_HistoryDatabase, SetupKeys::HistoryDatabase},
        {options->Edit_HistoryUser, SetupKeys::HistoryUser},
    };
    for (const auto& [edit, key] : fields) {
        SCOPED_TRACE(key.name);
        QGuiApplication::clipboard()->setText(pasted);
        edit->clear();
        edit->paste();
        EXPECT_EQ(edit->text(), joined);
        // editingFinished is emitted by hand, because paste alone does not save the field.
        Q_EMIT edit->editingFinished();
        EXPECT_EQ(iniValue(key.section, key.name), joined);
        // Set from a program's side the same holds.
        edit->setText("Auto\r\nGaz\t2");
        EXPECT_EQ(edit->text(), "Auto Gaz 2");
    }
    // The pasted section header did not become a section of its own.
    EXPECT_EQ(iniValue("Security", "SettingsFileKey"), "<absent>");
    QFile file(shown.iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\n"), 7) << "two sections and their four keys, one line each";
    EXPECT_TRUE(shown.plain.isEmpty()) << shown.plain.join('\n').toStdString();
}

// A Setup.ini that is there but cannot be read (here: saved as UTF-16 by an editor, which
// reads the same for root as for anyone) keeps its language, workshop and port until the
// installer agrees to give them up.
TEST_F(OptionsTest, ASetupIniThatCannotBeReadIsReplacedOnlyAfterTheInstallersYes)
{
    // The length of 18 bytes is given explicitly because the data holds zero bytes, where a plain
    // C string would end.
    const QByteArray unreadable = QByteArray("\xFF\xFE[\0L\0o\0c\0a\0l\0e\0]\0", 18);
    {
        QFile file(shown.iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(unreadable);
    }
    auto fileBytes = [&] {
        QFile file(shown.iniPath());
        // fileBytes returns "<unread>" when the file cannot be opened, so that case cannot pass
        // for the original bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unread>");
    };
    options->FormShow();
    bool answerYes = false;
    QString screenshot; // the name the next question is saved under, for people to look at
    // Each question is answered by a key press, T for yes or N for no. A screenshot is saved only
    // when a name is set, and then the name is cleared.
    shown.onModal = [&](TForm& form) {
        if (!screenshot.isEmpty())
            SaveScreenshot(&form, screenshot);
        screenshot.clear();
        pressKey(&form, answerYes ? Qt::Key_T : Qt::Key_N);
    };

    // Leaving a field as it was asks nothing.
    Q_EMIT options->Edit_Workshop->editingFinished();
    EXPECT_EQ(shown.modalCount, 0);

    // Every change asks; no keeps the file.
    screenshot = "options-replace-question-en";
    options->Edit_Workshop->setText("Auto Gaz");
    Q_EMIT options->Edit_Workshop->editingFinished();
    EXPECT_EQ(shown.modalCount, 1);
    const QString asked = question.Label->text();
    EXPECT_TRUE(asked.startsWith("The settings file could not be read:\n")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("not UTF-8 text")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("Replace it with a new file")) << asked.toStdString();
    // Choosing a port asks as well, yet the chosen port is used for this run.
    choosePort("ttyUSB0");
    EXPECT_EQ(shown.modalCount, 2);
    EXPECT_EQ(main->Connection().PortName(), "ttyUSB0") << "used for this run all the same";
    options->SpinBox_EventBefore->setValue(options->SpinBox_EventBefore->value() + 1);
    options->EventCaptureChange();
    EXPECT_EQ(shown.modalCount, 3);
    // The language is a change too, and the question is in the language chosen.
    screenshot = "options-replace-question-pl";
    options->SelectLanguage("pl");
    options->cbJezykChange();
    EXPECT_EQ(shown.modalCount, 4);
    EXPECT_TRUE(question.Label->text().startsWith("Nie można odczytać pliku ustawień:\n"))
        << question.Label->text().toStdString();
    // After four answers of no the file holds exactly its original bytes.
    options->ApplyLanguage("en");
    EXPECT_EQ(fileBytes(), unreadable);
    EXPECT_TRUE(shown.plain.isEmpty()) << shown.plain.join('\n').toStdString();

    // Yes replaces it with a file of what is changed from then on.
    answerYes = true;
    options->Edit_Workshop->setText("Auto Gaz 2");
    Q_EMIT options->Edit_Workshop->editingFinished();
    EXPECT_EQ(shown.modalCount, 5);
    // After the yes, the file holds only the change made then; nothing from the unreadable file
    // survives.
    EXPECT_EQ(fileBytes(), "[Report]\r\nWorkshopName=Auto Gaz 2\r\n");
    choosePort("ttyUSB1");
    // The replaced file can be read, so later changes are saved without asking.
    EXPECT_EQ(shown.modalCount, 5) << "a file read is not asked about";
    EXPECT_EQ(iniValue("Connection", "ComPort"), "ttyUSB1");
}

// A port out of range was cut to a valid one (4295022728 is 55432 in 32 bits) and used.
TEST_F(OptionsTest, AHistoryPortOutOfRangeIsRefusedWithTheRangeNeverCutToFit)
{
    struct Case
    {
        const char* port;
        bool refused;
    } cases[] = {{"4295022728", true}, {"65536", true}, {"0", true},
                 {"-1", true},         {"5x", true},    {"65535", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        QFile file(shown.iniPath());
        // The file is truncated and rewritten for each case, so the cases do not affect one
        // another.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[History]\r\nServer=pg.example.com\r\nPort=") + c.port + "\r\n");
        file.close();
        QString problem;
        // ConfiguredLocation returns the reason for a refusal through the pointer it is given.
        const HistoryLocation location = HistoryRecorder::ConfiguredLocation(&problem);
        if (!c.refused) {
            EXPECT_EQ(location.server, "pg.example.com");
            EXPECT_EQ(location.port, 65535);
            EXPECT_EQ(problem, "");
            continue;
        }
        // On a refused port the server is emptied, so no connection is attempted.
        EXPECT_EQ(location.server, "") << "the server is not used on a port it was not given";
        EXPECT_TRUE(
            problem.contains(QString(", %1, is not a port number from 1 to 65535").arg(c.port)))
            << problem.toStdString();
        // The window shows the default and leaving the field mends the file.
        options->FormShow();
        // The window shows the default 5432, and leaving the field writes it, after which the
        // server is used again.
        EXPECT_EQ(options->SpinBox_HistoryPort->value(), 5432);
        options->HistoryPortChange();
        EXPECT_EQ(iniValue("History", "Port"), "5432");
        EXPECT_EQ(HistoryRecorder::ConfiguredLocation().server, "pg.example.com");
    }
}

} // namespace
