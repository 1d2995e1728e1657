/*
 * Drives the password window, the set-password window and the save progress window through a
 * ProgramHarness, and checks the frames each action queues on the ECU link. The fixture tests read
 * the queue directly and compare it with QueuedFrame lists built by writeFrame and readFrame from
 * the node paths below. The PasswordEndToEnd tests run the harness against a simulated ECU
 * instead, and advance it with ticks so that frames are really exchanged. Those tests follow the
 * whole password flow: locking, unlocking, storing a new password, the restart, and recovery
 * through the ECU's challenge.
 */
#include "TransferTestSupport.h"
#include "dialogs/Unit_Progress.h"
#include "transfer/PasswordMessage.h"
#include "transfer/Unit_Komunikacja.h"
#include "transfer/Unit_Password.h"
#include "transfer/Unit_Store.h"
#include "widgets/ShadowButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Nodes the expected frames are built from. Password takes the login password, NewPassword the
// password to store, KeyRequest the challenge request and StoreCommand the save command.
constexpr NodePath Password{5, 9, 0};
constexpr NodePath NewPassword{5, 10, 0};
constexpr NodePath KeyRequest{5, 11, 0};
constexpr NodePath StoreCommand{5, 14, 0};

// Returns exactly size bytes: text is copied up to size bytes and the rest stays zero. For example
// bytes("abc", 8) gives a, b, c and five zeros, and longer text is cut at size.
QByteArray bytes(const char* text, int size)
{
    QByteArray b(size, '\0');
    std::memcpy(b.data(), text, std::min<size_t>(std::strlen(text), size_t(size)));
    return b;
}

class PasswordTest : public ::testing::Test
{
protected:
    TForm_Password* password() { return program.form<TForm_Password>(); }
    TForm_Store* store() { return program.form<TForm_Store>(); }
    TForm_Progress* progress() { return program.form<TForm_Progress>(); }
    // Frames waiting on the ECU's communication object, still unsent, so the tests can compare
    // them exactly.
    QList<QueuedFrame> queued() { return queuedFrames(program.ecu().Communication()); }

    // gtest builds a new fixture for each test, so every test starts with fresh windows and an
    // empty queue.
    ProgramHarness program;
};

TEST_F(PasswordTest, SubmittedPasswordGoesOutFirstPaddedWithZeros)
{
    struct Case
    {
        const char* typed;
        QByteArray sent;
    } cases[] = {
        {"abc", bytes("abc", 8)},
        {"", QByteArray(8, '\0')},
        {"12345678", bytes("12345678", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // ECU_New_Password is pre-filled so the test can show that submitting the login password
        // leaves it alone.
        std::memcpy(program.ecu().Block().ECU_New_Password, "KEEPME!!", 8);
        program.ecu().RequestNode({1, 0, 0}); // something already waiting is dropped
        password()->AskPassword();
        EXPECT_TRUE(password()->isVisible());
        EXPECT_EQ(password()->Edit_Pass->echoMode(), QLineEdit::Password);
        password()->Edit_Pass->setText(c.typed);
        pressKey(password()->Edit_Pass, Qt::Key_Return);

        // Exactly one frame is queued: the typed text padded with zeros to eight bytes, so the
        // empty entry becomes eight zeros.
        EXPECT_EQ(queued(), QList<QueuedFrame>{writeFrame(Password, c.sent)});
        EXPECT_EQ(std::memcmp(program.ecu().Block().ECU_New_Password, "KEEPME!!", 8), 0);
        EXPECT_EQ(QByteArray(program.ecu().Block().ECU_Password, 8), QByteArray(8, '\0'))
            << "the password does not stay in the block";
        // After a submission the link is verifying: the status changes, polling is on and
        // reconnection is enabled again.
        EXPECT_EQ(program.ecu().StatusText(), "Verification");
        EXPECT_TRUE(program.ecu().Polling());
        EXPECT_TRUE(program.ecu().ReconnectEnabled());
        EXPECT_FALSE(password()->isVisible());
        // The queue is emptied so that each case's frames are compared on their own.
        program.clearQueue();
    }
}

TEST_F(PasswordTest, PasswordsTheRuleRefusesAreRefusedWithTheRuleNamed)
{
    // Both would once have gone out as eight '?', so either unlocked the other's ECU; the
    // nine characters once went out as eight zeros, and a new password was cut to eight.
    const char* refused[] = {"żżżżżżżż", "123456789"};
    // Each refused text sends nothing, keeps the window open with an empty entry, and shows
    // exactly one info message that states the character rule.
    for (const char* typed : refused) {
        SCOPED_TRACE(typed);
        program.infos.clear();
        password()->AskPassword();
        password()->Edit_Pass->setText(QString::fromUtf8(typed));
        pressKey(password()->Edit_Pass, Qt::Key_Return);
        EXPECT_TRUE(program.ecu().Communication().QueueEmpty()) << "nothing is sent";
        EXPECT_TRUE(password()->isVisible()) << "the installer types again";
        EXPECT_TRUE(password()->Edit_Pass->text().isEmpty());
        ASSERT_EQ(program.infos.size(), 1);
        EXPECT_EQ(program.infos[0], PasswordCharactersMessage());
        EXPECT_TRUE(program.infos[0].contains("A-Z")) << program.infos[0].toStdString();
        EXPECT_TRUE(program.infos[0].contains("at most 8")) << program.infos[0].toStdString();
    }
    // StoreNewPassword reports the refusal by returning false.
    EXPECT_FALSE(program.ecu().StoreNewPassword("123456789"));
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty()) << "no new password is cut short";

    // The set-password window applies the same rule while the text is typed: the status shows the
    // rule and the confirmation stays disabled.
    store()->ShowForm();
    store()->Edit_Password->setText(QString::fromUtf8("ąąąąąąąą"));
    EXPECT_EQ(store()->Label_Status->text(), PasswordCharactersMessage());
    EXPECT_FALSE(store()->Edit_Password_Confirm->isEnabled());
    // The confirmation is enabled by hand, so the click shows that Button_SaveClick checks the
    // rule itself rather than relying on the disabled field.
    store()->Edit_Password_Confirm->setEnabled(true);
    store()->Edit_Password_Confirm->setText(QString::fromUtf8("ąąąąąąąą"));
    store()->Button_SaveClick();
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty()) << "no such password is stored";
    EXPECT_TRUE(store()->isVisible());
    store()->close();
}

