// Opening one ECU's history and listing every ECU by serial number in a database of
// 10,000 ECUs with 20 visits each (both must stay under 100 ms), and how much the file
// grows with each visit written the way the program writes it.

#include "history/HistoryStore.h"
#include "history/VisitRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Gives 200000 visits and 600000 change events in the filled database.
constexpr int Ecus = 10000;
constexpr int VisitsPerEcu = 20;
constexpr int ChangesPerVisit = 3;

// Set in main to objects on main's stack before any benchmark runs.
QTemporaryDir* g_dir = nullptr;
HistoryStore* g_store = nullptr;

HistoryLocation location()
{
    HistoryLocation l;
    l.sqliteFile = g_dir->filePath(QStringLiteral("history.sqlite"));
    return l;
}

// Visit n has 4 to 6 cylinders and map cells of 90 to 109. It starts at 2020-01-01 08:00 UTC plus
// 30 days per visit plus serial seconds, so serial 700001, visit 2, starts 60 days plus 700001 s
// later.
VisitRecord visitOf(qint32 serial, int n)
{
    CONTROLLER_BLOCK b{};
    b.ENGINE_No_Cylinders = uint8_t(4 + n % 3);
    for (uint16_t& cell : b.Map)
        cell = uint16_t(90 + (serial + n) % 20);
    const VisitRules::Bytes c = VisitRules::ConfigurationOf(b);
    const VisitRules::Bytes i = VisitRules::IdentityOf(b);
    VisitRecord v;
    v.serial = serial;
    v.ecuType = QStringLiteral("OX704S");
    v.firmware = QStringLiteral("1/10600/0");
    v.firmwareDate = QStringLiteral("2024-05-06 10:11");
    v.car = QStringLiteral("Car %1").arg(serial);
    v.started = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addDays(n * 30).addSecs(serial);
    v.ended = v.started.addSecs(3600);
    v.configuration = QByteArray(reinterpret_cast<const char*>(c.data()), qsizetype(c.size()));
    v.identity = QByteArray(reinterpret_cast<const char*>(i.data()), qsizetype(i.size()));
    // The visit ends with the configuration it began with.
    v.endConfiguration = v.configuration;
    return v;
}

QList<VisitEventRecord> changesOf(const VisitRecord& v)
{
    QList<VisitEventRecord> events;
    for (int k = 0; k < ChangesPerVisit; ++k) {
        VisitEventRecord e;
        // The three changes come 1, 2 and 3 minutes after the start, each with the same node and
        // the same two-byte old and new values.
        e.at = v.started.addSecs(60 * (k + 1));
        e.kind = QStringLiteral("change");
        e.node = QStringLiteral("2.1.1");
        e.oldBytes = QByteArray("\xdc\x05", 2);
        e.newBytes = QByteArray("\x08\x07", 2);
        events.append(e);
    }
    return events;
}

