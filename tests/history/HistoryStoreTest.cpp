// The service history database on real SQLite files: what it keeps, what it refuses to
// touch, two programs at once, and a writer killed part-way.

#include "history/HistoryStore.h"

#include "OutsideLock.h"
#include "history/HistoryWriter.h"
#include "history/VisitRules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using VisitRules::Bytes;

// Copies the bytes of a VisitRules byte vector into a QByteArray, the form the record fields and
// the database take; the size is cast to qsizetype for Qt's constructor.
QByteArray qbytes(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Starts from a zero-initialised block and sets only the cylinder count and the change-over rpm,
// so two blocks made here differ in nothing else; the casts truncate, which is harmless for the
// values used (4 or 6 cylinders, rpm up to 2000).
CONTROLLER_BLOCK block(int cylinders, int rpmOn)
{
    CONTROLLER_BLOCK b{};
    b.ENGINE_No_Cylinders = uint8_t(cylinders);
    b.CHANGE_OVER_RPM_ON = uint16_t(rpmOn);
    return b;
}

// The visit's configuration and identity come from the given block through VisitRules, so a test
// can later compare what the store gives back against VisitRules output for a known block; an
// unparsable `started` string would leave an invalid QDateTime.
VisitRecord visitOf(qint32 serial, const CONTROLLER_BLOCK& b, const QString& started)
{
    VisitRecord v;
    v.serial = serial;
    v.ecuType = QStringLiteral("OX704S");
    v.firmware = QStringLiteral("1/10600/0");
    v.firmwareDate = QStringLiteral("2024-01-01");
    v.started = QDateTime::fromString(started, Qt::ISODate);
    v.configuration = qbytes(VisitRules::ConfigurationOf(b));
    v.identity = qbytes(VisitRules::IdentityOf(b));
    return v;
}

// One "change" event for a single node, holding that node's bytes before and after; the node is
// written as text and read back with ParseNodeText in the first test.
VisitEventRecord changeOf(NodePath node, const CONTROLLER_BLOCK& before,
                          const CONTROLLER_BLOCK& after)
{
    VisitEventRecord e;
    e.at = QDateTime::currentDateTimeUtc();
    e.kind = QStringLiteral("change");
    e.node = QString::fromStdString(node.text());
    e.oldBytes = qbytes(VisitRules::NodeBytes(before, node));
    e.newBytes = qbytes(VisitRules::NodeBytes(after, node));
    return e;
}

// Returns an empty array when the file can't be opened, so a missing file compares equal to
// another missing file; the refusal test relies on this only for files it has just made.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    HistoryLocation location() const
    {
        HistoryLocation l;
        l.sqliteFile = dir.filePath(QStringLiteral("history.sqlite"));
        return l;
    }
    QTemporaryDir dir;
};