TEST_F(PasswordTest, AskingStopsReconnectionAndCancelLeavesTheLinkIdle)
{
    // Showing the window is enough to switch reconnection off.
    password()->AskPassword();
    EXPECT_FALSE(program.ecu().ReconnectEnabled());
    // The recovery part stays hidden until Label_ForgottenClick shows it.
    EXPECT_FALSE(password()->RecoveryShown());
    password()->Label_ForgottenClick();
    EXPECT_TRUE(password()->RecoveryShown());
    password()->Edit_Pass->setText("secret");
    // F4 cancels: the typed "secret" is never sent, and the link is left neither polling nor
    // reconnecting.
    pressKey(password()->Edit_Pass, Qt::Key_F4);
    EXPECT_FALSE(password()->isVisible());
    EXPECT_EQ(program.ecu().StatusText(), "Press 'Connect' and enter password");
    EXPECT_FALSE(program.ecu().ReconnectEnabled());
    EXPECT_FALSE(program.ecu().Polling());
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());

    // Showing the window again resets both the recovery part and the entry.
    password()->AskPassword();
    EXPECT_FALSE(password()->RecoveryShown()) << "each showing starts short";
    EXPECT_TRUE(password()->Edit_Pass->text().isEmpty());
}

TEST_F(PasswordTest, GenerateKeyWritesTheRequestThenReadsTheChallenge)
{
    // A read of {3,0,0} is already waiting. After Button_Make_Pass only the key request write and
    // then the challenge read are queued, so the earlier request is gone.
    program.ecu().RequestNode({3, 0, 0});
    password()->AskPassword();
    password()->Label_ForgottenClick();
    password()->Button_Make_Pass->click();
    EXPECT_EQ(queued(), QList<QueuedFrame>(
                            {writeFrame(KeyRequest, QByteArray(1, '\x01')), readFrame(Password)}));
    EXPECT_TRUE(program.ecu().Polling());
}

