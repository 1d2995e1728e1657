/*
 * Drives the main window's EcuConnection against a SimComPort-simulated ECU in virtual time. The
 * tests call the timer slots by hand and advance the simulator, so frames go out and replies come
 * in exactly when a test says. The fixture registers the info and question dialogs with the
 * window. Through ShownMessages it records the texts of info boxes and answers each question with
 * answerKey. The tests cover connecting, the download steps, the identity panel, resets after
 * silence, wrong versions, locked ECUs, stray and corrupt replies, a pulled adapter, changes held
 * over a lost link, watchdog recovery, keys, port choice at start-up, and screenshots in English
 * and Polish.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "shell/PendingText.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/LedShape.h"
#include "widgets/LinkIndicator.h"

#include <QLabel>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The main window on a simulated ECU in virtual time. A "tick" is one frame-timer event
// followed by 150 ms of line time, in which the reply (if any) arrives and is read.
class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { create({}); }

    // Tests that need other simulator options call this again from inside the test body.
    void create(SimEcuOptions options)
    {
        // Destroys the previous program first. That program owns the port sim pointed at, since
        // the port is moved into Startup below.
        program.reset();
        auto port = std::make_unique<SimComPort>(options);
        sim = port.get();
        program = std::make_unique<Startup>(std::move(port), Startup::Windows::MainOnly);
        main = program->Main();
        main->Forms().Register(FormId::Info, &info);
        main->Forms().Register(FormId::Question, &question);
        // Simulated ports are refused or listed by name, so tests use this same name with
        // SetRefused and SetPorts.
        main->Connection().SetPortName("ttyS0");
        // Every modal info box is recorded by its text, and the question box is answered at once
        // with whatever answerKey holds at that moment.
        shown.onModal = [this](TForm& form) {
            if (auto* dialog = qobject_cast<TForm_Info*>(&form))
                modalInfo << dialog->Text();
            if (&form == &question)
                pressKey(&form, answerKey);
        };
    }

    void tick()
    {
        // One frame-timer event, then 150 ms of simulated line time in which a reply, if any,
        // arrives and is read.
        main->Connection().Timer_Send_FrameTimer();
        sim->Advance(150);
    }

    void connectToEcu()
    {
        main->Connection().Connect();
        // Five ticks at most, then an assertion, so a link that never comes up fails here instead
        // of looping.
        for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
            tick();
        ASSERT_TRUE(main->Connection().Connected());
    }

    // Runs the connection until the download has requested `steps` nodes.
    void runDownload(int steps)
    {
        // The download starts by itself a few ticks after connecting. Each step then queues its
        // request and gets three ticks to be sent and answered.
        while (!main->Connection().Downloading())
            tick();
        for (int i = 0; i < steps; ++i) {
            main->Connection().Timer_Get_ConfigurationTimer();
            tick();
            tick();
            tick();
        }
    }

    bool identityShown() const { return !main->Label_Version->isHidden(); }

    ShownMessages shown;
    TForm_Info info;
    TForm_Question question;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    QStringList modalInfo;
    // Defaults to N, which declines questions such as the quit question.
    int answerKey = Qt::Key_N;
};

TEST_F(ConnectionTest, SilentEcuShowsTenDotsThenErrorAndReconnectStartsOver)
{
    // With every reply dropped, each of the ten ticks sends the poll again and adds one " ." to
    // the status.
    sim->Ecu().setDropProbability(1.0);
    main->Connection().OpenPort();
    main->Connection().Connect();
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(main->StatusText(), "Connecting to ECU" + QString(" .").repeated(10));
    EXPECT_TRUE(main->Connection().Polling());

    // The eleventh unanswered tick resets the link: the queue is emptied, the no-reply count is
    // cleared and polling stops.
    tick();
    EXPECT_EQ(main->StatusText(), "Error connecting to ECU");
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_TRUE(main->Connection().Communication().QueueEmpty());
    EXPECT_EQ(main->Connection().Session().NoReplyCount(), 0);
    EXPECT_EQ(sim->Written().size(), 10) << "the eleventh tick resets instead of sending";

    // The reconnect timer starts over with a status that has no dots and with polling back on.
    main->Connection().Timer_Connect_to_ECUTimer();
    EXPECT_EQ(main->StatusText(), "Connecting to ECU");
    EXPECT_TRUE(main->Connection().Polling());
}

TEST_F(ConnectionTest, DownloadReportsTwentyToEightyPercentAndEndsWithTheIdentity)
{
    SimEcuOptions options;
    // Eight channels make the ECU report itself as type OX708S, which the identity panel shows at
    // the end.
    options.channels = 8;
    create(options);
    int configurations = 0, identities = 0;
    main->Connection().Replies().Listen(Nodes::Configuration, main, [&] { ++configurations; });
    main->Connection().Replies().Listen(Nodes::Identity, main, [&] { ++identities; });
    main->Connection().OpenPort();
    connectToEcu();
    // After connecting, four more ticks pass without a download; it starts on the fifth.
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_FALSE(main->Connection().Downloading()) << "download waits for tick 5";
    tick();
    EXPECT_TRUE(main->Connection().Downloading());
    EXPECT_FALSE(identityShown());

    QStringList statuses;
    for (int step = 1; step <= 4; ++step) {
        // The status is read right after each step is queued, so it shows that step's share: 20%
        // for step 1, up to 80% for step 4.
        main->Connection().Timer_Get_ConfigurationTimer();
        statuses << main->StatusText();
        for (int i = 0; i < 3; ++i)
            tick();
    }
    EXPECT_EQ(statuses, QStringList({"Getting data: 20%", "Getting data: 40%", "Getting data: 60%",
                                     "Getting data: 80%"}));
    // The fifth call ends the download and sets the step number back to 0. The identity panel is
    // shown only then.
    main->Connection().Timer_Get_ConfigurationTimer();
    EXPECT_FALSE(main->Connection().Downloading());
    EXPECT_EQ(main->Connection().Session().DownloadStepNumber(), 0);

    // Each listener is called exactly once during the whole download.
    EXPECT_EQ(configurations, 1);
    EXPECT_EQ(identities, 1);
    EXPECT_TRUE(identityShown());
    EXPECT_TRUE(main->Label_Connecting->isHidden());
    EXPECT_EQ(main->Label_ECU_Type->text(), "OX708S");
    EXPECT_EQ(
        0, std::memcmp(main->Connection().ControllerData().Bytes(), sim->Ecu().data().Bytes(), 44))
        << "group 1 of the block mirrors the ECU";
}

TEST_F(ConnectionTest, IdentityPanelFormatsVersionDateAndSerialNumber)
{
    // The fields are set directly in the block and ShowIdentity is called, with no ECU involved.
    CONTROLLER_BLOCK& b = main->Connection().Block();
    b.ECU_Channel_Count = 8;
    b.ECU_Version_Prefix = 2;
    b.ECU_Firmware_Version = 10600;
    b.ECU_Version_Suffix = 3;
    std::memcpy(b.ECU_Date, "2011-05-17 10:42:00", 20);
    b.ECU_Serial_Number = -12;
    main->ShowIdentity();
    // Prefix 2, firmware 10600 and suffix 3 are shown as "2/1.06.00/3". The date is cut to
    // minutes, and the serial number is shown with its sign.
    EXPECT_EQ(main->Label_Version->text(), "2/1.06.00/3");
    EXPECT_EQ(main->Label_ECU_Type->text(), "OX708S");
    EXPECT_EQ(main->Label_Date->text(), "2011-05-17 10:42");
    EXPECT_EQ(main->Label_Number->text(), "-12");
    b.ECU_Channel_Count = 4;
    // Even without a zero byte in the field, the date label stops at 19 characters.
    std::memset(b.ECU_Date, 'x', sizeof b.ECU_Date); // no terminating zero at all
    main->ShowIdentity();
    EXPECT_EQ(main->Label_ECU_Type->text(), "OX704S");
    EXPECT_EQ(main->Label_Date->text(), QString(19, 'x'));
}

TEST_F(ConnectionTest, ConnectWhileConnectedOnlySaysSoAndChangesNothing)
{
    main->Connection().OpenPort();
    connectToEcu();
    for (int i = 0; i < 2; ++i)
        tick();
    // F12 while connected must leave the tick count as it was, so the link is not restarted.
    int ticks = main->Connection().Session().ConnectionTicks();
    pressKey(main, Qt::Key_F12);
    EXPECT_EQ(modalInfo, QStringList{"Connection already set."});
    EXPECT_EQ(main->Connection().Session().ConnectionTicks(), ticks);
    EXPECT_TRUE(main->Connection().Connected());
}

TEST_F(ConnectionTest, DecliningTheQuitQuestionRestartsTheFrameTimerEvenAfterAReset)
{
    main->Connection().OpenPort();
    // After ResetLink polling is off. Declining the quit question must still turn it back on.
    main->Connection().ResetLink();
    ASSERT_FALSE(main->Connection().Polling());
    answerKey = Qt::Key_N;
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_TRUE(main->Connection().Polling());
    EXPECT_EQ(question.Label->text(), "Do you really want to\nquit program?");
    // Answering with T is taken as yes: the close goes ahead and polling stays off.
    answerKey = Qt::Key_T;
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_FALSE(main->Connection().Polling());
}

TEST_F(ConnectionTest, WrongVersionResetsTheLinkStopsReconnectingAndTellsTheUser)
{
    SimEcuOptions options;
    options.versionMismatch = true;
    create(options);
    main->Connection().OpenPort();
    // A request is queued before connecting, so the test can check that the mismatch empties the
    // queue.
    main->Connection().RequestNode({1, 0, 0});
    main->Connection().Connect();
    tick();
    EXPECT_FALSE(main->Connection().Connected());
    EXPECT_TRUE(main->Connection().Communication().QueueEmpty());
    EXPECT_FALSE(main->Connection().ReconnectEnabled());
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_TRUE(modalInfo.isEmpty()) << "a box opened inside the reply handling";
    // The box is shown only once events are processed, not while the reply is being handled.
    QCoreApplication::processEvents();
    ASSERT_EQ(modalInfo.size(), 1);
    EXPECT_TRUE(modalInfo[0].startsWith("Wrong version. Please upgrade\nyour software from\n"));
    EXPECT_EQ(main->StatusText(), "Error connecting to ECU");
}

TEST_F(ConnectionTest, RepliesForANodeTheTreeLacksShowOneBoxLeaveTheBlockAndPollingGoesOn)
{
    main->Connection().OpenPort();
    connectToEcu();
    sim->Ecu().setDropProbability(1.0);
    const CONTROLLER_BLOCK before = main->Connection().Block();
    const int writtenBefore = int(sim->Written().size());

    // The ECU keeps answering with a node the tree does not have.
    auto flood = [&](int replies) {
        // Each round sends a poll and injects a frame with code 19 for path 9.9.9 and a 4-byte
        // payload, then lets it be read.
        for (int i = 0; i < replies; ++i) {
            main->Connection().Timer_Send_FrameTimer();
            NodePath path{9, 9, 9};
            const uint8_t payload[4] = {1, 2, 3, 4};
            uint8_t frame[64];
            // EncodeFrame returns how many bytes it wrote into frame; only those are injected.
            size_t n =
                COMMUNICATION::EncodeFrame(19, &path, payload, sizeof payload, frame, sizeof frame);
            sim->Inject(QByteArray(reinterpret_cast<const char*>(frame), qsizetype(n)));
            sim->Advance(150);
            QCoreApplication::processEvents();
        }
    };
    int boxes = 0, depth = 0, deepest = 0;
    // The user reads the first box for a while; the flood goes on meanwhile.
    SetPlainMessageHandler([&](const QString& text) {
        EXPECT_TRUE(text.contains(QString::fromUtf8("Nie ma takiego węzła.")))
            << text.toStdString();
        ++boxes;
        deepest = std::max(deepest, ++depth);
        // Only the first box floods, so a correct run sees a single box in all 300 replies.
        if (boxes == 1)
            flood(299);
        --depth;
    });
    flood(1);
    QCoreApplication::processEvents();

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(deepest, 1) << "a box opened inside another";
    // The payload of the unknown node must not land anywhere in the block.
    EXPECT_EQ(std::memcmp(&before, &main->Connection().Block(), sizeof before), 0);
    EXPECT_TRUE(main->Connection().Polling());
    // No reply answers the poll, so every eleventh tick gives the link up instead of writing;
    // the program goes on asking all the same.
    EXPECT_GE(int(sim->Written().size()) - writtenBefore, 300 - 300 / 11);
}

TEST_F(ConnectionTest, PasswordRequestDuringDownloadRemovesOnlyTheHeadFrame)
{
    int passwordRequests = 0;
    QObject::connect(&main->Connection(), &EcuConnection::passwordRequired,
                     [&] { ++passwordRequests; });
    main->Connection().OpenPort();
    connectToEcu();
    while (!main->Connection().Downloading())
        tick();
    // Three download steps are queued before any is sent, so the queue holds three frames.
    for (int i = 0; i < 3; ++i)
        main->Connection().Timer_Get_ConfigurationTimer();
    ASSERT_EQ(main->Connection().Communication().QueuedFrames(), 3);
    // The locked ECU answers the head frame with a password request. Only that frame leaves the
    // queue; the other two stay.
    sim->Ecu().setLocked(true);
    tick();
    EXPECT_EQ(passwordRequests, 1);
    EXPECT_EQ(main->Connection().Communication().QueuedFrames(), 2);
    EXPECT_FALSE(main->Connection().Connected());
    EXPECT_FALSE(main->Connection().Polling());
    EXPECT_EQ(main->StatusText(), "Enter password");
    // The link is dropped and the tick count cleared, so the password window decides what happens
    // next.
    EXPECT_EQ(main->Connection().Session().ConnectionTicks(), 0);
}

TEST_F(ConnectionTest, ASecondReplyBeforeTheNextTransmissionIsNotProcessed)
{
    main->Connection().OpenPort();
    connectToEcu();
    int replies = 0;
    QObject::connect(&main->Connection().Replies(), &ReplyRouter::replied, [&] { ++replies; });
    // Two requests are queued; the single tick sends and answers only the first.
    main->Connection().RequestNode({1, 0, 0});
    main->Connection().RequestNode({2, 0, 0});
    tick(); // 1.0.0 is answered
    ASSERT_EQ(replies, 1);
    ASSERT_EQ(main->Connection().Communication().QueuedFrames(), 1);

    // An extra write acknowledgement turns up before anything else is sent.
    uint8_t frame[16];
    // Code 17 with no path or payload, the shape of a write acknowledgement, injected although
    // nothing is waiting for it.
    size_t n = COMMUNICATION::EncodeFrame(17, nullptr, nullptr, 0, frame, sizeof frame);
    sim->Inject(QByteArray(reinterpret_cast<const char*>(frame), qsizetype(n)));
    sim->Advance(100);
    EXPECT_EQ(main->Connection().Communication().QueuedFrames(), 1)
        << "the stray reply removed a request";
}

TEST_F(ConnectionTest, NoTickTransmitsWhileAReplyIsStillComingIn)
{
    // With pacing on, replies arrive over simulated time, so a tick can fall while a reply is
    // still being received.
    sim->Ecu().setPacing(true);
    main->Connection().OpenPort();
    connectToEcu();
    main->Connection().RequestNode({2, 0, 0});
    sim->ClearWritten();
    main->Connection().Timer_Send_FrameTimer(); // sends the read of 2.0.0; its reply takes ~250 ms
    sim->Advance(40);
    // This tick must hold back its write while the read is unfinished.
    main->Connection().Timer_Send_FrameTimer(); // a tick in the middle of the reply
    EXPECT_EQ(sim->Written().size(), 1) << "a tick transmitted in the middle of a reply";
    int calibrations = 0;
    main->Connection().Replies().Listen(Nodes::Calibration, main, [&] { ++calibrations; });
    // Within the next 400 ms the reply completes, the held-back tick writes, and exactly one
    // Calibration reply reaches the listener.
    sim->Advance(400);
    EXPECT_EQ(calibrations, 1);
    EXPECT_EQ(sim->Written().size(), 2) << "the held-back tick runs once the reply is in";
}

TEST_F(ConnectionTest, F12AfterTheLoaderReconnectsEvenWhenAReplyWasCutShort)
{
    sim->Ecu().setPacing(true);
    main->Connection().OpenPort();
    connectToEcu();
    main->Connection().RequestNode({2, 0, 0});
    main->Connection().Timer_Send_FrameTimer(); // its reply takes ~250 ms at 9600 baud
    sim->Advance(40);
    ASSERT_TRUE(main->Connection().Port().Reading());

    // Releasing the port mid-reply leaves a read cut short and drops the connection.
    main->Connection().ReleasePort(); // the loader takes the port mid-reply
    EXPECT_FALSE(main->Connection().Connected());
    sim->Advance(1000);
    int polls = 0;
    main->Connection().Replies().Listen(Nodes::Live, main, [&] { ++polls; });
    // The press is tried twice to show that a second release and reconnect behave like the first.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        polls = 0;
        pressKey(main, Qt::Key_F12);
        // Five ticks of 300 ms, and at least four of them must bring a Live reply back.
        for (int i = 0; i < 5; ++i) {
            main->Connection().Timer_Send_FrameTimer();
            sim->Advance(300);
        }
        EXPECT_TRUE(main->Connection().Connected()) << "press " << attempt;
        EXPECT_GE(polls, 4) << "press " << attempt << ": the link did not resume";
        main->Connection().ReleasePort();
    }
}

TEST_F(ConnectionTest, ReplyIdsReachTheWindowsThatListenAndTheChallengeHoldsTheLink)
{
    main->Connection().OpenPort();
    connectToEcu();
    // The simulated ECU reports error codes 3 and 7, which the 4.1.0 read must copy into
    // ERROR_List in that order.
    sim->Ecu().setErrorCodes({3, 7});
    int errorLists = 0, challenges = 0, others = 0;
    main->Connection().Replies().Listen(Nodes::ErrorList, main, [&] { ++errorLists; });
    main->Connection().Replies().Listen(Nodes::Password, main, [&] { ++others; });
    QObject::connect(&main->Connection(), &EcuConnection::passwordChallengeReceived,
                     [&] { ++challenges; });
    main->Connection().RequestNode({4, 1, 0});
    tick();
    EXPECT_EQ(errorLists, 1);
    EXPECT_EQ(main->Connection().Block().ERROR_List[0], 3);
    EXPECT_EQ(main->Connection().Block().ERROR_List[1], 7);

    // The reply to 5.9.0 reaches both the Password listener and the challenge signal, and hands
    // the link over: not connected and not polling.
    main->Connection().RequestNode({5, 9, 0});
    tick();
    EXPECT_EQ(challenges, 1);
    EXPECT_EQ(others, 1);
    EXPECT_FALSE(main->Connection().Connected());
    EXPECT_FALSE(main->Connection().Polling()) << "the password window takes over";
}

// An adapter pulled out: told once, without a box to close, and tried quietly at every
// reconnect tick until it is back; the status keeps its hint, the link indicator says why.
TEST_F(ConnectionTest, APulledAdapterIsToldOnceAndReconnectsByItselfWhenItIsBack)
{
    QStringList infos;
    QObject::connect(&main->Connection(), &EcuConnection::infoMessage,
                     [&](const QString& text, bool) { infos << text; });
    main->Connection().OpenPort();
    connectToEcu();
    // A failed write with the port name refused looks like an unplugged adapter, so the port is
    // marked missing and reconnecting stays on.
    sim->SetWriteFails(true);
    sim->SetRefused({"ttyS0"}); // the device has gone with the adapter
    tick();
    EXPECT_FALSE(main->Connection().Connected());
    EXPECT_TRUE(main->Connection().PortMissing());
    EXPECT_TRUE(main->Connection().ReconnectEnabled());
    const QString status = main->StatusText();
    EXPECT_TRUE(status.contains("ttyS0") && status.contains("F12")) << status.toStdString();
    main->RefreshLinkIndicator();
    EXPECT_EQ(main->Link_Indicator->Label_State->text(), "Link: adapter not found");
    // The lamp colour is compared as shown; the text beside it names the missing adapter.
    EXPECT_EQ(main->Link_Indicator->Lamp->Colour(), QColor(200, 30, 30))
        << "the lamp still shows the last good minute";

    // Four reconnect attempts while the adapter is away: the info message is given once, no modal
    // box opens, and the status hint stays.
    for (int i = 0; i < 4; ++i) {
        main->Connection().Timer_Connect_to_ECUTimer();
        tick();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(infos, QStringList{"Selected port ttyS0 is used\nor does not exist."});
    EXPECT_EQ(shown.modalCount, 0);
    EXPECT_EQ(main->StatusText(), status) << "the hint is not overwritten";
    // Turning reconnecting off swaps in a different status, and turning it back on restores the
    // hint word for word.
    main->Connection().SetReconnectEnabled(false);
    EXPECT_TRUE(main->StatusText().contains("automatic reconnection is off"));
    main->Connection().SetReconnectEnabled(true);
    EXPECT_EQ(main->StatusText(), status);

    // Back under the same name: the next reconnect tick opens it and connects.
    sim->SetWriteFails(false);
    sim->SetRefused({});
    main->Connection().Timer_Connect_to_ECUTimer();
    for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
        tick();
    EXPECT_TRUE(main->Connection().Connected());
    EXPECT_FALSE(main->Connection().PortMissing());
    main->RefreshLinkIndicator();
    EXPECT_NE(main->Link_Indicator->Label_State->text(), "Link: adapter not found");

    // With automatic reconnection off the status says so, and F12 brings the link back.
    main->Connection().SetReconnectEnabled(false);
    sim->SetWriteFails(true);
    tick();
    EXPECT_TRUE(main->StatusText().contains("automatic reconnection is off"));
    EXPECT_EQ(infos.size(), 2) << "a new loss is told again";
    sim->SetWriteFails(false);
    pressKey(main, Qt::Key_F12);
    for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
        tick();
    EXPECT_TRUE(main->Connection().Connected());
    EXPECT_EQ(shown.modalCount, 0);

    // How it looks while the adapter is away, in both languages.
    main->Connection().SetReconnectEnabled(true);
    // Shown as a normal window so the screenshot holds the whole main window. Each language run
    // ends connected, so the next run sees the same loss again.
    TForm::SetWindowed(true);
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(QString::fromLatin1(language));
        main->TranslateComponents();
        sim->SetWriteFails(true);
        sim->SetRefused({"ttyS0"});
        tick();
        main->RefreshLinkIndicator();
        main->resize(1024, 768);
        main->show();
        SaveScreenshot(main, QStringLiteral("main-adapter-missing-%1").arg(language));
        main->hide();
        sim->SetWriteFails(false);
        sim->SetRefused({});
        main->Connection().Timer_Connect_to_ECUTimer();
        for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
            tick();
    }
    // English and non-windowed mode are restored for the tests that follow.
    Translator::instance().setLanguage(QStringLiteral("en"));
    main->TranslateComponents();
    TForm::SetWindowed(false);
}

// A full queue never refuses a change: it waits its turn and the screen's value arrives.
TEST_F(ConnectionTest, AFullQueueKeepsChangesAndAnUnknownNodeStillSendsEmptyWriteOnce)
{
    main->Connection().OpenPort();
    connectToEcu();
    // The download is completed first, so it cannot add to the queue filled next.
    runDownload(LinkSession::DownloadSteps);
    // The queue is filled with QueueSize reads of nodes 3.1.0, 3.2.0 and so on.
    for (int i = 0; i < COMMUNICATION::QueueSize; ++i)
        ASSERT_TRUE(main->Connection().RequestNode({3, uint8_t(i + 1), 0}));
    main->Connection().Block().ENGINE_No_Cylinders = 3;
    // A change sent to the full queue is accepted and counted as one pending write instead of
    // being refused with a message.
    EXPECT_TRUE(main->Connection().SendNode({1, 1, 1}));
    EXPECT_TRUE(shown.plain.isEmpty()) << "a change was refused";
    EXPECT_EQ(main->Connection().PendingWrites(), 1);
    // Fifteen ticks empty the queue far enough for the pending write to reach the simulated ECU.
    for (int i = 0; i < 15; ++i)
        tick();
    EXPECT_EQ(sim->Ecu().data().Block().ENGINE_No_Cylinders, 3);
    EXPECT_EQ(main->Connection().PendingWrites(), 0);

    // A node the tree lacks: said once for the connection, however often it comes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(main->Connection().SendNode({1, 99, 0}));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.plain.size(), 1);
    EXPECT_TRUE(shown.plain[0].contains(QString::fromUtf8("Nie ma takiego węzła")));
}

// The cause of a link that froze after a language change: the port was closed and opened
// again while a reply was being read, and the tick waited for that read for ever.
TEST_F(ConnectionTest, ClosingThePortMidReplyDoesNotFreezeTheLink)
{
    sim->Ecu().setPacing(true);
    main->Connection().OpenPort();
    connectToEcu();
    // With pacing, the read of 2.0.0 is still coming in when the port is closed and opened again
    // below.
    main->Connection().RequestNode({2, 0, 0});
    main->Connection().Timer_Send_FrameTimer(); // its reply takes ~250 ms at 9600 baud
    sim->Advance(40);
    ASSERT_TRUE(main->Connection().Port().Reading());

    main->Connection().ClosePort(); // what the language switch does
    main->Connection().OpenPort();
    sim->ClearWritten();
    int maps = 0;
    main->Connection().Replies().Listen(Nodes::Calibration, main, [&] { ++maps; });
    // Up to twenty ticks are given for the read to go out again and for its Calibration reply to
    // arrive.
    for (int i = 0; i < 20 && maps == 0; ++i)
        tick();
    // The read goes again and is answered.
    EXPECT_GE(sim->Written().size(), 2) << "no frame written after the port was reopened";
    EXPECT_EQ(maps, 1);
    EXPECT_TRUE(main->Connection().Connected());
}

// Whatever stalls the writing, a link that believes it is connected recovers by itself.
TEST_F(ConnectionTest, AConnectedLinkThatWritesNothingIsResetAndReconnects)
{
    qint64 now = 0;
    // The connection reads time from this counter, which the test moves forward 150 ms per tick.
    main->Connection().SetClock([&now] { return now; });
    sim->Ecu().setPacing(true);
    main->Connection().OpenPort();
    connectToEcu();
    main->Connection().RequestNode({2, 0, 0});
    main->Connection().Timer_Send_FrameTimer();
    sim->Advance(40);
    // A read that never ends: no tick may write while it waits.
    main->Connection().Port().CancelRead();
    sim->ClearWritten();
    // The watchdog runs after each tick. Within these ten rounds it must find the stall, reset the
    // link and get frames written again.
    for (int i = 0; i < 10; ++i) {
        now += 150;
        tick();
        main->Connection().Timer_WatchdogTimer();
    }
    EXPECT_FALSE(sim->Written().isEmpty()) << "the stalled link was not recovered";
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(main->Connection().Connected());

    // Paused on purpose (the quit question): not a stall.
    main->Connection().PausePolling();
    now += 10'000;
    sim->ClearWritten();
    main->Connection().Timer_WatchdogTimer();
    EXPECT_TRUE(sim->Written().isEmpty());
    EXPECT_FALSE(main->Connection().Polling());
}

// Writes of a node among the frames the port carried.
int writesOf(const QList<QByteArray>& frames, NodePath path)
{
    // Counts frames longer than six bytes with the write code in byte 1 and the path in bytes 3, 4
    // and 5; each match adds one.
    int n = 0;
    for (const QByteArray& f : frames)
        n += f.size() > 6 && uint8_t(f[1]) == COMMUNICATION::CodeWrite && uint8_t(f[3]) == path.a &&
             uint8_t(f[4]) == path.b && uint8_t(f[5]) == path.c;
    return n;
}

// Changes kept over a lost link: Enter sends them to the same ECU; another ECU never gets them.
TEST_F(ConnectionTest, KeptChangesAreAskedAboutAndNeverSentToAnotherEcu)
{
    main->Connection().OpenPort();
    connectToEcu();
    runDownload(LinkSession::DownloadSteps);
    // The same sequence runs twice. The only difference is whether the ECU's serial number changes
    // while the link is down.
    for (bool sameEcu : {true, false}) {
        SCOPED_TRACE(sameEcu ? "same ECU" : "another ECU");
        modalInfo.clear();
        // Replies stop: the change may reach the ECU or not, it is never acknowledged.
        sim->Ecu().setDropProbability(1.0);
        const uint16_t value = uint16_t(sim->Ecu().data().Block().ENGINE_Dispacement + 7);
        main->Connection().Block().ENGINE_Dispacement = value;
        main->Connection().SendNode({1, 1, 2});
        for (int i = 0; i < 15 && main->Connection().Connected(); ++i)
            tick();
        ASSERT_TRUE(main->Connection().HoldingChanges());
        EXPECT_TRUE(main->Label_Pending->isVisibleTo(main));

        sim->Ecu().setDropProbability(0.0);
        // The ECU now holds 1700, a value different from both the old one and the held change.
        sim->Ecu().data().Block().ENGINE_Dispacement = 1700;
        if (!sameEcu)
            sim->Ecu().data().Block().ECU_Serial_Number += 1;
        // Return answers the held-changes question with yes. Another ECU must not be asked: it
        // gets an info box naming the old serial number instead.
        answerKey = Qt::Key_Return;
        sim->ClearWritten();
        connectToEcu();
        runDownload(LinkSession::DownloadSteps);
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i)
            tick();
        // The same ECU gets exactly one write of 1.1.2 and ends with the held value. Another ECU
        // gets none and keeps 1700.
        EXPECT_EQ(writesOf(sim->Written(), {1, 1, 2}), sameEcu ? 1 : 0);
        EXPECT_EQ(sim->Ecu().data().Block().ENGINE_Dispacement, sameEcu ? value : 1700);
        // In both runs the local block matches the ECU afterwards, and nothing is left pending or
        // shown as pending.
        EXPECT_EQ(main->Connection().Block().ENGINE_Dispacement,
                  sim->Ecu().data().Block().ENGINE_Dispacement);
        EXPECT_EQ(main->Connection().PendingWrites(), 0);
        EXPECT_FALSE(main->Label_Pending->isVisibleTo(main));
        EXPECT_EQ(modalInfo.size(), sameEcu ? 0 : 1);
        if (!sameEcu && !modalInfo.isEmpty()) {
            EXPECT_TRUE(modalInfo[0].contains(
                QString::number(sim->Ecu().data().Block().ECU_Serial_Number - 1)));
        }
    }
}

TEST_F(ConnectionTest, ShortReadsAndCorruptFramesAreIgnoredAndTheRequestRepeated)
{
    sim->Ecu().setDropProbability(1.0);
    main->Connection().OpenPort();
    main->Connection().Connect();
    main->Connection().Timer_Send_FrameTimer();
    // A 4-byte frame too short to be a reply is injected; it must not connect the link.
    sim->Inject(QByteArray("\x7e\x11\x00\x7e", 4));
    sim->Advance(35);
    EXPECT_FALSE(main->Connection().Connected());
    main->Connection().Timer_Send_FrameTimer();
    uint8_t frame[16];
    size_t n = COMMUNICATION::EncodeFrame(17, nullptr, nullptr, 0, frame, sizeof frame);
    // Flipping the check byte makes an otherwise valid acknowledgement fail its check, so it is
    // ignored too.
    frame[n - 2] ^= 0xFF; // check value no longer matches
    sim->Inject(QByteArray(reinterpret_cast<const char*>(frame), qsizetype(n)));
    sim->Advance(35);
    EXPECT_FALSE(main->Connection().Connected());
    // Neither frame counted as a reply, so the second tick sent the same request again, byte for
    // byte.
    EXPECT_EQ(sim->Written()[0], sim->Written()[1]) << "the same request goes out again";
}

struct KeyCase
{
    int key;
    Qt::KeyboardModifiers modifiers;
    bool acts;
};

TEST_F(ConnectionTest, MenuKeysActOnlyUnmodifiedAndUnusedKeysDoNothing)
{
    main->Connection().OpenPort();
    // Menu keys act only without modifiers; F11 has no action. HandleKey reports whether the key
    // acted.
    for (KeyCase c : {KeyCase{Qt::Key_F7, Qt::ShiftModifier, false},
                      {Qt::Key_F9, Qt::ShiftModifier, false},
                      {Qt::Key_F11, Qt::NoModifier, false},
                      {Qt::Key_F12, Qt::ShiftModifier, false},
                      {Qt::Key_Space, Qt::ControlModifier, false},
                      {Qt::Key_F2, Qt::AltModifier, false},
                      {Qt::Key_F2, Qt::NoModifier, true},
                      {Qt::Key_F9, Qt::NoModifier, true}, // the link figures
                      {Qt::Key_Space, Qt::NoModifier, true}}) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(main->HandleKey(&event), c.acts) << c.key << " " << c.modifiers;
    }
    // Space, the last key handled, started polling.
    EXPECT_TRUE(main->Connection().Polling()) << "Space connects";
}

TEST_F(ConnectionTest, StartUpWalksThePortListWhenTheConfiguredPortIsUnusable)
{
    // The configured ttyUSB7 is not among these ports and ttyS2 is refused. Start-up ends on
    // ttyS1, opens it and starts polling.
    sim->SetPorts({"ttyS0", "ttyS1", "ttyS2", "ttyS3"});
    sim->SetRefused({"ttyS2"});
    main->Connection().SetPortName("ttyUSB7");
    main->FormShow();
    EXPECT_EQ(main->Connection().PortName(), "ttyS1");
    EXPECT_TRUE(main->Connection().Port().IsOpen());
    EXPECT_TRUE(main->Connection().Polling());

    // A fresh program whose only port is the configured one, and that port is refused.
    create({});
    sim->SetPorts({"ttyS0"});
    sim->SetRefused({"ttyS0"});
    main->Connection().SetPortName("ttyS0");
    main->FormShow();
    EXPECT_FALSE(main->Connection().Port().IsOpen());
    // One info box names the port, and the status keeps a hint about the adapter.
    EXPECT_EQ(modalInfo, QStringList{"Selected port ttyS0 is used\nor does not exist."});
    EXPECT_TRUE(main->StatusText().startsWith("The adapter on port ttyS0 is not found."))
        << main->StatusText().toStdString();
    // Plugged in later: the next reconnect tick opens it, without another message.
    sim->SetRefused({});
    main->Connection().Timer_Connect_to_ECUTimer();
    EXPECT_TRUE(main->Connection().Port().IsOpen());
    EXPECT_TRUE(main->Connection().Polling());
    EXPECT_EQ(modalInfo.size(), 1);
}

TEST_F(ConnectionTest, MissingDiagramIsReportedWithoutBlocking)
{
    // The program folder is pointed at a folder without the diagram file.
    main->SetProgramFolder(shown.folder());
    pressKey(main, Qt::Key_F1);
    // F1 shows the missing file in the info form without a modal loop. The form is closed by hand
    // afterwards.
    EXPECT_EQ(info.Text(), "Diagram file: 'schOX700s.jpg' \nnot found.");
    EXPECT_EQ(shown.modalCount, 0);
    info.close();
}

TEST(VersionText, ComesFromTheProjectVersion)
{
    // The short form shows major and minor; the build form shows all three numbers with a trailing
    // ".0" and a newline.
    EXPECT_EQ(TForm_Main::GetVersionText(false), QString("v. %1.%2").arg(OX_MAJOR).arg(OX_MINOR));
    EXPECT_EQ(TForm_Main::GetVersionText(true),
              QString("build: %1.%2.%3.0\n").arg(OX_MAJOR).arg(OX_MINOR).arg(OX_PATCH));
}

} // namespace

namespace {

// The main window with changes kept over a lost link, and the question asked once the ECU is
// back, in both languages, for people to look at.
TEST_F(ConnectionTest, KeptChangesLineAndQuestionRenderInBothLanguages)
{
    main->Connection().OpenPort();
    connectToEcu();
    runDownload(LinkSession::DownloadSteps);
    // Replies stop, so the cylinder write and the group 2 write with map cell 7 and RPM_ON are all
    // held when the link is lost.
    sim->Ecu().setDropProbability(1.0);
    main->Connection().Block().ENGINE_No_Cylinders = 6;
    main->Connection().SendNode({1, 1, 1});
    main->Connection().Block().Map[7] = 123;
    main->Connection().Block().CHANGE_OVER_RPM_ON = 2300;
    main->Connection().SendNode({2, 0, 0});
    for (int i = 0; i < 15 && main->Connection().Connected(); ++i)
        tick();
    ASSERT_TRUE(main->Connection().HoldingChanges());
    TForm::SetWindowed(true);
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(QString::fromLatin1(language));
        main->TranslateComponents();
        // The pending line is redrawn after each language switch, before the screenshot.
        main->ShowPending(main->Connection().PendingWrites());
        main->resize(1024, 768);
        main->show();
        SaveScreenshot(main, QStringLiteral("main-pending-%1").arg(language));
        EXPECT_FALSE(main->Label_Pending->text().isEmpty());
        // The question lists each held value after an arrow, with the unit of the current
        // language, and contains no "[".
        const QString text = HeldChangesQuestion(main->Connection());
        EXPECT_TRUE(text.contains(QStringLiteral("→ 6"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("→ 123"))) << text.toStdString();
        // Units in the program's language, as its screens write them.
        EXPECT_TRUE(text.contains(
            QString::fromUtf8(std::string(language) == "pl" ? "→ 2300 obr/min" : "→ 2300 rpm")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("["))) << text.toStdString();
        // This handler replaces the fixture's: it photographs the question and closes it with
        // Escape, so AskQuestion returns.
        shown.onModal = [&](TForm& form) {
            if (&form == &question) {
                SaveScreenshot(&form, QStringLiteral("held-changes-%1").arg(language));
                pressKey(&form, Qt::Key_Escape);
            }
        };
        question.AskQuestion(text, true);
        main->hide();
    }
    // English is restored for the tests that follow.
    Translator::instance().setLanguage(QStringLiteral("en"));
    TForm::SetWindowed(false);
}

} // namespace
