#include "history/HistoryStore.h"

#include "history/VisitRules.h"
#include "runtime/Translator.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <QVariant>

namespace {

// Counts stores made so far, so that each store gets its own connection name; it is atomic because
// stores may be made on different threads.
QAtomicInt g_connections;

// Times are kept as ISO text in UTC with milliseconds, one fixed form, so the SQL comparisons of
// started, first_seen and last_seen order them by time; an invalid time gives a null string, which
// binds as NULL.
QString timeText(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// A NULL column gives an invalid time, and so does an empty string, such as the default '' of
// last_seen; parsed times are pinned to UTC, the zone they were written in.
QDateTime timeFrom(const QVariant& v)
{
    if (v.isNull())
        return {};
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Never NULL: the text columns are NOT NULL, and a null QString binds as NULL.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QString::fromLatin1("")) : QVariant(value);
}

// A null array binds as a typed NULL, so the nullable blob columns (old_bytes, new_bytes,
// end_configuration) hold NULL for it, while an empty but non-null array is stored as an empty
// blob.
QVariant blob(const QByteArray& bytes)
{
    return bytes.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

// A blob larger than a configuration is never read: it is damaged, and reading it would hold
// the program for as long as it takes.
bool fits(const QSqlQuery& q, int lengthColumn, bool mayBeEmpty, size_t size)
{
    // The length column is SQL length() of the blob, as selected by visitColumns; NULL there means
    // the blob itself is NULL. A start configuration must be exactly ConfigurationSize; an end
    // configuration may also be NULL or zero bytes long.
    const QVariant length = q.value(lengthColumn);
    if (length.isNull())
        return mayBeEmpty;
    const qint64 n = length.toLongLong();
    return (mayBeEmpty && n == 0) || n == qint64(size);
}

// Reads columns by position, in the order visitColumns selects them. The identity is not
// size-checked, and a damaged visit loses both configurations so no caller works from a cut-off or
// oversized one.
VisitRecord visitFrom(const QSqlQuery& q)
{
    VisitRecord v;
    v.id = q.value(0).toLongLong();
    v.serial = q.value(1).toInt();
    v.started = timeFrom(q.value(2));
    v.ended = timeFrom(q.value(3));
    v.ecuType = q.value(4).toString();
    v.firmware = q.value(5).toString();
    v.firmwareDate = q.value(6).toString();
    v.car = q.value(7).toString();
    v.configuration = q.value(8).toByteArray();
    v.identity = q.value(9).toByteArray();
    v.endConfiguration = q.value(10).toByteArray();
    v.cut = q.value(11).toInt() != 0;
    v.uuid = q.value(12).toString();
    v.damaged = !fits(q, 13, false, VisitRules::ConfigurationSize) ||
                !fits(q, 14, true, VisitRules::ConfigurationSize);
    if (v.damaged) {
        v.configuration.clear();
        v.endConfiguration.clear();
    }
    return v;
}

// The blobs only when they are no larger than a configuration (the identity is smaller).
QString visitColumns()
{
    // Built once per process. Each blob wider than a configuration comes back as NULL, so its
    // bytes never cross the connection, while the two length() columns at the end still report the
    // true size for fits. The trailing space lets callers append their WHERE clause directly.
    static const QString columns = [] {
        auto bounded = [](const char* column) {
            return QStringLiteral("CASE WHEN length(%1) <= %2 THEN %1 END")
                .arg(QLatin1String(column))
                .arg(VisitRules::ConfigurationSize);
        };
        return QStringLiteral("SELECT id, serial, started, ended, ecu_type, firmware, "
                              "firmware_date, car, %1, %2, %3, cut, uuid, length(configuration), "
                              "length(end_configuration) FROM visit ")
            .arg(bounded("configuration"), bounded("identity"), bounded("end_configuration"));
    }();
    return columns;
}

// Reads the whole file as Latin-1 and trims it; a file that cannot be opened, such as a missing
// /proc entry, gives an empty string.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// This run of the program: the boot, the process id and the process's start time, which
// together never name another run.
QString processStartTicks(qint64 pid)
{
    // Field 22 of /proc/PID/stat; the name in field 2 may hold blanks, so count after it.
    const QString stat = fileText(QStringLiteral("/proc/%1/stat").arg(pid));
    // The last ')' closes the process name even when the name itself holds one. mid(close + 2)
    // skips ") ", so fields[0] is field 3 of stat and field 22 sits at index 22 - 3 = 19.
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return {};
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    return fields.size() > 19 ? fields[19] : QString();
}

// Computed once and then fixed for the life of the process, in the form "boot pid start-ticks". It
// is stored as the owner of each visit written to the file.
QString thisRun()
{
    static const QString run =
        fileText(QStringLiteral("/proc/sys/kernel/random/boot_id")) + QLatin1Char(' ') +
        QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ') +
        processStartTicks(QCoreApplication::applicationPid());
    return run;
}

// False when the run has ended (or is unknown: a visit written before runs were kept).
bool runGoesOn(const QString& run)
{
    // An owner written before runs were kept is '' and splits into one part, so it counts as
    // ended. The run still goes on only when the boot is the same and the process now holding that
    // pid started at the same tick; a pid reused after a reboot or by a later process fails one of
    // the two tests.
    const QStringList parts = run.split(QLatin1Char(' '));
    if (parts.size() != 3 || parts[2].isEmpty())
        return false;
    return parts[0] == fileText(QStringLiteral("/proc/sys/kernel/random/boot_id")) &&
           processStartTicks(parts[1].toLongLong()) == parts[2];
}

} // namespace

// Each store gets a distinct name such as "ox-history-0", then "ox-history-1", so two stores never
// share a Qt connection.
HistoryStore::HistoryStore()
    : m_name(QStringLiteral("ox-history-%1").arg(g_connections.fetchAndAddRelaxed(1)))
{
}

HistoryStore::~HistoryStore()
{
    Close();
}

// The handle lives in its own block so it is destroyed before removeDatabase, which Qt wants with
// no handle still alive. Only Ready becomes Closed; a failure state is kept so its problem can
// still be shown.
void HistoryStore::Close()
{
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    if (m_state == State::Ready)
        m_state = State::Closed;
}

// Always returns false, so callers can write `return fail(...)`; in functions returning a row,
// that false becomes row 0.
bool HistoryStore::fail(State state, const QString& problem)
{
    m_state = state;
    m_problem = problem;
    // Closed, not removed: the caller may still hold a handle; Close or Open removes it.
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
    return false;
}

bool HistoryStore::failQuery(const QSqlQuery& query)
{
    // SQLite's extended result codes carry the primary code in their low byte, hence the `& 0xff`
    // below. The order of the tests matters: refusals that leave the store usable come first, and
    // everything after them closes the connection through fail.
    const QSqlError error = query.lastError();
    const QString native = error.nativeErrorCode();
    const QString text = error.text();
    // A server that refuses the data (classes 22 and 23: a value or a rule of its own) refuses
    // this visit only: the transaction is undone and the store stays open for the others.
    if (m_server && m_state == State::Ready &&
        (native.startsWith(QLatin1String("22")) || native.startsWith(QLatin1String("23")))) {
        // The ROLLBACK runs on a fresh query of the same connection. The state stays Ready, so the
        // next visit is still written to the server, and only m_problem tells of the refused one.
        QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        m_problem = Translate(QStringLiteral("The history server refused a visit; it is kept on "
                                             "this PC:")) +
                    QLatin1Char(' ') + error.databaseText();
        return false;
    }
    // A full disk undoes the write and leaves the connection open: the caller keeps what it
    // could not write and tries again once there is space.
    if (!m_server && (native.toInt() & 0xff) == 13) {
        // Full is a waiting state: the connection stays open, and Resume returns the store to
        // Ready once the caller sees space.
        QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        m_state = State::Full;
        m_problem = DiskFullText();
        return false;
    }
    // A disk too full to open the file's journal is a full disk too.
    if (!m_server && ((native.toInt() & 0xff) == 10 || (native.toInt() & 0xff) == 14) &&
        !m_file.isEmpty() &&
        QStorageInfo(QFileInfo(m_file).absolutePath()).bytesAvailable() < MinimumFreeBytes) {
        // These two codes also come from other open failures, so they count as a full disk only
        // when the folder's free space is below MinimumFreeBytes; otherwise they fall through to
        // the closing failures below.
        QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        m_state = State::Full;
        m_problem = DiskFullText();
        return false;
    }
    // SQLite: 5 busy, 6 locked, 8 read-only, 11 corrupt, 26 not a database.
    const bool busy = (native.toInt() & 0xff) == 5 || (native.toInt() & 0xff) == 6;
    // Another program holding the file while this one writes (a database browser with edits
    // not yet saved) is waited for: the write is undone and tried again, never given up.
    if (!m_server && busy && m_state == State::Ready) {
        // Busy while Ready is a waiting state like Full; while the store is still opening, the
        // same code falls to Locked below.
        QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        m_state = State::Busy;
        m_problem = BusyText();
        return false;
    }
    // During Open this Locked is what the retry loop waits on; past BusyTimeoutMs it stays, and
    // history is off.
    if (busy)
        return fail(State::Locked,
                    Translate(QStringLiteral("The service history is in use by another program; "
                                             "history is off until the program starts again.")));
    if (native == QLatin1String("8"))
        return fail(State::ReadOnly,
                    Translate(QStringLiteral("The service history cannot be written (read-only); "
                                             "history is off, the file is left as it is.")));
    if (native == QLatin1String("26"))
        return fail(State::Damaged,
                    Translate(QStringLiteral("The service history file is not a database (damaged "
                                             "or another program's file); history is off, the "
                                             "file is left as it is.")));
    if (native == QLatin1String("11"))
        return fail(State::Damaged,
                    Translate(QStringLiteral("The service history file is damaged; history is "
                                             "off, the file is left as it is.")));
    // Any other server error counts as an unreachable server; any other file error counts as a
    // damaged file.
    if (m_server)
        return fail(State::CannotOpen,
                    Translate(QStringLiteral("The history server cannot be reached:")) +
                        QLatin1Char(' ') + text);
    return fail(State::Damaged, Translate(QStringLiteral("The service history cannot be read:")) +
                                    QLatin1Char(' ') + text);
}

// The file and its folder must be writable before anything touches them.
bool HistoryStore::checkSqliteFile(const QString& path)
{
    // A folder that does not exist is made here first. A file that does not exist yet passes the
    // checks, and SQLite creates it when it opens.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const QString readOnly = Translate(QStringLiteral(
        "The service history cannot be written (read-only); history is off, the file is left "
        "as it is."));
    // Permission bits, not access(): a program run by root could write anyway.
    if (!folder.exists() && !QDir().mkpath(folder.absoluteFilePath()))
        return fail(State::CannotOpen,
                    Translate(QStringLiteral("The folder of the service history cannot be made:")) +
                        QLatin1Char(' ') + folder.absoluteFilePath());
    if (!(folder.permissions() & QFileDevice::WriteOwner))
        return fail(State::ReadOnly, readOnly);
    if (file.exists() && !(file.permissions() & QFileDevice::WriteOwner))
        return fail(State::ReadOnly, readOnly);
    // Whether it is a database at all is asked of SQLite itself, never by opening the file
    // here: closing any descriptor of it drops every lock this process holds on it, and
    // another program's reader would then take its journal for abandoned and delete it.
    return true;
}