TEST_F(HistoryStoreTest, AVisitKeepsItsChangesAndTheEcuIsFoundBySerialOrCar)
{
    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready) << store.Problem().toStdString();
    EXPECT_EQ(store.Version(), HistoryStore::SchemaVersion);

    const CONTROLLER_BLOCK downloaded = block(4, 1500);
    const CONTROLLER_BLOCK changed = block(6, 1800);
    // Ids come from the store and grow with each BeginVisit across all serials, which the two
    // ASSERT_GT checks below depend on.
    const qint64 first = store.BeginVisit(visitOf(1001, downloaded, "2026-01-10T09:00:00Z"));
    ASSERT_GT(first, 0) << store.Problem().toStdString();
    ASSERT_TRUE(store.AddEvent(first, changeOf({1, 1, 1}, downloaded, changed)));
    ASSERT_TRUE(store.SetCar(first, QStringLiteral("Golf WX 1234")));
    ASSERT_TRUE(store.EndVisit(first, QDateTime::currentDateTimeUtc(),
                               qbytes(VisitRules::ConfigurationOf(block(6, 1500)))));
    const qint64 second = store.BeginVisit(visitOf(1001, block(6, 1500), "2026-03-01T09:00:00Z"));
    const qint64 other = store.BeginVisit(visitOf(2002, downloaded, "2026-02-01T09:00:00Z"));
    ASSERT_GT(second, first);
    ASSERT_GT(other, second);

    // Only serial 1001's two visits come back, the newest first; the visit of 2002 is not among
    // them.
    const QList<VisitRecord> visits = store.Visits(1001);
    ASSERT_EQ(visits.size(), 2);
    EXPECT_EQ(visits[0].id, second) << "newest first";
    // Given the uuid of the later visit, LastVisit skips that one and returns the visit before it;
    // without the uuid it returns the latest written.
    EXPECT_EQ(store.LastVisit(1001, store.Visit(second)->uuid)->id, first);
    EXPECT_EQ(store.LastVisit(1001)->id, second);
    // The PC's clock set back: the visit written last is still the last one.
    const qint64 third = store.BeginVisit(visitOf(1001, block(6, 1500), "2025-06-01T09:00:00Z"));
    // The third visit's start time is earlier than both others, yet it is the last: LastVisit goes
    // by the order of writing, not by `started`.
    EXPECT_EQ(store.LastVisit(1001)->id, third);
    // A serial never seen gives an empty optional rather than a default record.
    EXPECT_FALSE(store.LastVisit(3003).has_value());

    const QList<VisitEventRecord> events = store.Events(first);
    ASSERT_EQ(events.size(), 1);
    NodePath node;
    // The node text stored by changeOf must parse back to a node, or the byte comparison below has
    // nothing to name.
    ASSERT_TRUE(VisitRules::ParseNodeText(events[0].node.toStdString(), &node));
    const auto d = VisitRules::CompareNodeBytes(
        node, Bytes(events[0].oldBytes.begin(), events[0].oldBytes.end()),
        Bytes(events[0].newBytes.begin(), events[0].newBytes.end()));
    ASSERT_EQ(d.size(), 1u);
    // The event's stored bytes, compared through VisitRules, yield exactly one difference, traced
    // from block(4, ...) to block(6, ...): "number of cylinders: 4 -> 6".
    EXPECT_EQ(d[0].name + ": " + d[0].before + " -> " + d[0].after, "number of cylinders: 4 -> 6");

    struct Search
    {
        const char* text;
        QList<qint32> serials;
    };
    // An empty text lists every ECU; "100" matches serial 1001 only; "golf" matches the car "Golf
    // WX 1234" despite its case; "WX 12" matches inside the car name, space included; "nothing"
    // matches no ECU.
    const Search searches[] = {
        {"", {1001, 2002}}, {"100", {1001}}, {"golf", {1001}}, {"WX 12", {1001}}, {"nothing", {}}};
    for (const Search& s : searches) {
        QList<qint32> found;
        for (const EcuRecord& e : store.Ecus(QString::fromLatin1(s.text)))
            found.append(e.serial);
        EXPECT_EQ(found, s.serials) << s.text;
    }
    const EcuRecord listed = store.Ecus(QStringLiteral("1001")).value(0);
    // All three visits of 1001 are counted, and the car set on the first visit is shown for the
    // ECU.
    EXPECT_EQ(listed.visits, 3);
    EXPECT_EQ(listed.car, QStringLiteral("Golf WX 1234"));
}

TEST_F(HistoryStoreTest, AVisitCutShortIsLeftAsItsAcknowledgedChangesMadeIt)
{
    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready);
    const CONTROLLER_BLOCK downloaded = block(4, 1500);
    CONTROLLER_BLOCK step1 = downloaded;
    step1.ENGINE_No_Cylinders = 6;
    CONTROLLER_BLOCK step2 = step1;
    step2.CHANGE_OVER_RPM_ON = 2000;
    // Two events are acknowledged, the first changing cylinders and the second the rpm, and the
    // visit is never ended.
    const qint64 id = store.BeginVisit(visitOf(7, downloaded, "2026-01-10T09:00:00Z"));
    store.AddEvent(id, changeOf({1, 1, 1}, downloaded, step1));
    store.AddEvent(id, changeOf({2, 0, 0}, step1, step2));
    // No end: the program was killed.
    const QByteArray left = store.LeftConfiguration(id);
    EXPECT_TRUE(VisitRules::CompareConfigurations(Bytes(left.begin(), left.end()),
                                                  VisitRules::ConfigurationOf(step2))
                    .empty());
    // An ended visit keeps the configuration it ended with.
    store.EndVisit(id, QDateTime::currentDateTimeUtc(), qbytes(VisitRules::ConfigurationOf(step1)));
    const QByteArray ended = store.LeftConfiguration(id);
    EXPECT_EQ(Bytes(ended.begin(), ended.end()), VisitRules::ConfigurationOf(step1));
}

