#include "cipher/Blowfish.h"
#include "dialogs/Unit_Info.h"
#include "loader/ui/Fmrxflash.h"
#include "loader/LoaderSettings.h"
#include "sim/PtyEcuServer.h"
#include "sim/SimBootLoader.h"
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
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the event loop run until `done` holds or a generous limit passes.
template <typename Condition> bool waitFor(Condition done, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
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
        const LoaderSettings settings;
        TBlowfish cipher;
        cipher.CipherMode = CBC;
        cipher.LoadIVString(settings.CipherIV());
        cipher.InitialiseString(settings.CipherKey());
        TMemoryStream plain(text.begin(), text.end()), ciphered;
        cipher.EncStream(plain, ciphered);
        return writeFile("firmware.cp4", QByteArray(reinterpret_cast<const char*>(ciphered.data()),
                                                    static_cast<qsizetype>(ciphered.size())));
    }
    std::unique_ptr<TfmRXFlashForm> open(const QStringList& arguments)
    {
        auto window = std::make_unique<TfmRXFlashForm>(arguments, setupIni());
        window->exitProgram = [this](int code) { exitCodes.push_back(code); };
        window->show();
        return window;
    }

    QTemporaryDir dir;
    std::vector<int> exitCodes;
};

const std::string Image = "S1071000DEADBEEFB7\r\nS2080123450A0B0C0D5E\r\nS9031000EC\r\n";

} // namespace

TEST_F(RXFlashWindow, LanguageComesFromSetupIniAndUnknownValuesGiveEnglish)
{
    struct Case
    {
        const char* setup; // nullptr: no Setup.ini
        const char* programCaption;
        const char* status;
    };
    const Case cases[] = {
        {nullptr, "Program...", "Programming status"},
        {"[Locale]\r\nLanguage=pl\r\n", "Programuj...", "Status programowania"},
        {"[Locale]\r\nLanguage=en\r\n", "Program...", "Programming status"},
        {"[Locale]\r\nLanguage=de\r\n", "Program...", "Programming status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup ? c.setup : "none");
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
    window->ComboBox_Ver->setCurrentIndex(0);
    window->ComboBox_VerChange(0);
    window->Polski1Click();
    EXPECT_TRUE(window->Polski1->isChecked());
    EXPECT_FALSE(window->English1->isChecked());
    EXPECT_EQ(window->ComboBox_Ver->currentText(), QString::fromUtf8("Wer. bootloadera 2"));
    EXPECT_EQ(window->bootLoaderVersion, 0);
    // The status texts follow the language too.
    window->FileName->setText(dir.filePath("missing.cp4"));
    window->VrShadowButton2Click();
    EXPECT_EQ(window->pr_status->text(), QString::fromUtf8("Błąd odczytu pliku"));
}

TEST_F(RXFlashWindow, ModeZeroWithPortWaitsWithThatPortAndThePrompt)
{
    auto window = open({"0", "3"});
    EXPECT_EQ(window->mode, 0);
    EXPECT_EQ(window->portName, QStringLiteral("/dev/ttyS2"));
    EXPECT_TRUE(window->FileName->text().isEmpty());
    EXPECT_EQ(window->ComboBox_Ports->currentIndex(), -1);
    EXPECT_EQ(window->ComboBox_Ports->placeholderText(), QStringLiteral("Select port"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Running());
    EXPECT_EQ(window->pr_status->text(), QStringLiteral("Programming status"));
}

TEST_F(RXFlashWindow, UnusableArgumentIsReportedAndNothingStarts)
{
    const QString firmware = writeFirmware(Image);
    auto window = open({"two", "/dev/null", firmware});
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Running());
    EXPECT_EQ(window->mode, 0);
    EXPECT_EQ(window->pr_status->text(), QStringLiteral("Unusable command line argument: two"));
}

TEST_F(RXFlashWindow, MissingOrUndecipherableFileStartsNoRun)
{
    struct Case
    {
        QByteArray content; // empty name: no file at all
        const char* status;
    };
    const Case cases[] = {
        {{}, "Error opennig file"},
        {QByteArray("S1071000DEADBEEFB7\r\n"), "The firmware file cannot be deciphered"},
        {QByteArray(16, '\x42'), "The firmware file cannot be deciphered"},
        {QByteArray(), "The firmware file cannot be deciphered"},
    };
    bool first = true;
    for (const auto& c : cases) {
        auto window = open({});
        window->FileName->setText(first ? dir.filePath("absent.cp4")
                                        : writeFile("bad.cp4", c.content));
        first = false;
        window->VrShadowButton2Click();
        EXPECT_FALSE(window->Running());
        EXPECT_EQ(window->pr_status->text(), QString::fromUtf8(c.status));
        EXPECT_TRUE(window->VrShadowButton2->isEnabled());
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
    for (auto c : {Case{"3", 2000}, Case{"2", -1}, Case{"1", -1}}) {
        SCOPED_TRACE(c.mode);
        exitCodes.clear();
        auto window = open({c.mode, dir.filePath("no-such-port"), writeFirmware(Image)});
        // The run ends quickly: wait for its report rather than for it to be seen running.
        ASSERT_TRUE(waitFor([&] {
            return !window->Running() &&
                   window->pr_status->text() == QStringLiteral("!!! Error opennig com port");
        }));
        EXPECT_EQ(window->result.load(), 1);
        EXPECT_EQ(window->pr_status->text(), QStringLiteral("!!! Error opennig com port"));
        EXPECT_EQ(window->PendingExitMs(), c.pendingExitMs);
        EXPECT_EQ(window->VrShadowButton2->isEnabled(), c.pendingExitMs < 0);
        if (c.pendingExitMs > 0) {
            ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }, 20000));
            EXPECT_EQ(exitCodes, std::vector<int>{1});
        }
    }
}

TEST_F(RXFlashWindow, SuccessfulRunShowsTheSuccessDialogThenEndsInModeTwo)
{
    PtyEcuServer server;
    ASSERT_TRUE(server.start()) << server.errorText();
    QStringList dialogTexts;
    TForm::SetModalHandler([&](TForm& form) {
        if (auto* info = qobject_cast<TForm_Info*>(&form))
            dialogTexts << info->Text();
        form.close();
    });
    writeSetup("[Locale]\r\nLanguage=pl\r\n");
    auto window = open({"2", QString::fromStdString(server.portPath()), writeFirmware(Image)});
    ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(window->PendingExitMs(), 500);
    EXPECT_EQ(dialogTexts, QStringList{QString::fromUtf8("Programowanie zakończone sukcesem")});
    EXPECT_EQ(window->CGauge1->value(), 100);
    std::vector<uint8_t> low, paged;
    server.withEcu([&](SimEcu& ecu) {
        ASSERT_NE(ecu.bootLoader(), nullptr);
        low = ecu.bootLoader()->flashRead(0x1000, 4);
        paged = ecu.bootLoader()->flashRead(0x012345, 4);
    });
    EXPECT_EQ(low, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(paged, (std::vector<uint8_t>{10, 11, 12, 13}));
    server.stop();
}

TEST_F(RXFlashWindow, EscapeAndF10CloseOnlyWithoutModifiers)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
