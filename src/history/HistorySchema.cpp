#include "history/HistoryStore.h"
#include "runtime/Translator.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

// The schema: its migrations, and whether a database is ours to use.

namespace {

// A step of a migration done in code rather than in SQL.
constexpr const char* FillIdentities = "-- fill identities";

// Each step brings the schema from version i to i + 1. %ID% and %BLOB% are the only
// words the two databases spell differently.
const QList<QList<const char*>>& Migrations()
{
    static const QList<QList<const char*>> steps{
        {
            "CREATE TABLE schema_info (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "CREATE TABLE ecu (serial INTEGER PRIMARY KEY, ecu_type TEXT NOT NULL, "
            "first_seen TEXT NOT NULL)",
            "CREATE TABLE visit (id %ID%, serial INTEGER NOT NULL REFERENCES ecu(serial), "
            "started TEXT NOT NULL, ended TEXT, ecu_type TEXT NOT NULL, firmware TEXT NOT NULL, "
            "firmware_date TEXT NOT NULL, car TEXT NOT NULL DEFAULT '', "
            "configuration %BLOB% NOT NULL, identity %BLOB% NOT NULL, end_configuration %BLOB%, "
            "sent INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE visit_event (id %ID%, "
            "visit_id INTEGER NOT NULL REFERENCES visit(id) ON DELETE CASCADE, "
            "at TEXT NOT NULL, kind TEXT NOT NULL, node TEXT NOT NULL DEFAULT '', "
            "old_bytes %BLOB%, new_bytes %BLOB%, detail TEXT NOT NULL DEFAULT '')",
        },
        {
            "CREATE INDEX visit_by_serial ON visit (serial, started)",
            "CREATE INDEX visit_by_car ON visit (car)",
            "CREATE INDEX visit_event_by_visit ON visit_event (visit_id, id)",
        },
        // The list of every ECU reads one row per ECU instead of its visits.
        {
            "ALTER TABLE ecu ADD COLUMN last_seen TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE ecu ADD COLUMN last_car TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE ecu ADD COLUMN visits INTEGER NOT NULL DEFAULT 0",
            "UPDATE ecu SET "
            "last_seen = COALESCE((SELECT max(v.started) FROM visit v WHERE v.serial = "
            "ecu.serial), ''), "
            "visits = (SELECT count(*) FROM visit v WHERE v.serial = ecu.serial), "
            "last_car = COALESCE((SELECT v.car FROM visit v WHERE v.serial = ecu.serial AND "
            "v.car <> '' ORDER BY v.started DESC LIMIT 1), '')",
        },
        // Which run of the program a visit belongs to, so the next start can tell a visit
        // cut short by a crash (ended at an unknown time) from one still going on.
        {
            "ALTER TABLE visit ADD COLUMN owner TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE visit ADD COLUMN cut INTEGER NOT NULL DEFAULT 0",
        },
        // Each visit's own identity, the same on every PC and on the server, carried by each
        // of its events: row numbers differ from store to store. Visits written before get
        // one here.
        {
            "ALTER TABLE visit ADD COLUMN uuid TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE visit_event ADD COLUMN visit_uuid TEXT NOT NULL DEFAULT ''",
            FillIdentities,
            "UPDATE visit_event SET visit_uuid = "
            "(SELECT v.uuid FROM visit v WHERE v.id = visit_event.visit_id)",
            "CREATE UNIQUE INDEX visit_by_uuid ON visit (uuid)",
        },
    };
    return steps;
}

} // namespace

QString HistoryStore::ddl(const char* text) const
{
    QString sql = QString::fromLatin1(text);
    sql.replace(QLatin1String("%ID%"), m_server ? QLatin1String("BIGSERIAL PRIMARY KEY")
                                                : QLatin1String("INTEGER PRIMARY KEY"));
    sql.replace(QLatin1String("%BLOB%"), m_server ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
    if (m_server)
        sql.replace(QLatin1String("serial INTEGER"), QLatin1String("serial BIGINT"))
            .replace(QLatin1String("visit_id INTEGER"), QLatin1String("visit_id BIGINT"));
    return sql;
}

// Ours, or empty: a database with other tables, or with our table but another program's
// mark, is refused before anything is written to it.
bool HistoryStore::checkOwnership()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    // Views count: a file holding only another program's view is not empty.
    const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    QSqlQuery probe(db);
    if (!m_server && !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return failQuery(probe);
    if (tables.isEmpty())
        return true;
    const QString foreign = Translate(
        QStringLiteral("The service history file belongs to another program; history is off, "
                       "the file is left as it is."));
    if (!tables.contains(QStringLiteral("schema_info")))
        return fail(State::Foreign, foreign);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT key, value FROM schema_info")))
        return failQuery(q);
    QString application;
    int version = 0;
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("application"))
            application = q.value(1).toString();
        else if (q.value(0).toString() == QLatin1String("version"))
            version = q.value(1).toInt();
    }
    if (application != QLatin1String(Application))
        return fail(State::Foreign, foreign);
    if (version > SchemaVersion)
        return fail(State::Newer, Translate(QStringLiteral(
                                      "The service history was written by a newer version of "
                                      "the program; history is off, the file is left as it is.")));
    return true;
}

int HistoryStore::Version() const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(QStringLiteral("SELECT value FROM schema_info WHERE key = 'version'")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool HistoryStore::migrate(int upTo)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    upTo = std::min<int>(upTo, int(Migrations().size()));
    // The version is read inside the write transaction (a lock on the server), so two
    // programs starting at once cannot both run the same step.
    QSqlQuery q(db);
    if (!q.exec(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q);
    if (m_server && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(700700)")))
        return failQuery(q);
    int version = 0;
    if (db.tables().contains(QStringLiteral("schema_info"))) {
        if (!q.exec(QStringLiteral("SELECT value FROM schema_info WHERE key = 'version'")))
            return failQuery(q);
        if (q.next())
            version = q.value(0).toInt();
    }
    for (int step = version; step < upTo; ++step) {
        for (const char* statement : Migrations()[step]) {
            if (statement == FillIdentities) {
                if (!giveVisitsIdentities())
                    return false;
            } else if (!q.exec(ddl(statement))) {
                return failQuery(q);
            }
        }
        if (step == 0 && !q.exec(QStringLiteral("INSERT INTO schema_info VALUES "
                                                "('application', '%1'), ('version', '0')")
                                     .arg(QLatin1String(Application))))
            return failQuery(q);
        if (!q.exec(QStringLiteral("UPDATE schema_info SET value = '%1' WHERE key = 'version'")
                        .arg(step + 1)))
            return failQuery(q);
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return failQuery(q);
    return true;
}

bool HistoryStore::giveVisitsIdentities()
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    QList<qint64> rows;
    if (!q.exec(QStringLiteral("SELECT id FROM visit WHERE uuid = ''")))
        return failQuery(q);
    while (q.next())
        rows.append(q.value(0).toLongLong());
    for (qint64 row : rows) {
        q.prepare(QStringLiteral("UPDATE visit SET uuid = ? WHERE id = ?"));
        q.addBindValue(NewVisitUuid());
        q.addBindValue(row);
        if (!q.exec())
            return failQuery(q);
    }
    return true;
}

QString HistoryStore::NewVisitUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