TEST_F(HistoryStoreTest, AnOlderDatabaseIsMigratedAndKeepsItsVisits)
{
    {
        HistoryStore old;
        // Opening with an explicit version 1 builds the first schema, so the rows below are
        // written as the oldest program wrote them.
        ASSERT_EQ(old.Open(location(), 1), HistoryStore::State::Ready);
        ASSERT_EQ(old.Version(), 1);
        // Written as the first version of the program wrote it.
        QSqlQuery q(QSqlDatabase::database(old.ConnectionName()));
        // The positional INSERT relies on the version-1 ecu table having exactly these three
        // columns.
        ASSERT_TRUE(q.exec("INSERT INTO ecu VALUES (55, 'OX704S', '2025-05-05T05:05:05.000Z')"));
        ASSERT_TRUE(q.exec("INSERT INTO visit (serial, started, ecu_type, firmware, firmware_date, "
                           "car, configuration, identity) VALUES (55, '2025-05-05T05:05:05.000Z', "
                           "'OX704S', '', '', 'Astra', x'00', x'00')"));
    }
    HistoryStore store;
    // Opened without a version, the same file is migrated up to SchemaVersion and its visit
    // survives.
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready);
    EXPECT_EQ(store.Version(), HistoryStore::SchemaVersion);
    EXPECT_EQ(store.Visits(55).size(), 1);
    // The ECU row's visit count is computed from the visit rows written before the migration, not
    // left at zero.
    EXPECT_EQ(store.Ecus().value(0).visits, 1) << "the ECU list is filled from the old visits";
    EXPECT_EQ(store.Ecus(QStringLiteral("astra")).size(), 1);
    QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
    // sqlite_master lists index names as well as tables, so finding visit_by_serial proves that
    // migration step ran.
    ASSERT_TRUE(q.exec("SELECT name FROM sqlite_master WHERE name = 'visit_by_serial'"));
    EXPECT_TRUE(q.next()) << "the second step's index is there";
}

// A file of the version before visits had an identity: each of its visits gets one of its
// own, carried by its events, and a visit is found by it only with its own ECU's serial.
TEST_F(HistoryStoreTest, VisitsWrittenBeforeIdentitiesGetOneEachAndAreFoundByItWithTheirSerial)
{
    {
        HistoryStore old;
        ASSERT_EQ(old.Open(location(), 4), HistoryStore::State::Ready);
        // Two ECUs, 70 and 71, each with one visit and one event; in a fresh table the visits get
        // ids 1 and 2, hence visit_id i + 1.
        for (int i = 0; i < 2; ++i) {
            QSqlQuery q(QSqlDatabase::database(old.ConnectionName()));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ecu (serial, ecu_type, first_seen) "
                                              "VALUES (%1, 'OX704S', '2025-05-05T05:05:05.000Z')")
                                   .arg(70 + i)));
            ASSERT_TRUE(
                q.exec(QStringLiteral("INSERT INTO visit (serial, started, ecu_type, firmware, "
                                      "firmware_date, configuration, identity) VALUES (%1, "
                                      "'2025-05-05T05:05:05.000Z', 'OX704S', '', '', x'00', x'00')")
                           .arg(70 + i)));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO visit_event (visit_id, at, kind) "
                                              "VALUES (%1, '2025-05-05T05:06:00.000Z', 'stored')")
                                   .arg(i + 1)));
        }
    }
    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready);
    EXPECT_EQ(store.Version(), HistoryStore::SchemaVersion);
    const VisitRecord first = store.Visits(70).value(0);
    const VisitRecord second = store.Visits(71).value(0);
    // A textual UUID with hyphens is 36 characters, and each migrated visit gets its own.
    EXPECT_EQ(first.uuid.size(), 36);
    EXPECT_NE(first.uuid, second.uuid);
    // The event carries the uuid of the visit it belongs to.
    EXPECT_EQ(store.Events(first.id).value(0).visitUuid, first.uuid);
    EXPECT_EQ(store.FindVisit(70, first.uuid).value_or(VisitRecord{}).id, first.id);
    EXPECT_FALSE(store.FindVisit(71, first.uuid)) << "another ECU's visit, whatever its id";
    // The 1-byte configuration the old program wrote is damaged, never taken as settings.
    EXPECT_TRUE(first.damaged);
    EXPECT_TRUE(store.LeftConfiguration(first).isEmpty());
    // Written again under its identity, a visit stays one.
    VisitRecord again = visitOf(72, block(4, 1500), QStringLiteral("2026-01-01T00:00:00Z"));
    // The uuid is set before BeginVisit so that CopyVisit below, given the same uuid, finds this
    // visit instead of adding one.
    again.uuid = HistoryStore::NewVisitUuid();
    const qint64 id = store.BeginVisit(again);
    ASSERT_GT(id, 0);
    // CopyVisit returns the id of the visit already present and adds neither a visit nor the
    // passed change event.
    EXPECT_EQ(store.CopyVisit(again, {changeOf({1, 1, 1}, block(4, 1500), block(6, 1500))}), id);
    EXPECT_EQ(store.Visits(72).size(), 1);
    EXPECT_TRUE(store.Events(id).isEmpty()) << "nothing of it is written twice";
    // The ECU's count stays at one visit after the second write.
    EXPECT_EQ(store.Ecus(QStringLiteral("72")).value(0).visits, 1);
}

