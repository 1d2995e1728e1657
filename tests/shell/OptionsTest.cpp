#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "history/HistoryRecorder.h"
#include "i18n/IniFile.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/SimComPort.h"
#include "widgets/ShadowButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
        return QString::fromStdString(ini.ReadString(section, key, "<absent>"));
    }

    void choosePort(const QString& name)
    {
        options->ComboBox1->setCurrentIndex(options->ComboBox1->findText(name));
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
    EXPECT_EQ(main->Connection().ReconnectSeconds() * 1000, 5000);

    options->Edit_Reconection_Time->setText("20");
    options->Edit_Reconection_TimeKeyDown(Qt::Key_Tab);
    EXPECT_EQ(main->Connection().ReconnectSeconds() * 1000, 5000) << "only Enter confirms";
    options->Edit_Reconection_TimeExit();
    EXPECT_EQ(options->Edit_Reconection_Time->text(), "5") << "leaving discards the entry";
}

TEST_F(OptionsTest, ReconnectCheckboxAndShowFollowTheTimer)
{
    options->CheckBox_Reconection_Enabled->setChecked(false);
    options->CheckBox_Reconection_EnabledClick();
    EXPECT_FALSE(main->Connection().ReconnectEnabled());
    main->Connection().SetReconnectSeconds(11);
    main->Connection().SetReconnectEnabled(true);
    options->FormShow();
    EXPECT_TRUE(options->CheckBox_Reconection_Enabled->isChecked());
    EXPECT_EQ(options->Edit_Reconection_Time->text(), "11");
}

TEST_F(OptionsTest, PortThatCannotBeOpenedIsRefusedAndNotSaved)
{
    sim->SetRefused({"ttyUSB1"});
    choosePort("ttyUSB1");
    EXPECT_EQ(shown.plain, QStringList{"Could not open port!"});
    EXPECT_FALSE(main->Connection().Port().IsOpen());
    EXPECT_EQ(main->Connection().PortName(), "ttyS0");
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
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(argsFile)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    options->SetProgramFolder(folder);
    main->Connection().SetPortName("/dev/pts/4 ; touch x");
    main->Connection().Connect();

    options->Button_ProgramClick();
    EXPECT_FALSE(main->Connection().Port().IsOpen());
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_FALSE(main->Connection().ReconnectEnabled());
    EXPECT_TRUE(options->LoaderStarted);
    EXPECT_TRUE(main->StatusText().contains("press F12")) << main->StatusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(argsFile); }, 10000));
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "0\n/dev/pts/4 ; touch x\n");
    EXPECT_FALSE(QFile::exists(folder + "/x"));

    options->Button_ExitClick();
    EXPECT_FALSE(options->LoaderStarted);
    EXPECT_TRUE(main->Connection().ReconnectEnabled());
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
    EXPECT_FALSE(main->Connection().ReconnectEnabled()) << "no loader: nothing to resume";
    info.close();
}

TEST_F(OptionsTest, ALanguageChangeRetranslatesEveryRegisteredWindowOnceInItsOrder)
{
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
    EXPECT_EQ(order, QStringList({"first", "second"}));
    EXPECT_EQ(main->Label_Menu->text(), QStringLiteral("GŁÓWNE MENU"));
    main->Forms().Register(FormId::History, nullptr);
    main->Forms().Register(FormId::Debug, nullptr);
}

TEST_F(OptionsTest, KeysCloseConnectOrDoNothing)
{
    options->ShowForm();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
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
    EXPECT_EQ(HistoryRecorder::ConfiguredLocation().port, 6543);

    options->SpinBox_HistoryPort->setValue(1);
    options->FormShow();
    EXPECT_EQ(options->SpinBox_HistoryPort->value(), 6543) << "shown again as saved";
}

// Space connects from the options window, but never while the installer types in one of
// its text fields: the whole name is kept and saved.
TEST_F(OptionsTest, SpaceAndLettersTypedInATextFieldStayInTheField)
{
    options->ShowForm();
    options->Edit_Workshop->setFocus();
    QTest::keyClicks(options->Edit_Workshop, QStringLiteral("Warsztat Gazowy 2"));
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Backspace);
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Backspace);
    QTest::keyClick(options->Edit_Workshop, Qt::Key_Return);
    EXPECT_EQ(options->Edit_Workshop->text(), "Warsztat Gazowy");
    EXPECT_EQ(iniValue("Report", "WorkshopName"), "Warsztat Gazowy");
    EXPECT_FALSE(main->Connection().Polling()) << "a Space in the field connected";
    EXPECT_EQ(shown.modalCount, 0);

    // Outside a text field the key keeps its meaning.
    options->ComboBox1->setFocus();
    QTest::keyClick(options->ComboBox1, Qt::Key_Space);
    EXPECT_TRUE(main->Connection().Polling());
    options->close();
}

} // namespace
