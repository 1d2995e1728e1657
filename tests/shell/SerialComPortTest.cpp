#include "serial/SerialComPort.h"

#include "ShellTestSupport.h"
#include "link/Communication.h"
#include "model/Controller_data.h"
#include "sim/PtyEcuServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The real port on a pseudo-terminal: the test writes the ECU's side by hand, chunk by
// chunk, with real pauses between them.
class SerialPortGapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(grantpt(m_master), 0);
        ASSERT_EQ(unlockpt(m_master), 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(m_master, &raw), 0);
        cfmakeraw(&raw);
        tcsetattr(m_master, TCSANOW, &raw);
        ASSERT_TRUE(port.Open(QString::fromLocal8Bit(ptsname(m_master))))
            << port.LastError().toStdString();
    }
    void TearDown() override
    {
        port.Close();
        if (m_master >= 0)
            ::close(m_master);
    }

    void send(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Lets `ms` of real time pass with the event loop running.
    static void pause(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

    SerialComPort port;

private:
    int m_master = -1;
};

// A port held by another program is refused too, but adding the user to a group would not
// help: no group hint then, only the refusal.
TEST_F(SerialPortGapTest, ABusyPortIsNotBlamedOnMissingGroupRights)
{
    SerialComPort second;
    EXPECT_FALSE(second.Open(port.Name()));
    EXPECT_FALSE(second.LastError().isEmpty());
    EXPECT_TRUE(second.AccessHint().isEmpty()) << second.AccessHint().toStdString();
}

TEST_F(SerialPortGapTest, AReadTakesWhatCameBeforeItAndEndsAfterAQuietGap)
{
    QSignalSpy finished(&port, &ComPort::ReadFinished);
    QSignalSpy flags(&port, &ComPort::RxFlag);
    send(QByteArray::fromHex("7e1300"));
    ASSERT_TRUE(waitUntil([&] { return flags.count() == 1; }, 2000));
    port.StartRead(500);
    // No pause here: a loaded machine could stretch any pause past the gap.
    send(QByteArray::fromHex("0102"));
    send(QByteArray::fromHex("037e"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished[0][0].toByteArray(), QByteArray::fromHex("7e13000102037e"));
    EXPECT_FALSE(port.Reading());

    // Bytes after the read ended wait for the next one.
    send(QByteArray::fromHex("aa"));
    pause(3 * ComPort::GapMs);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(SerialPortGapTest, AReadEndsAtItsByteLimitAndTheRestIsKept)
{
    QSignalSpy finished(&port, &ComPort::ReadFinished);
    port.StartRead(4);
    send(QByteArray::fromHex("7e010203040506"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished[0][0].toByteArray(), QByteArray::fromHex("7e010203"));
    port.StartRead(500);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 2000));
    EXPECT_EQ(finished[1][0].toByteArray(), QByteArray::fromHex("040506"));
}

// A USB adapter that stalls between its packets leaves a gap far longer than the reading's;
// a reply longer than one packet must still come out of the port whole.
TEST(SerialPortOverAnAdapter, AReplySplitByAStallIsReadWhole)
{
    NodePath node{};
    for (NodePath candidate : {NodePath{1, 0, 0}, NodePath{2, 0, 0}, NodePath{5, 0, 0}})
        if (CONTROLLER_DATA::NodeSize(candidate) > 2 * 64 && node.a == 0)
            node = candidate;
    ASSERT_NE(node.a, 0) << "a node whose reply takes three packets";
    SimEcuOptions ecu;
    ecu.faults = false;
    PtyEcuServer server(ecu);
    SimAdapterOptions adapter;
    adapter.enabled = true;
    adapter.stallProbability = 1.0; // every packet waits 200-500 ms
    server.setAdapter(adapter);
    ASSERT_TRUE(server.start()) << server.errorText();

    SerialComPort port;
    ASSERT_TRUE(port.Open(QString::fromStdString(server.portPath())));
    QObject::connect(&port, &ComPort::RxFlag, [&] {
        if (!port.Reading())
            port.StartRead(FRAME_RECORD::FrameAreaSize);
    });
    QSignalSpy finished(&port, &ComPort::ReadFinished);
    COMMUNICATION link;
    for (int exchange = 0; exchange < 2; ++exchange) {
        link.ClearQueue();
        link.RequestNode(node);
        ASSERT_TRUE(port.Write(link.HeadFrame().Frame.data(), link.HeadFrame().FrameLength));
        ASSERT_TRUE(waitUntil([&] { return finished.count() == exchange + 1; }, 5000));
        const QByteArray reply = finished.last()[0].toByteArray();
        ASSERT_EQ(link.ReceiveFrame(reinterpret_cast<const uint8_t*>(reply.constData()),
                                    size_t(reply.size())),
                  ReceiveResult::ReadData)
            << "exchange " << exchange << ": " << reply.size() << " bytes";
        EXPECT_EQ(link.ReceiveRecord().Path, node);
    }
    EXPECT_GE(server.adapterStalls(), 4u);
}

TEST_F(SerialPortGapTest, AWriteDropsStaleBytesSoTheyCannotPassForTheReply)
{
    QSignalSpy finished(&port, &ComPort::ReadFinished);
    send(QByteArray::fromHex("7e11007e")); // a late reply to an earlier frame
    pause(ComPort::GapMs);
    const uint8_t frame[] = {0x7E, 0x12, 0x00, 0x7E};
    ASSERT_TRUE(port.Write(frame, sizeof frame));
    port.StartRead(500);
    send(QByteArray::fromHex("7e13007e"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished[0][0].toByteArray(), QByteArray::fromHex("7e13007e"));
}

} // namespace

// Opening a port without permission names the group owning the device and the command that
// adds the user, the group read from the device, not assumed to be dialout; but only where
// that group may read and write it. Otherwise (a pseudo-terminal: group write only) joining
// the group would not help, and the advice names who can give access instead.
TEST(SerialComPort, AccessHintAdvisesJoiningTheGroupOnlyWhereTheGroupMayReadAndWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath("ttyFAKE0");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(device.toLocal8Bit().constData(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    ASSERT_NE(owner, nullptr);
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);
    const passwd* user = ::getpwuid(info.st_uid);
    ASSERT_NE(user, nullptr);
    const QString userName = QString::fromLocal8Bit(user->pw_name);

    const struct
    {
        mode_t mode;
        bool joinHelps;
    } cases[] = {{0660, true}, {0670, true}, {0620, false}, {0640, false}, {0600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.mode, 8).toStdString());
        ASSERT_EQ(::chmod(device.toLocal8Bit().constData(), c.mode), 0);
        const QString hint = PortAccessHint(device);
        EXPECT_TRUE(hint.contains(device)) << hint.toStdString();
        EXPECT_TRUE(hint.contains("'" + groupName + "'")) << hint.toStdString();
        EXPECT_EQ(hint.contains("sudo usermod -aG " + groupName + " $USER"), c.joinHelps)
            << hint.toStdString();
        if (userName != groupName)
            EXPECT_EQ(hint.contains("'" + userName + "'"), !c.joinHelps) << hint.toStdString();
    }
    EXPECT_TRUE(PortAccessHint(dir.filePath("absent")).isEmpty());
}