// A blob larger than any configuration is never read whole: named damaged at once.
TEST_F(HistoryStoreTest, AStoredConfigurationOfTheWrongLengthIsDamagedAndAHugeOneIsNotRead)
{
    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready);
    const CONTROLLER_BLOCK b = block(4, 1500);
    const qint64 shortOne = store.BeginVisit(visitOf(80, b, "2026-01-01T00:00:00Z"));
    const qint64 hugeOne = store.BeginVisit(visitOf(81, b, "2026-01-01T00:00:00Z"));
    QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
    // Five bytes is a configuration of the wrong length, written past the store with raw SQL.
    ASSERT_TRUE(
        q.exec(QStringLiteral("UPDATE visit SET configuration = x'0102030405' WHERE id = %1")
                   .arg(shortOne)));
    // zeroblob(20000000) is a 20 MB blob, larger than any configuration, which the store must
    // reject without reading it whole.
    ASSERT_TRUE(
        q.exec(QStringLiteral("UPDATE visit SET configuration = zeroblob(20000000) WHERE id = %1")
                   .arg(hugeOne)));
    // Read back by LastVisit, both rows are marked damaged, have no configuration, and give no
    // left configuration.
    for (qint32 serial : {80, 81}) {
        const std::optional<VisitRecord> last = store.LastVisit(serial);
        ASSERT_TRUE(last) << serial;
        EXPECT_TRUE(last->damaged) << serial;
        EXPECT_TRUE(last->configuration.isEmpty()) << serial;
        EXPECT_TRUE(store.LeftConfiguration(*last).isEmpty()) << serial;
    }
    // Only the configuration is dropped; the identity of the same row is still read.
    EXPECT_FALSE(store.LastVisit(80)->identity.isEmpty()) << "the rest of the row is read";
}