TEST_F(PasswordTest, SetPasswordMessagesAndApplyOnlyWithAConfirmedPassword)
{
    store()->ShowForm();
    EXPECT_EQ(store()->Label_Status->text(), "-");
    EXPECT_FALSE(store()->Button_Save->isEnabled());
    EXPECT_EQ(store()->Edit_Password->echoMode(), QLineEdit::Password);

    // The status follows the rule in order. Fewer than eight characters is too short and keeps the
    // confirmation locked, and exactly eight unlocks it. A different confirmation blocks save, and
    // a match enables save and highlights it.
    store()->Edit_Password->setText("ABCDEFG");
    EXPECT_EQ(store()->Label_Status->text(), "Password too short");
    EXPECT_FALSE(store()->Edit_Password_Confirm->isEnabled());
    store()->Edit_Password->setText("ABCDEFGH");
    EXPECT_EQ(store()->Label_Status->text(), "Password length OK");
    EXPECT_TRUE(store()->Edit_Password_Confirm->isEnabled());
    store()->Edit_Password_Confirm->setText("ABCDEFGX");
    EXPECT_EQ(store()->Label_Status->text(), "Passwords don't match");
    EXPECT_FALSE(store()->Button_Save->isEnabled());
    store()->Edit_Password_Confirm->setText("ABCDEFGH");
    EXPECT_EQ(store()->Label_Status->text(), "Password correct");
    EXPECT_TRUE(store()->Button_Save->isEnabled());
    EXPECT_TRUE(store()->Button_Save->Highlighted());

    // The entry changed after the confirmation matched: nothing may be stored.
    store()->Edit_Password->setText("ZZZZZZZZ");
    // Any change to the entry after a match disables save again, and calling Button_SaveClick
    // directly still queues nothing.
    EXPECT_FALSE(store()->Button_Save->isEnabled());
    store()->Button_SaveClick();
    EXPECT_TRUE(program.ecu().Communication().QueueEmpty());
    EXPECT_TRUE(store()->isVisible());

    // Return in the confirmation field saves like the button. The new password write comes before
    // the store command, the progress window replaces the set-password window, and
    // ECU_New_Password is zeroed after sending.
    store()->Edit_Password_Confirm->setText("ZZZZZZZZ");
    pressKey(store()->Edit_Password_Confirm, Qt::Key_Return);
    EXPECT_EQ(queued(), QList<QueuedFrame>({writeFrame(NewPassword, "ZZZZZZZZ"),
                                            writeFrame(StoreCommand, QByteArray(1, '\x01'))}));
    EXPECT_FALSE(store()->isVisible());
    EXPECT_TRUE(progress()->isVisible());
    EXPECT_EQ(QByteArray(program.ecu().Block().ECU_New_Password, 8), QByteArray(8, '\0'));
    progress()->close();
}

TEST_F(PasswordTest, ProgressConnectsOnceAtTick35AndClosesAt50)
{
    // ShowForm starts the timer, but the test calls TimerTimer by hand. It records the tick at
    // which polling changes from off to on.
    progress()->ShowForm();
    EXPECT_EQ(progress()->Label->text(), "Please wait. Saving....");
    EXPECT_TRUE(progress()->Timer->isActive());
    int connects = 0;
    for (int tick = 1; tick <= 50; ++tick) {
        const bool polling = program.ecu().Polling();
        progress()->TimerTimer();
        // A connect is counted when polling changes from off to on during one tick. It is expected
        // only at tick 35, when the label switches to the restart text.
        if (!polling && program.ecu().Polling()) {
            ++connects;
            EXPECT_EQ(tick, 35);
            EXPECT_EQ(progress()->Label->text(), "Restarting ECU....");
            EXPECT_EQ(program.ecu().StatusText(), "Connecting to ECU");
            // Polling is paused again so that a second connect on a later tick would be counted.
            program.ecu().PausePolling();
        }
        // The window is visible through tick 49 and closes on tick 50.
        EXPECT_EQ(progress()->isVisible(), tick < 50) << tick;
    }
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(progress()->Timer->isActive());

    // A second showing starts again at position 0 with the saving text.
    progress()->ShowForm();
    EXPECT_EQ(progress()->Position(), 0);
    EXPECT_EQ(progress()->Label->text(), "Please wait. Saving....");
    progress()->close();
}

// The whole password life against the simulated ECU: locked, opened, a new password
// stored, the ECU restarting, and the program back in with the new password.
TEST(PasswordEndToEnd, StoreANewPasswordRestartAndReconnectWithIt)
{
    // The simulated ECU starts locked with OLDPASS1, so the first Connect meets a password
    // request.
    SimEcuOptions options;
    options.locked = true;
    options.password = "OLDPASS1";
    ProgramHarness program(options);
    auto* password = program.form<TForm_Password>();
    auto* store = program.form<TForm_Store>();
    auto* progress = program.form<TForm_Progress>();
    auto enter = [&](const char* text) {
        password->Edit_Pass->setText(text);
        pressKey(password->Edit_Pass, Qt::Key_Return);
    };

    program.ecu().Connect();
    program.ticks(2);
    ASSERT_TRUE(password->isVisible()) << "the ECU asked for its password";
    EXPECT_EQ(program.ecu().StatusText(), "Enter password");
    enter("WRONG");
    program.ticks(2);
    ASSERT_TRUE(password->isVisible()) << "a wrong password is asked for again";
    enter("OLDPASS1");
    program.ticks(2);
    ASSERT_TRUE(program.ecu().Connected());
    program.runDownload();
    EXPECT_FALSE(store->isVisible()) << "no recovery, no set-password window";

    // Saving to EPROM from the communication window opens the set-password window.
    program.form<TForm_Komunikacja>()->ShadowButton_Save_to_EPROMClick();
    ASSERT_TRUE(store->isVisible());
    store->Edit_Password->setText("NEWPASS2");
    store->Edit_Password_Confirm->setText("NEWPASS2");
    store->Button_SaveClick();
    ASSERT_TRUE(progress->isVisible());
    bool wasRestarting = false;
    // The progress timer and the simulator advance together for LastTick steps. isRestarting is
    // ORed in on every step, so a restart seen on any single tick counts.
    for (int tick = 0; tick < TForm_Progress::LastTick; ++tick) {
        progress->TimerTimer();
        program.tick();
        wasRestarting = wasRestarting || program.sim->Ecu().isRestarting();
    }
    EXPECT_TRUE(wasRestarting);
    EXPECT_FALSE(progress->isVisible());
    program.ticks(2);
    ASSERT_TRUE(password->isVisible()) << "the restarted ECU is locked by the new password";
    // After the restart the old password fails, which shows that the stored password replaced it.
    enter("OLDPASS1");
    program.ticks(2);
    ASSERT_TRUE(password->isVisible()) << "the old password no longer opens it";
    enter("NEWPASS2");
    program.ticks(2);
    EXPECT_TRUE(program.ecu().Connected());
    EXPECT_FALSE(program.sim->Ecu().isLocked());
}