// Always starts from a closed store and a cleared problem, so reopening at another location
// replaces the old connection, and the returned state is the store's state afterwards.
HistoryStore::State HistoryStore::Open(const HistoryLocation& location, int upToVersion)
{
    Close();
    m_problem.clear();
    m_server = location.IsServer();
    m_file = m_server ? QString() : location.sqliteFile;
    const QString driver = m_server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        fail(State::NoDriver, Translate(QStringLiteral("The database driver is not installed:")) +
                                  QLatin1Char(' ') + driver);
        return m_state;
    }
    if (!m_server && !checkSqliteFile(location.sqliteFile))
        return m_state;
    // Two programs starting on one new file meet while one of them sets it up (the journal
    // mode, the schema): a lock then is a moment's wait, not another program holding the
    // history. Only a lock that outlasts the busy time-out is said.
    QElapsedTimer waited;
    waited.start();
    // openOnce runs before the other tests, so a server gets exactly one attempt. A file is tried
    // again every 50 ms while it reports Locked, with each try removing the connection it added,
    // until BusyTimeoutMs has passed in all.
    while (openOnce(location, upToVersion) == State::Locked && !m_server &&
           waited.elapsed() < BusyTimeoutMs) {
        Close();
        m_problem.clear();
        QThread::msleep(50);
    }
    return m_state;
}

