// The same history on a real PostgreSQL server, started for the test in a temporary folder
// by an unprivileged user and reached through a unix socket in that folder.

#include "OutsideLock.h"
#include "PostgresTestServer.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/VisitRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

VisitRecord visitOf(qint32 serial, const QString& car)
{
    // A zero-initialised block with only four cylinders set; the start time is now, and the car is
    // whatever the test passes.
    CONTROLLER_BLOCK b{};
    b.ENGINE_No_Cylinders = 4;
    const VisitRules::Bytes configuration = VisitRules::ConfigurationOf(b);
    const VisitRules::Bytes identity = VisitRules::IdentityOf(b);
    VisitRecord v;
    v.serial = serial;
    v.ecuType = QStringLiteral("OX708S");
    v.car = car;
    v.started = QDateTime::currentDateTimeUtc();
    v.configuration = QByteArray(reinterpret_cast<const char*>(configuration.data()),
                                 qsizetype(configuration.size()));
    v.identity =
        QByteArray(reinterpret_cast<const char*>(identity.data()), qsizetype(identity.size()));
    return v;
}

class PostgresHistoryTest : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body too; the server is started only when both the
    // binaries and Qt's QPSQL driver are there.
    void SetUp() override
    {
        if (postgresBin().isEmpty())
            GTEST_SKIP() << "PostgreSQL binaries are missing (/usr/lib/postgresql/*/bin)";
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is missing";
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    TestServer server;
};

TEST_F(PostgresHistoryTest, TheSameSchemaKeepsVisitsOnTheServer)
{
    HistoryStore store;
    // The store opens the server location instead of a file and must reach the same schema
    // version.
    ASSERT_EQ(store.Open(server.Location()), HistoryStore::State::Ready)
        << store.Problem().toStdString();
    EXPECT_EQ(store.Version(), HistoryStore::SchemaVersion);
    const qint64 id = store.BeginVisit(visitOf(31337, QStringLiteral("Passat B5")));
    ASSERT_GT(id, 0);
    VisitEventRecord e;
    e.at = QDateTime::currentDateTimeUtc();
    e.kind = QStringLiteral("change");
    e.node = QStringLiteral("1.1.1");
    // Single bytes 4 and 6 as the node's old and new value; the second store checks the new one
    // comes back unchanged.
    e.oldBytes = QByteArray(1, '\4');
    e.newBytes = QByteArray(1, '\6');
    ASSERT_TRUE(store.AddEvent(id, e));
    ASSERT_TRUE(store.EndVisit(id, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0')));
    // Closed before the second store opens, so that store's view comes only from the server.
    store.Close();

    // A second PC opening the same server sees it and migrates nothing twice.
    HistoryStore other;
    ASSERT_EQ(other.Open(server.Location()), HistoryStore::State::Ready);
    // The car search ignores case on the server as well.
    ASSERT_EQ(other.Ecus(QStringLiteral("passat")).size(), 1);
    const QList<VisitEventRecord> events = other.Events(id);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].newBytes, QByteArray(1, '\6'));
    EXPECT_EQ(other.LastVisit(31337)->car, QStringLiteral("Passat B5"));

    // Visits reach the server in any order: the ECU was first seen at its earliest one.
    VisitRecord later = visitOf(4711, QString());
    later.started = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    VisitRecord earlier = later;
    earlier.started = later.started.addDays(-30);
    // `later` is copied twice and `cutShort` once, so the ECU ends with three visits.
    ASSERT_GT(other.CopyVisit(later, {}), 0);
    VisitRecord cutShort = earlier;
    cutShort.cut = true; // its program was killed: it arrives with its end unknown
    const qint64 cutId = other.CopyVisit(cutShort, {});
    ASSERT_GT(cutId, 0);
    EXPECT_TRUE(other.Visit(cutId)->cut);
    EXPECT_FALSE(other.Visit(cutId)->ended.isValid());
    ASSERT_GT(other.CopyVisit(later, {}), 0);
    const QList<EcuRecord> ecus = other.Ecus(QStringLiteral("4711"));
    ASSERT_EQ(ecus.size(), 1);
    // The first and last seen times follow the visits' start times, whatever order they arrive in.
    EXPECT_EQ(ecus[0].firstSeen, earlier.started);
    EXPECT_EQ(ecus[0].lastSeen, later.started);
    EXPECT_EQ(ecus[0].visits, 3);
    // The newest visit is listed first, and it is not the cut one.
    EXPECT_FALSE(other.Visits(4711).constFirst().cut);
}