// A forgotten password: the ECU's challenge, its answer, and a new password chosen at once.
TEST(PasswordEndToEnd, ForgottenPasswordRecoveryEndsInTheSetPasswordWindow)
{
    // Only locked is set, so access has to go through the challenge.
    SimEcuOptions options;
    options.locked = true;
    ProgramHarness program(options);
    auto* password = program.form<TForm_Password>();
    auto* store = program.form<TForm_Store>();

    program.ecu().Connect();
    program.ticks(2);
    ASSERT_TRUE(password->isVisible());
    password->Label_ForgottenClick();
    password->Button_Make_PassClick();
    program.ticks(3);
    ASSERT_TRUE(program.ecu().PasswordRecovery());
    // The simulator supplies the answer that matches the challenge it sent.
    const std::string answer = program.sim->Ecu().challengeAnswer();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(password->Edit_Random_Pass->text().size(), 8);
    EXPECT_FALSE(program.ecu().Polling()) << "the link waits for the answer";

    // SubmitPassword sends the answer as the password. Because recovery is on, the connection then
    // leads through the download to the set-password window.
    password->Edit_Pass->setText(QString::fromStdString(answer));
    password->SubmitPassword();
    program.ticks(2);
    ASSERT_TRUE(program.ecu().Connected());
    program.runDownload();
    ASSERT_TRUE(store->isVisible());
    EXPECT_EQ(store->Label_Store->text(), "Set controller password (8 chars)");
    store->Edit_Password->setText("RECOVER1");
    store->Edit_Password_Confirm->setText("RECOVER1");
    // Storing a new password ends recovery.
    store->Button_SaveClick();
    EXPECT_FALSE(program.ecu().PasswordRecovery());
    program.form<TForm_Progress>()->close();
}

// A recovery whose new password the installer declined asks no more at later connections.
TEST(PasswordEndToEnd, CancelledNewPasswordIsNotAskedAgainUntilTheNextRecovery)
{
    SimEcuOptions options;
    options.locked = true;
    ProgramHarness program(options);
    auto* password = program.form<TForm_Password>();
    auto* store = program.form<TForm_Store>();
    // Runs one full forgotten-password round, from the password window being shown up to the
    // download. An ASSERT inside this lambda returns only from the lambda, not from the test.
    auto recover = [&] {
        password->Label_ForgottenClick();
        password->Button_Make_PassClick();
        program.ticks(3);
        password->Edit_Pass->setText(QString::fromStdString(program.sim->Ecu().challengeAnswer()));
        password->SubmitPassword();
        program.ticks(2);
        ASSERT_TRUE(program.ecu().Connected());
        program.runDownload();
    };

    program.ecu().Connect();
    program.ticks(2);
    ASSERT_TRUE(password->isVisible());
    recover();
    ASSERT_TRUE(store->isVisible());
    // Escape declines the new password, and recovery ends with it.
    pressKey(store, Qt::Key_Escape);
    EXPECT_FALSE(store->isVisible());
    EXPECT_FALSE(program.ecu().PasswordRecovery());

    // Two reconnections after ResetLink show that the declined request is not raised again.
    for (int reconnection = 0; reconnection < 2; ++reconnection) {
        program.ecu().ResetLink();
        ASSERT_TRUE(program.connectToEcu());
        program.runDownload();
        EXPECT_FALSE(store->isVisible()) << reconnection;
    }

    // The next recovery asks again.
    program.sim->Ecu().setLocked(true);
    // The simulator is locked again, so reconnecting brings back the password window and a second
    // recovery can run.
    program.ecu().ResetLink();
    program.ecu().Connect();
    program.ticks(2);
    ASSERT_TRUE(password->isVisible());
    recover();
    EXPECT_TRUE(store->isVisible());
    store->close();
}

} // namespace