HistoryStore::State HistoryStore::openOnce(const HistoryLocation& location, int upToVersion)
{
    const QString driver = m_server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    // The connection is registered under this store's name, and every other method reaches it by
    // that name.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    if (m_server) {
        db.setHostName(location.server);
        db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        db.setPassword(location.password);
        // A server that does not answer fails the open after about three seconds rather than
        // holding the program.
        db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    } else {
        db.setDatabaseName(location.sqliteFile);
        // SQLite itself waits up to BusyTimeoutMs for a lock before reporting busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    }
    if (!db.open()) {
        fail(State::CannotOpen,
             (m_server ? Translate(QStringLiteral("The history server cannot be reached:"))
                       : Translate(QStringLiteral("The service history cannot be opened:"))) +
                 QLatin1Char(' ') + db.lastError().text());
        return m_state;
    }
    if (!checkOwnership())
        return m_state;
    if (!m_server) {
        QSqlQuery q(db);
        // These settings are per connection, so every open sets them again; foreign_keys makes the
        // REFERENCES and ON DELETE CASCADE of the schema take effect.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON")) ||
            !q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
            !q.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
            failQuery(q);
            return m_state;
        }
    }
    if (!migrate(upToVersion))
        return m_state;
    // Ready is set only here, after migration, so a Ready store always has its schema migrated up
    // to the version asked for, as far as there are migrations.
    m_state = State::Ready;
    return m_state;
}