TEST_F(PostgresHistoryTest, AServerAwayIsSaidOnceAndKeptVisitsAreSentWhenItIsBack)
{
    QTemporaryDir local;
    HistoryLocation file;
    file.sqliteFile = local.filePath(QStringLiteral("history.sqlite"));
    HistoryWriter writer;
    std::atomic<int> said{0};
    std::atomic<int> sent{0};
    QObject::connect(
        &writer, &HistoryWriter::serverUnreachable, &writer, [&] { ++said; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::sent, &writer, [&](int n) { sent += n; }, Qt::DirectConnection);
    writer.Open(file);
    // The server is stopped before anything is posted, so every send below finds it away.
    server.Stop();
    for (int i = 0; i < 3; ++i) {
        // Each closure begins and ends one visit in the local file, for serials 500 to 502.
        writer.Post([i](HistoryStore& store) {
            const qint64 id = store.BeginVisit(visitOf(500 + i, QString()));
            store.EndVisit(id, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0'));
        });
        // Three tries while the server is away still give a single `serverUnreachable`.
        writer.SendKept(server.Location());
    }
    writer.Flush();
    EXPECT_EQ(said.load(), 1) << "said once, not at every try";
    EXPECT_EQ(sent.load(), 0);

    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    writer.SendKept(server.Location());
    writer.Flush();
    // Once the server is back, all three kept visits go in one send.
    EXPECT_EQ(sent.load(), 3);
    HistoryStore shared;
    ASSERT_EQ(shared.Open(server.Location()), HistoryStore::State::Ready);
    // One ECU per serial, 500 to 502, on the server.
    EXPECT_EQ(shared.Ecus().size(), 3);
    // Sent once: nothing is left to send and nothing arrives twice.
    writer.SendKept(server.Location());
    writer.Flush();
    EXPECT_EQ(shared.Ecus().size(), 3);
    EXPECT_EQ(shared.Visits(501).size(), 1);
}

// A visit the server refuses (here by a rule of the workshop's own) stays on this PC and is
// said once; the visits after it are sent all the same.
TEST_F(PostgresHistoryTest, ARefusedVisitIsKeptAndSaidOnceAndTheOthersAreSent)
{
    {
        HistoryStore shared;
        ASSERT_EQ(shared.Open(server.Location()), HistoryStore::State::Ready);
        QSqlQuery q(QSqlDatabase::database(shared.ConnectionName()));
        // A check added directly on the server's visit table: the first car name is 36 characters
        // long and breaks it, the other two don't.
        ASSERT_TRUE(q.exec("ALTER TABLE visit ADD CONSTRAINT car_named_briefly "
                           "CHECK (length(car) < 20)"));
    }
    QTemporaryDir local;
    HistoryLocation file;
    file.sqliteFile = local.filePath(QStringLiteral("history.sqlite"));
    HistoryWriter writer;
    std::atomic<int> unreachable{0};
    std::atomic<int> sent{0};
    QStringList refused;
    QObject::connect(
        &writer, &HistoryWriter::serverUnreachable, &writer, [&] { ++unreachable; },
        Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::sent, &writer, [&](int n) { sent += n; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::refused, &writer, [&](const QString& why) { refused << why; },
        Qt::DirectConnection);
    writer.Open(file);
    const QStringList cars{QStringLiteral("A car name far too long for the rule"),
                           QStringLiteral("Golf"), QStringLiteral("Octavia")};
    for (int i = 0; i < cars.size(); ++i)
        writer.Post([i, car = cars[i]](HistoryStore& store) {
            const qint64 id = store.BeginVisit(visitOf(600 + i, car));
            store.EndVisit(id, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0'));
        });
    // Two rounds of sending: the refused visit is tried again but said only once, and the other
    // two are sent.
    for (int round = 0; round < 2; ++round) {
        writer.SendKept(server.Location());
        writer.Flush();
    }
    EXPECT_EQ(sent.load(), 2);
    EXPECT_EQ(unreachable.load(), 0);
    ASSERT_EQ(refused.size(), 1) << "said once, not at every try";
    EXPECT_TRUE(refused[0].contains(QStringLiteral("car_named_briefly")))
        << refused[0].toStdString();
    int kept = -1;
    // UnsentVisits is read through the writer's queue, on its own connection, after the sends.
    writer.Post([&](HistoryStore& store) { kept = int(store.UnsentVisits().size()); });
    writer.Flush();
    EXPECT_EQ(kept, 1);
    HistoryStore shared;
    ASSERT_EQ(shared.Open(server.Location()), HistoryStore::State::Ready);
    EXPECT_EQ(shared.Ecus().size(), 2);
    // Serial 600, the refused visit, never reaches the server.
    EXPECT_TRUE(shared.Visits(600).isEmpty());
}

} // namespace

namespace {

// Sending goes by the visit's identity: the same kept visits sent by two programs on one
// history folder at once, or sent again after marking them sent failed (another program held
// the file), are on the server once each.
TEST_F(PostgresHistoryTest, AKeptVisitSentTwiceIsOnTheServerOnce)
{
    if (!OutsideLock::Available())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    QTemporaryDir local;
    HistoryLocation file;
    file.sqliteFile = local.filePath(QStringLiteral("history.sqlite"));
    // Each call opens its own store and begins and ends one visit; the store is closed when the
    // lambda returns.
    auto keepVisit = [&](qint32 serial) {
        HistoryStore store;
        ASSERT_EQ(store.Open(file), HistoryStore::State::Ready);
        const qint64 id = store.BeginVisit(visitOf(serial, QString()));
        ASSERT_TRUE(store.EndVisit(id, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0')));
    };
    for (qint32 serial : {900, 901, 902})
        keepVisit(serial);

    QProcess programs[2];
    // Two children send the same local file's kept visits to the server at once, each given the
    // file, the server host and the port.
    for (QProcess& p : programs)
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--send"), file.sqliteFile, server.Location().server,
                 QString::number(server.Location().port)});
    for (QProcess& p : programs) {
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    HistoryStore shared;
    ASSERT_EQ(shared.Open(server.Location()), HistoryStore::State::Ready);
    // Each serial is on the server once, and its ECU counts one visit.
    for (qint32 serial : {900, 901, 902}) {
        EXPECT_EQ(shared.Visits(serial).size(), 1) << serial;
        EXPECT_EQ(shared.Ecus(QString::number(serial)).value(0).visits, 1) << serial;
    }

    // Copied, but the mark fails: the file is held past the busy time-out.
    keepVisit(950);
    // The writer opens the file and Flush lets it finish before the lock is taken.
    HistoryWriter writer;
    writer.Open(file);
    writer.Flush();
    // This reader is opened before the lock and is used to read the visit's mark while the shell
    // holds the file.
    HistoryStore reader;
    ASSERT_EQ(reader.Open(file), HistoryStore::State::Ready);
    OutsideLock lock;
    ASSERT_TRUE(lock.Take(file.sqliteFile));
    // The copy to the server succeeds, but marking the visit as sent in the held file does not.
    writer.SendKept(server.Location());
    writer.Flush();
    EXPECT_EQ(shared.Visits(950).size(), 1);
    EXPECT_EQ(reader.UnsentVisits().size(), 1) << "its mark did not go in";
    lock.Release();
    // With the file free again, the same visit is sent again; its uuid matches, so the server
    // keeps one copy and the mark now goes in.
    writer.SendKept(server.Location());
    writer.Flush();
    EXPECT_EQ(shared.Visits(950).size(), 1) << "sent again, kept once";
    EXPECT_TRUE(reader.UnsentVisits().isEmpty());
    const VisitRecord kept = reader.Visits(950).value(0);
    // The server's copy carries the same uuid as the local visit.
    EXPECT_EQ(shared.FindVisit(950, kept.uuid).value_or(VisitRecord{}).uuid, kept.uuid);
}

} // namespace