// Another program holding the file past the busy time-out (a database browser with edits not
// saved) costs nothing: the writes wait in memory in order, the wait is said once, history is
// never turned off, and they go in when the file is free.
TEST_F(HistoryStoreTest, AnOutsideLockHeldForTenSecondsCostsNoEvent)
{
    if (!OutsideLock::Available())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    HistoryWriter writer;
    std::atomic<int> busy{0};
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    // The slots run in whichever thread emits the signal, so the counters are atomics that the
    // test thread can read safely.
    QObject::connect(
        &writer, &HistoryWriter::busy, &writer, [&] { ++busy; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::written, &writer, [&] { ++written; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::failed, &writer, [&] { ++failed; }, Qt::DirectConnection);
    writer.Open(location());
    // With a 200 ms retry and ten seconds held, the writer retries many times, and `busy` must
    // still be emitted only once.
    writer.SetRetryInterval(200);
    // Flush lets the writer finish opening and creating the file before the shell tries to lock
    // it.
    writer.Flush();
    OutsideLock lock;
    ASSERT_TRUE(lock.Take(location().sqliteFile));
    QElapsedTimer held;
    held.start();

    VisitRecord visit = visitOf(78, block(4, 1500), QStringLiteral("2026-05-01T08:00:00Z"));
    visit.uuid = HistoryStore::NewVisitUuid();
    // Each closure captures its own copy of the record, so the loop's locals can change after
    // posting.
    writer.Post([visit](HistoryStore& store) { store.BeginVisit(visit); });
    QStringList details;
    for (int i = 0; i < 20; ++i) {
        VisitEventRecord e;
        e.at = QDateTime::currentDateTimeUtc();
        e.kind = QStringLiteral("file-saved");
        e.detail = QString::number(i);
        details << e.detail;
        // Events are addressed by uuid because the database id of the visit is not known when they
        // are posted.
        writer.Post([uuid = visit.uuid, e](HistoryStore& store) { store.AddEvent(uuid, e); });
    }
    writer.Post([uuid = visit.uuid](HistoryStore& store) {
        store.EndVisit(uuid, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0'));
    });
    // Waits the full ten seconds measured from the moment the lock was taken, not from the last
    // post.
    while (held.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_EQ(busy.load(), 1) << "the wait is said, once";
    EXPECT_EQ(written.load(), 0);
    lock.Release();
    // Allows up to 300 × 50 ms = 15 s for the backlog to go in once the shell has rolled back and
    // quit.
    for (int i = 0; i < 300 && written.load() == 0; ++i)
        QThread::msleep(50);
    writer.Flush();
    // The whole backlog is reported with a single `written` signal, and nothing counts as failed.
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(failed.load(), 0);
    // A separate store reads the file: the visit is ended and its 20 events are there in the order
    // they were posted.
    HistoryStore reader;
    ASSERT_EQ(reader.Open(location()), HistoryStore::State::Ready);
    const std::optional<VisitRecord> stored = reader.FindVisit(78, visit.uuid);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->ended.isValid());
    QStringList kept;
    for (const VisitEventRecord& e : reader.Events(stored->id))
        kept << e.detail;
    EXPECT_EQ(kept, details);
}

// Files the store must refuse, byte for byte untouched, with a reason for the user.
TEST_F(HistoryStoreTest, ADamagedForeignNewerOrReadOnlyFileIsRefusedAndLeftAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> make;
        HistoryStore::State expected;
    };
    // The connection is scoped so its QSqlDatabase handle is gone before removeDatabase; a failing
    // ASSERT only returns from this lambda.
    auto sqlite = [](const QString& path, const QStringList& statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString& s : statements)
                ASSERT_TRUE(q.exec(s)) << s.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase("maker");
    };
    const Case cases[] = {
        {"random bytes",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 8192 random bytes carry no SQLite header at all.
             QByteArray junk(8192, '\0');
             for (char& c : junk)
                 c = char(QRandomGenerator::global()->generate());
             f.write(junk);
         },
         HistoryStore::State::Damaged},
        {"a database cut short",
         [&](const QString& path) {
             // A real database grown past one page, then cut to its first 100 bytes (the SQLite
             // header) padded with 4096 0xff bytes, so the header reads as valid while the pages
             // behind it are garbage.
             sqlite(path, {"CREATE TABLE t (x)", "INSERT INTO t VALUES (randomblob(9000))"});
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray head = f.read(100);
             f.resize(0);
             f.seek(0);
             f.write(head + QByteArray(4096, '\xff'));
         },
         HistoryStore::State::Damaged},
        {"another program's database",
         [&](const QString& path) { sqlite(path, {"CREATE TABLE customers (name TEXT)"}); },
         HistoryStore::State::Foreign},
        {"another program's view alone",
         [&](const QString& path) { sqlite(path, {"CREATE VIEW customers AS SELECT 1 AS name"}); },
         HistoryStore::State::Foreign},
        {"our table name, another program's mark",
         [&](const QString& path) {
             // The store's own table name is not enough: an application value other than its own
             // marks the file as foreign.
             sqlite(path, {"CREATE TABLE schema_info (key TEXT PRIMARY KEY, value TEXT)",
                           "INSERT INTO schema_info VALUES ('application', 'other'), "
                           "('version', '1')"});
         },
         HistoryStore::State::Foreign},
        {"a newer schema",
         [&](const QString& path) {
             // The right application with version 99, above SchemaVersion, must be refused as
             // newer rather than migrated down.
             sqlite(path, {"CREATE TABLE schema_info (key TEXT PRIMARY KEY, value TEXT)",
                           "INSERT INTO schema_info VALUES ('application', 'ox700s-history'), "
                           "('version', '99')"});
         },
         HistoryStore::State::Newer},
        {"a read-only file",
         [](const QString& path) {
             {
                 // A valid history file is made by the store itself and closed; its -wal and -shm
                 // side files are removed, then the file is made read-only for its owner and
                 // group.
                 HistoryStore s;
                 HistoryLocation l;
                 l.sqliteFile = path;
                 ASSERT_EQ(s.Open(l), HistoryStore::State::Ready);
             }
             QFile::remove(path + "-wal");
             QFile::remove(path + "-shm");
             QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
         },
         HistoryStore::State::ReadOnly},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so side files left by one case can't hide another's.
        QTemporaryDir folder;
        const QString path = folder.filePath("history.sqlite");
        c.make(path);
        // The hash and the file list are taken after the case's file is made and before the store
        // opens it.
        const QByteArray before = fileHash(path);
        const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files);
        HistoryStore store;
        HistoryLocation l;
        l.sqliteFile = path;
        EXPECT_EQ(store.Open(l), c.expected) << c.what;
        EXPECT_FALSE(store.Problem().isEmpty()) << c.what;
        // A refused store writes nothing and returns 0 for a new visit.
        EXPECT_EQ(store.BeginVisit(visitOf(1, block(4, 1500), "2026-01-01T00:00:00Z")), 0)
            << c.what;
        store.Close();
        // After Close, the file is byte for byte the same and no side file such as -wal or
        // -journal has been added to the folder.
        EXPECT_EQ(fileHash(path), before) << c.what;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), filesBefore) << c.what;
    }
}