QString HistoryStore::BusyText()
{
    return Translate(QStringLiteral("History is not being written: another program holds its "
                                    "file. What happens is kept in memory and written when the "
                                    "file is free."));
}

QString HistoryStore::DiskFullText()
{
    return Translate(QStringLiteral("History is not being written: the disk is full. What "
                                    "happens is kept in memory and written when there is space "
                                    "again."));
}

// Only a waiting state returns to Ready, which lets the caller's kept writes be tried again; a
// store that failed stays failed.
void HistoryStore::Resume()
{
    if (Waiting()) {
        m_state = State::Ready;
        m_problem.clear();
    }
}

bool HistoryStore::Check()
{
    // A file store that is Ready needs no check. A server store sends a trivial query, and a dead
    // connection goes through failQuery, which leaves the store no longer Ready.
    if (!Ready())
        return false;
    if (!m_server)
        return true;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    return q.exec(QStringLiteral("SELECT 1")) || failQuery(q);
}

qint64 HistoryStore::visitRow(const QString& uuid) const
{
    // Gives 0 for an empty identity, an unknown one or a store that is not Ready; the write
    // methods below refuse row 0.
    if (!Ready() || uuid.isEmpty())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("SELECT id FROM visit WHERE uuid = ?"));
    q.addBindValue(uuid);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// The ECU and the visit rows, inside the caller's transaction; 0 when it failed. A visit