// Fills the database in large transactions through the same statements the store uses.
void fill()
{
    QSqlDatabase db = QSqlDatabase::database(g_store->ConnectionName());
    QSqlQuery q(db);
    // Syncing is off only for the bulk fill and is set back to FULL afterwards.
    q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    q.exec(QStringLiteral("BEGIN"));
    QSqlQuery ecu(db);
    ecu.prepare(QStringLiteral("INSERT INTO ecu (serial, ecu_type, first_seen, last_seen, "
                               "last_car, visits) VALUES (?, ?, ?, ?, ?, ?)"));
    QSqlQuery visit(db);
    visit.prepare(QStringLiteral(
        "INSERT INTO visit (serial, started, ended, ecu_type, firmware, firmware_date, car, "
        "configuration, identity, end_configuration, sent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "1)"));
    QSqlQuery event(db);
    event.prepare(QStringLiteral("INSERT INTO visit_event (visit_id, at, kind, node, old_bytes, "
                                 "new_bytes, detail) VALUES (?, ?, ?, ?, ?, ?, '')"));
    // Serials 700001 to 710000.
    for (int s = 1; s <= Ecus; ++s) {
        const qint32 serial = 700000 + s;
        ecu.addBindValue(serial);
        ecu.addBindValue(QStringLiteral("OX704S"));
        ecu.addBindValue(QStringLiteral("2020-01-01T08:00:00Z"));
        // last_seen is the start of visit 19, the last one. The car name is "Car <serial>" in
        // every visit.
        ecu.addBindValue(visitOf(serial, VisitsPerEcu - 1).started.toString(Qt::ISODateWithMs));
        ecu.addBindValue(visitOf(serial, 0).car);
        ecu.addBindValue(VisitsPerEcu);
        ecu.exec();
        for (int n = 0; n < VisitsPerEcu; ++n) {
            const VisitRecord v = visitOf(serial, n);
            for (const QVariant& value :
                 {QVariant(v.serial), QVariant(v.started.toString(Qt::ISODateWithMs)),
                  QVariant(v.ended.toString(Qt::ISODateWithMs)), QVariant(v.ecuType),
                  QVariant(v.firmware), QVariant(v.firmwareDate), QVariant(v.car),
                  QVariant(v.configuration), QVariant(v.identity), QVariant(v.endConfiguration)})
                visit.addBindValue(value);
            visit.exec();
            // The new visit's row id links its three events to it.
            const qint64 id = visit.lastInsertId().toLongLong();
            for (const VisitEventRecord& e : changesOf(v)) {
                event.addBindValue(id);
                event.addBindValue(e.at.toString(Qt::ISODateWithMs));
                event.addBindValue(e.kind);
                event.addBindValue(e.node);
                event.addBindValue(e.oldBytes);
                event.addBindValue(e.newBytes);
                event.exec();
            }
        }
        // A commit every 1000 ECUs puts 20000 visits and 60000 events in each transaction.
        if (s % 1000 == 0) {
            q.exec(QStringLiteral("COMMIT"));
            q.exec(QStringLiteral("BEGIN"));
        }
    }
    q.exec(QStringLiteral("COMMIT"));
    q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // ANALYZE gives the query planner statistics. The truncating checkpoint moves the write-ahead
    // log into the main file and empties it, so the printed size counts all rows.
    q.exec(QStringLiteral("ANALYZE"));
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void OpenOneEcuHistory(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // Stepping by 7919 scatters the lookups, and since it shares no factor with 10000, all
        // serials come up before one repeats: i = 0, 1, 2 give 700001, 707920, 705839.
        const qint32 serial = 700001 + (i++ * 7919) % Ecus;
        const QList<VisitRecord> visits = g_store->Visits(serial);
        benchmark::DoNotOptimize(g_store->Events(visits.first().id));
        if (visits.size() != VisitsPerEcu)
            state.SkipWithError("wrong visit count");
    }
}

void ListAllEcus(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<EcuRecord> ecus = g_store->Ecus();
        if (ecus.size() != Ecus)
            state.SkipWithError("wrong ECU count");
    }
}

void SearchEcusByCar(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_store->Ecus(QStringLiteral("Car 7042")));
}

// One visit as the program writes it: begin, three acknowledged changes, end, each its
// own transaction, with the file synced.
void WriteOneVisit(benchmark::State& state)
{
    // Serials from 900001 lie outside the filled range, so each iteration writes a new ECU.
    qint32 serial = 900000;
    // The log file is counted too, since earlier writes may still sit there. After the truncating
    // checkpoint below, the main file alone holds everything.
    const qint64 before =
        QFileInfo(location().sqliteFile).size() + QFileInfo(location().sqliteFile + "-wal").size();
    int written = 0;
    for (auto _ : state) {
        const VisitRecord v = visitOf(++serial, 1);
        const qint64 id = g_store->BeginVisit(v);
        for (const VisitEventRecord& e : changesOf(v))
            g_store->AddEvent(id, e);
        g_store->EndVisit(id, v.ended, v.configuration);
        ++written;
    }
    QSqlQuery(QSqlDatabase::database(g_store->ConnectionName()))
        .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 after = QFileInfo(location().sqliteFile).size();
    // For example, 200 visits growing the file by 819200 bytes give 4096 bytes per visit.
    state.counters["file_growth_bytes_per_visit"] =
        benchmark::Counter(written ? double(after - before) / written : 0);
}

} // namespace

BENCHMARK(OpenOneEcuHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(ListAllEcus)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchEcusByCar)->Unit(benchmark::kMillisecond);
// A fixed 200 iterations keep the growth figure over the same number of visits on every run.
BENCHMARK(WriteOneVisit)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Flags are parsed before the long fill.
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    HistoryStore store;
    g_store = &store;
    // Any state other than Ready ends the run with the store's problem text.
    if (store.Open(location()) != HistoryStore::State::Ready) {
        std::fprintf(stderr, "%s\n", store.Problem().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Filling %d ECUs x %d visits x %d changes...\n", Ecus, VisitsPerEcu,
                ChangesPerVisit);
    // Flushed so the message shows before the fill, which takes a while.
    std::fflush(stdout);
    fill();
    std::printf("Database: %.1f MB, %.0f bytes per visit on average\n",
                QFileInfo(location().sqliteFile).size() / 1e6,
                double(QFileInfo(location().sqliteFile).size()) / (Ecus * VisitsPerEcu));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