TEST_F(HistoryStoreTest, ADatabaseHeldByAnotherProgramIsSaidToBeLocked)
{
    {
        HistoryStore create;
        ASSERT_EQ(create.Open(location()), HistoryStore::State::Ready);
    }
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(location().sqliteFile);
    ASSERT_TRUE(holder.open());
    QSqlQuery hold(holder);
    // The exclusive locking mode together with BEGIN EXCLUSIVE keeps even a reader from opening
    // the file, which the store reports as Locked.
    ASSERT_TRUE(hold.exec("PRAGMA locking_mode = EXCLUSIVE"));
    ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE"));
    {
        HistoryStore store;
        EXPECT_EQ(store.Open(location()), HistoryStore::State::Locked)
            << store.Problem().toStdString();
    }
    // Commit, drop the query, close, drop the handle, then remove the connection, so the lock is
    // fully gone before the last Open.
    hold.exec("COMMIT");
    hold.clear();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
    HistoryStore after;
    EXPECT_EQ(after.Open(location()), HistoryStore::State::Ready);
}

QString testProgram()
{
    // The test binary itself is started as the child program, with a mode argument such as
    // --writer, --program or --send.
    return QCoreApplication::applicationFilePath();
}

// Returns -1 when the file won't open Ready and -2 when the integrity check fails; otherwise the
// number of events of all of serial 4242's visits.
int countEvents(const QString& file)
{
    HistoryStore store;
    HistoryLocation l;
    l.sqliteFile = file;
    if (store.Open(l) != HistoryStore::State::Ready)
        return -1;
    int n = 0;
    for (const VisitRecord& v : store.Visits(4242))
        n += int(store.Events(v.id).size());
    QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
    // integrity_check answers a single row holding "ok" only when the database is whole.
    if (!q.exec("PRAGMA integrity_check") || !q.next() || q.value(0).toString() != "ok")
        return -2;
    return n;
}

TEST_F(HistoryStoreTest, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int Events = 150;
    QProcess a;
    QProcess b;
    // Both writers are started before either is awaited, so their writes to the one file overlap.
    for (QProcess* p : {&a, &b})
        p->start(testProgram(), {"--writer", location().sqliteFile, QString::number(Events)});
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // 2 × 150 = 300 events: neither writer's events are lost to the other's locks.
    EXPECT_EQ(countEvents(location().sqliteFile), 2 * Events);
}

// Reads lines of the child until one equals `line`; false when it ended or took too long.
bool waitForLine(QProcess& p, const QByteArray& line)
{
    // Reads every whole line already buffered before waiting again, with up to 30 s per wait.
    for (;;) {
        while (p.canReadLine())
            if (p.readLine().trimmed() == line)
                return true;
        if (!p.waitForReadyRead(30000))
            return false;
    }
}