// already there by its identity: minus its row, the transaction left for the caller to undo.
qint64 HistoryStore::insertVisit(const VisitRecord& visit)
{
    // The ECU row goes in first because visit.serial references it. Its first_seen only ever moves
    // earlier: a visit that started before the stored time lowers it, and a later one leaves it as
    // it is.
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // Visits arrive in any order (kept on a PC, sent later): the first seen is the earliest.
    q.prepare(QStringLiteral("INSERT INTO ecu (serial, ecu_type, first_seen) VALUES (?, ?, ?) "
                             "ON CONFLICT (serial) DO UPDATE SET first_seen = excluded.first_seen "
                             "WHERE excluded.first_seen < ecu.first_seen"));
    q.addBindValue(visit.serial);
    q.addBindValue(text(visit.ecuType));
    q.addBindValue(timeText(visit.started));
    if (!q.exec())
        return failQuery(q);
    q.prepare(
        QStringLiteral(
            "INSERT INTO visit (serial, started, ended, ecu_type, firmware, firmware_date, car, "
            "configuration, identity, end_configuration, sent, owner, cut, uuid) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?) ON CONFLICT (uuid) DO NOTHING") +
        (m_server ? QStringLiteral(" RETURNING id") : QString()));
    // Each new visit starts unsent. On the file its owner is this run, for EndCutVisits; on the
    // server its owner is ''. The ON CONFLICT relies on the unique index on uuid from the last
    // migration, and the server returns the new id through RETURNING.
    q.addBindValue(visit.serial);
    q.addBindValue(timeText(visit.started));
    q.addBindValue(visit.ended.isValid() ? QVariant(timeText(visit.ended))
                                         : QVariant(QMetaType(QMetaType::QString)));
    q.addBindValue(text(visit.ecuType));
    q.addBindValue(text(visit.firmware));
    q.addBindValue(text(visit.firmwareDate));
    q.addBindValue(text(visit.car));
    q.addBindValue(visit.configuration);
    q.addBindValue(visit.identity);
    q.addBindValue(blob(visit.endConfiguration));
    q.addBindValue(m_server ? QString::fromLatin1("") : thisRun());
    q.addBindValue(visit.cut ? 1 : 0);
    q.addBindValue(visit.uuid);
    if (!q.exec())
        return failQuery(q);
    // Two programs sending it at once: the second waits for the first, then finds it there.
    if (q.numRowsAffected() == 0) {
        // finish releases the insert before the lookup runs on the same connection. The negative
        // row tells CopyVisit to undo the transaction and use the visit already there.
        q.finish();
        QSqlQuery known(QSqlDatabase::database(m_name, false));
        known.prepare(QStringLiteral("SELECT id FROM visit WHERE uuid = ?"));
        known.addBindValue(visit.uuid);
        if (!known.exec() || !known.next())
            return failQuery(known);
        return -known.value(0).toLongLong();
    }
    const qint64 id =
        m_server ? (q.next() ? q.value(0).toLongLong() : 0) : q.lastInsertId().toLongLong();
    // A row id of 0 would read as failure in every caller, so it is reported as a failure.
    if (!id)
        return fail(State::Damaged,
                    Translate(QStringLiteral("The service history cannot be read:")));
    // The counters are kept in the ecu row so the ECU list need not read visits. last_seen only
    // moves forward, and last_car changes only for a visit that names a car, so copying an older
    // visit later leaves both as they are.
    q.prepare(
        QStringLiteral("UPDATE ecu SET visits = visits + 1, "
                       "last_seen = CASE WHEN last_seen < ? THEN ? ELSE last_seen END, "
                       "last_car = CASE WHEN ? <> '' THEN ? ELSE last_car END WHERE serial = ?"));
    q.addBindValue(timeText(visit.started));
    q.addBindValue(timeText(visit.started));
    q.addBindValue(text(visit.car));
    q.addBindValue(text(visit.car));
    q.addBindValue(visit.serial);
    if (!q.exec())
        return failQuery(q);
    return id;
}

// A new visit is a copy with no events, and gets a fresh identity when it has none.
qint64 HistoryStore::BeginVisit(const VisitRecord& visit)
{
    return CopyVisit(visit, {});
}

// The identity is turned into this store's row; an unknown identity gives row 0, and the write is
// refused.
bool HistoryStore::AddEvent(const QString& visit, const VisitEventRecord& event)
{
    return AddEvent(visitRow(visit), event);
}

bool HistoryStore::SetCar(const QString& visit, const QString& car)
{
    return SetCar(visitRow(visit), car);
}

bool HistoryStore::EndVisit(const QString& visit, const QDateTime& at,
                            const QByteArray& configuration)
{
    return EndVisit(visitRow(visit), at, configuration);
}

bool HistoryStore::AddEvent(qint64 visit, const VisitEventRecord& event)
{
    // visit_uuid is filled from the visit's own row, so every event carries its visit's identity.
    // Inside CopyVisit this joins its transaction; called alone it is a single statement.
    if (!Ready() || visit <= 0)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("INSERT INTO visit_event (visit_id, visit_uuid, at, kind, node, "
                             "old_bytes, new_bytes, detail) VALUES (?, (SELECT uuid FROM visit "
                             "WHERE id = ?), ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(visit);
    q.addBindValue(visit);
    q.addBindValue(timeText(event.at));
    q.addBindValue(text(event.kind));
    q.addBindValue(text(event.node));
    q.addBindValue(blob(event.oldBytes));
    q.addBindValue(blob(event.newBytes));
    q.addBindValue(text(event.detail));
    return q.exec() || failQuery(q);
}

// The visit's car and its ECU's last_car are set by two statements. The ECU row is found through
// the visit's serial.
bool HistoryStore::SetCar(qint64 visit, const QString& car)
{
    if (!Ready() || visit <= 0)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("UPDATE visit SET car = ? WHERE id = ?"));
    q.addBindValue(text(car));
    q.addBindValue(visit);
    if (!q.exec())
        return failQuery(q);
    q.prepare(QStringLiteral(
        "UPDATE ecu SET last_car = ? WHERE serial = (SELECT serial FROM visit WHERE id = ?)"));
    q.addBindValue(text(car));
    q.addBindValue(visit);
    return q.exec() || failQuery(q);
}

bool HistoryStore::EndVisit(qint64 visit, const QDateTime& at, const QByteArray& configuration)
{
    // A null configuration stores NULL as the end configuration.
    if (!Ready() || visit <= 0)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("UPDATE visit SET ended = ?, end_configuration = ? WHERE id = ?"));
    q.addBindValue(timeText(at));
    q.addBindValue(blob(configuration));
    q.addBindValue(visit);
    return q.exec() || failQuery(q);
}

qint64 HistoryStore::CopyVisit(const VisitRecord& visit, const QList<VisitEventRecord>& events)
{
    // One transaction: a server that goes away half-way gets nothing of the visit.
    if (!Ready())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q);
    VisitRecord named = visit;
    if (named.uuid.isEmpty())
        named.uuid = NewVisitUuid();
    const qint64 id = insertVisit(named);
    if (id < 0) {
        // Already there: nothing of it is written again.
        if (!q.exec(QStringLiteral("ROLLBACK")))
            return failQuery(q);
        return -id;
    }
    if (!id)
        return 0;
    for (const VisitEventRecord& e : events)
        if (!AddEvent(id, e))
            return 0;
    if (!q.exec(QStringLiteral("COMMIT")))
        return failQuery(q);
    return id;
}

// Gives nothing when the store is not Ready or the row does not exist.
std::optional<VisitRecord> HistoryStore::Visit(qint64 id) const
{
    if (!Ready())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(visitColumns() + QStringLiteral("WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return visitFrom(q);
}

// Newest visits first, with the row id breaking ties between visits that started at the same time.
QList<VisitRecord> HistoryStore::Visits(qint32 serial) const
{
    QList<VisitRecord> out;
    if (!Ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    q.prepare(visitColumns() + QStringLiteral("WHERE serial = ? ORDER BY started DESC, id DESC"));
    q.addBindValue(serial);
    if (q.exec())
        while (q.next())
            out.append(visitFrom(q));
    return out;
}

// Both the identity and the serial must match, so the identity of another ECU's visit finds
// nothing.
std::optional<VisitRecord> HistoryStore::FindVisit(qint32 serial, const QString& uuid) const
{
    if (!Ready() || uuid.isEmpty())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(visitColumns() + QStringLiteral("WHERE uuid = ? AND serial = ?"));
    q.addBindValue(uuid);
    q.addBindValue(serial);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return visitFrom(q);
}

// "Last" means the highest row, that is, the visit most recently written to this store, which need
// not be the one that started last.
std::optional<VisitRecord> HistoryStore::LastVisit(qint32 serial, const QString& except) const
{
    if (!Ready())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(visitColumns() +
              QStringLiteral("WHERE serial = ? AND uuid <> ? ORDER BY id DESC LIMIT 1"));
    q.addBindValue(serial);
    q.addBindValue(text(except));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return visitFrom(q);
}

// Events come back in the order they were inserted.
QList<VisitEventRecord> HistoryStore::Events(qint64 visit) const
{
    QList<VisitEventRecord> out;
    if (!Ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, at, kind, node, old_bytes, new_bytes, detail, "
                             "visit_uuid FROM visit_event WHERE visit_id = ? ORDER BY id"));
    q.addBindValue(visit);
    if (q.exec())
        while (q.next())
            out.append({q.value(0).toLongLong(), timeFrom(q.value(1)), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toByteArray(), q.value(5).toByteArray(),
                        q.value(6).toString(), q.value(7).toString()});
    return out;
}

// A blank search lists every ECU by serial. Otherwise the trimmed text is matched anywhere in the
// serial as text, or in the last car without regard to case: " 12 " becomes "%12%" and matches
// serial 3120. A % or _ typed in the search acts as a LIKE wildcard.
QList<EcuRecord> HistoryStore::Ecus(const QString& search) const
{
    QList<EcuRecord> out;
    if (!Ready())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral(
        "SELECT serial, ecu_type, last_car, last_seen, visits, first_seen FROM ecu ");
    const QString pattern = QLatin1Char('%') + search.trimmed() + QLatin1Char('%');
    if (!search.trimmed().isEmpty())
        sql +=
            QStringLiteral("WHERE CAST(serial AS TEXT) LIKE ? OR lower(last_car) LIKE lower(?) ");
    sql += QStringLiteral("ORDER BY serial");
    q.prepare(sql);
    if (!search.trimmed().isEmpty()) {
        q.addBindValue(pattern);
        q.addBindValue(pattern);
    }
    if (q.exec())
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                        timeFrom(q.value(3)), q.value(4).toInt(), timeFrom(q.value(5))});
    return out;
}