// Two programs each with a reading and a writing connection, a third program reading the
// file once from outside, then both programs killed: every write they confirmed is in the
// file, which is whole.
TEST_F(HistoryStoreTest, AnOutsideReaderBesideTwoProgramsThenKilledCostsNothing)
{
    constexpr int Half = 5;
    const QString file = location().sqliteFile;
    QProcess programs[2];
    for (int i = 0; i < 2; ++i) {
        // Each child opens the file with its own serial (7001 or 7002) and Half, and prints "wait"
        // once its visit is begun.
        programs[i].start(testProgram(),
                          {"--program", file, QString::number(7001 + i), QString::number(Half)});
        ASSERT_TRUE(waitForLine(programs[i], "wait"))
            << programs[i].readAllStandardError().toStdString();
    }
    {
        QSqlDatabase outside = QSqlDatabase::addDatabase("QSQLITE", "outside");
        outside.setDatabaseName(file);
        ASSERT_TRUE(outside.open());
        QSqlQuery q(outside);
        // A third connection from outside sees both programs' visits while they are still open.
        ASSERT_TRUE(q.exec("SELECT count(*) FROM visit") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
        // The query is cleared and the connection closed before removeDatabase, so no handle is
        // still in use.
        q.clear();
        outside.close();
    }
    QSqlDatabase::removeDatabase("outside");
    for (QProcess& p : programs) {
        // "go" on the child's standard input starts its writes; it answers with its event count, 2
        // × 5 = 10, once they are confirmed.
        p.write("go\n");
        ASSERT_TRUE(waitForLine(p, QByteArray::number(2 * Half)))
            << p.readAllStandardError().toStdString();
    }
    for (QProcess& p : programs) {
        // The kill gives the programs no chance to close or checkpoint anything.
        p.kill();
        p.waitForFinished();
    }
    // Nothing of the programs' journal may have been taken away from the file.
    for (const char* side : {"-wal", "-shm"})
        EXPECT_TRUE(QFile::exists(file + side)) << side;
    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready) << store.Problem().toStdString();
    // Each program's single visit holds all 10 confirmed events, and integrity_check below shows
    // the file is whole.
    for (qint32 serial : {7001, 7002}) {
        const QList<VisitRecord> visits = store.Visits(serial);
        ASSERT_EQ(visits.size(), 1) << serial;
        EXPECT_EQ(store.Events(visits[0].id).size(), 2 * Half) << serial;
    }
    QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
    ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ok");
}

// A visit its program left open when it was killed is cut short at the next start, to be
// sent with its end unknown; the open visit of a program still running is left alone.
TEST_F(HistoryStoreTest, AVisitCutByAKillIsClosedAtTheNextStartAndARunningOneIsNot)
{
    const QString file = location().sqliteFile;
    QProcess programs[2];
    for (int i = 0; i < 2; ++i) {
        // Each program begins one visit with Half of 1 and then waits for "go", which never comes.
        programs[i].start(testProgram(), {"--program", file, QString::number(8001 + i), "1"});
        ASSERT_TRUE(waitForLine(programs[i], "wait"))
            << programs[i].readAllStandardError().toStdString();
    }
    // Only the first program is killed; the second still holds its open visit.
    programs[0].kill();
    programs[0].waitForFinished();

    HistoryStore store;
    ASSERT_EQ(store.Open(location()), HistoryStore::State::Ready);
    // Before EndCutVisits no visit counts as unsent, so an open visit is not sent.
    EXPECT_TRUE(store.UnsentVisits().isEmpty());
    // Only the killed program's visit is closed; a second call finds nothing more to close.
    EXPECT_EQ(store.EndCutVisits(), 1);
    EXPECT_EQ(store.EndCutVisits(), 0) << "once";
    const QList<VisitRecord> cut = store.Visits(8001);
    const QList<VisitRecord> running = store.Visits(8002);
    ASSERT_EQ(cut.size(), 1);
    ASSERT_EQ(running.size(), 1);
    EXPECT_TRUE(cut[0].cut);
    // A cut visit has no end time: its end is unknown, not set to now.
    EXPECT_FALSE(cut[0].ended.isValid());
    EXPECT_FALSE(running[0].cut);
    EXPECT_EQ(store.UnsentVisits(), QList<qint64>{cut[0].id});
    // The second program is killed only now, after the checks that relied on it running.
    programs[1].kill();
    programs[1].waitForFinished();
}

TEST_F(HistoryStoreTest, AWriterKilledAtAnyMomentLosesAtMostTheChangeBeingWritten)
{
    auto* random = QRandomGenerator::global();
    int acknowledgedSoFar = 0;
    // Eight rounds run on the same file, each with a fresh writer killed part-way, so every round
    // starts from the last round's stored count.
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        // 100000 events is far more than a writer reaches before the kill.
        writer.start(testProgram(), {"--writer", location().sqliteFile, "100000"});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed after a random number of its writes, somewhere inside the next one.
        const int after = 1 + int(random->bounded(40));
        int acknowledged = 0;
        // The child prints its running count of confirmed events one per line; reading stops at
        // `after` or after 10 s without output.
        while (acknowledged < after && writer.waitForReadyRead(10000))
            while (writer.canReadLine())
                acknowledged = writer.readLine().trimmed().toInt();
        // A random pause of 0 to 3 ms places the kill at a random point inside the next write.
        QThread::usleep(random->bounded(3000));
        writer.kill();
        writer.waitForFinished();
        // Lines already buffered before the kill still count, and the highest number read wins.
        while (writer.canReadLine())
            acknowledged = std::max(acknowledged, writer.readLine().trimmed().toInt());
        acknowledgedSoFar += acknowledged;
        const int stored = countEvents(location().sqliteFile);
        // At most one unconfirmed event may have been committed: e.g. with 12 confirmed, 12 or 13
        // are allowed, never 11 or 14.
        ASSERT_GE(stored, acknowledgedSoFar) << "round " << round;
        ASSERT_LE(stored, acknowledgedSoFar + 1) << "round " << round;
        // The baseline becomes the stored count, so that one extra event is not counted again as
        // lost in the next round.
        acknowledgedSoFar = stored;
    }
}

} // namespace