// Only visits that ended, or that were cut, are offered for sending, so a visit still going on is
// never sent half-done.
QList<qint64> HistoryStore::UnsentVisits() const
{
    QList<qint64> out;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (Ready() && q.exec(QStringLiteral("SELECT id FROM visit WHERE sent = 0 AND "
                                         "(ended IS NOT NULL OR cut = 1) ORDER BY id")))
        while (q.next())
            out.append(q.value(0).toLongLong());
    return out;
}

// Only the file keeps owners. A visit with no end whose run has ended is marked cut, which makes
// it sendable; visits of this run or of another live run are left as they are. Gives the number
// marked, or 0 on failure.
int HistoryStore::EndCutVisits()
{
    if (!Ready() || m_server)
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    QList<qint64> cut;
    if (!q.exec(QStringLiteral("SELECT id, owner FROM visit WHERE ended IS NULL AND cut = 0")))
        return failQuery(q);
    // All rows are read before any update, because q is reused for the updates and preparing it
    // discards the select.
    while (q.next())
        if (!runGoesOn(q.value(1).toString()))
            cut.append(q.value(0).toLongLong());
    for (qint64 id : cut) {
        q.prepare(QStringLiteral("UPDATE visit SET cut = 1 WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return failQuery(q);
    }
    return int(cut.size());
}

bool HistoryStore::MarkSent(qint64 visit)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("UPDATE visit SET sent = 1 WHERE id = ?"));
    q.addBindValue(visit);
    return Ready() && (q.exec() || failQuery(q));
}

QByteArray HistoryStore::LeftConfiguration(qint64 visit) const
{
    const std::optional<VisitRecord> v = Visit(visit);
    return v ? LeftConfiguration(*v) : QByteArray();
}

// Gives the end configuration when one was stored. Otherwise it replays the visit's change events,
// in row order, on its starting configuration. Events of other kinds, and those whose node text
// does not parse, are skipped. The events are read from this store by the visit's row, so the
// record must come from this store.
QByteArray HistoryStore::LeftConfiguration(const VisitRecord& visit) const
{
    const std::optional<VisitRecord> v = visit;
    if (v->damaged)
        return {};
    if (!v->endConfiguration.isEmpty())
        return v->endConfiguration;
    VisitRules::AcknowledgedConfiguration state;
    CONTROLLER_BLOCK block{};
    VisitRules::ApplyConfiguration(
        VisitRules::Bytes(v->configuration.begin(), v->configuration.end()), block);
    state.Reset(block);
    for (const VisitEventRecord& e : Events(v->id)) {
        NodePath node;
        if (e.kind == QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::Change)) &&
            VisitRules::ParseNodeText(e.node.toStdString(), &node))
            state.Acknowledge(node, reinterpret_cast<const uint8_t*>(e.newBytes.constData()),
                              size_t(e.newBytes.size()));
    }
    const VisitRules::Bytes left = state.Configuration();
    return QByteArray(reinterpret_cast<const char*>(left.data()), qsizetype(left.size()));
}