namespace {

// Writes that find no room (SQLite's own "database or disk is full", here from a page limit
// set on the writer's connection) wait in memory, in order, and go in by themselves when there
// is room again; nothing is said as a failure.
TEST_F(HistoryStoreTest, WritesTheDiskHasNoRoomForWaitInOrderAndGoInWhenThereIsRoom)
{
    HistoryWriter writer;
    std::atomic<int> full{0};
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    QObject::connect(
        &writer, &HistoryWriter::full, &writer, [&] { ++full; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::written, &writer, [&] { ++written; }, Qt::DirectConnection);
    QObject::connect(
        &writer, &HistoryWriter::failed, &writer, [&] { ++failed; }, Qt::DirectConnection);
    writer.Open(location());
    writer.SetRetryInterval(50);
    // Runs on the writer's own connection: `true` caps max_page_count at the current page count,
    // so any write that grows the file fails with SQLite's "database or disk is full"; `false`
    // lifts the cap again.
    auto limitPages = [&](bool toNow) {
        writer.RunNow([toNow](HistoryStore& store) {
            QSqlQuery q(QSqlDatabase::database(store.ConnectionName()));
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            const qint64 pages = toNow ? q.value(0).toLongLong() : 1073741823;
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        });
    };
    limitPages(true);

    const CONTROLLER_BLOCK b = block(4, 1500);
    // Shared so that the id set by the first closure is read by the later ones when they run, not
    // when they are posted.
    auto id = std::make_shared<qint64>(0);
    writer.Post([id, v = visitOf(77, b, QStringLiteral("2026-05-01T08:00:00Z"))](
                    HistoryStore& store) { *id = store.BeginVisit(v); });
    QStringList details;
    for (int i = 0; i < 20; ++i) {
        VisitEventRecord e;
        e.at = QDateTime::currentDateTimeUtc();
        e.kind = QStringLiteral("file-saved");
        // Each detail is 1500 copies of a different letter, so the 20 events need new pages and
        // hit the cap.
        e.detail = QString(1500, QLatin1Char('a' + i));
        details << e.detail;
        writer.Post([id, e](HistoryStore& store) { store.AddEvent(*id, e); });
    }
    writer.Post([id](HistoryStore& store) {
        store.EndVisit(*id, QDateTime::currentDateTimeUtc(), QByteArray(268, '\0'));
    });
    // Flush returns with the writes still waiting; `full` was said once and nothing was written.
    writer.Flush();
    EXPECT_EQ(full.load(), 1);
    EXPECT_EQ(written.load(), 0);
    {
        // What did go in is readable beside it: nothing half-written holds the file.
        HistoryStore reader;
        ASSERT_EQ(reader.Open(location()), HistoryStore::State::Ready);
        const QList<VisitRecord> visits = reader.Visits(77);
        // Even the visit itself may not have fit; whatever went in is readable and short of all 20
        // events.
        EXPECT_LT(visits.isEmpty() ? 0 : reader.Events(visits[0].id).size(), 20);
    }

    limitPages(false);
    // Allows up to 600 × 50 ms = 30 s for the waiting writes to go in by themselves once the cap
    // is lifted.
    for (int i = 0; i < 600 && written.load() == 0; ++i)
        QThread::msleep(50);
    writer.Flush();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(failed.load(), 0);
    HistoryStore reader;
    ASSERT_EQ(reader.Open(location()), HistoryStore::State::Ready);
    const QList<VisitRecord> visits = reader.Visits(77);
    ASSERT_EQ(visits.size(), 1);
    EXPECT_TRUE(visits[0].ended.isValid());
    QStringList stored;
    for (const VisitEventRecord& e : reader.Events(visits[0].id))
        stored << e.detail;
    // All 20 details are there, in the order they were posted, and the visit is ended.
    EXPECT_EQ(stored, details);
}

} // namespace
