#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

// Run as `--writer FILE VISIT_NAME`: another program writing to the same database, one
// event per transaction, printing each count once its transaction is in. The tests start
// it as a child process and kill it at moments of their choosing.
static int runWriter(const char* file, int events)
{
    HistoryStore store;
    HistoryLocation location;
    location.sqliteFile = QString::fromLocal8Bit(file);
    if (store.Open(location) != HistoryStore::State::Ready) {
        std::fprintf(stderr, "%s\n", store.Problem().toLocal8Bit().constData());
        return 2;
    }
    VisitRecord visit;
    visit.serial = 4242;
    visit.ecuType = QStringLiteral("OX704S");
    visit.started = QDateTime::currentDateTimeUtc();
    visit.configuration = QByteArray(268, '\1');
    visit.identity = QByteArray(172, '\0');
    const qint64 id = store.BeginVisit(visit);
    if (!id)
        return 3;
    for (int i = 1; i <= events; ++i) {
        VisitEventRecord e;
        e.at = QDateTime::currentDateTimeUtc();
        e.kind = QStringLiteral("change");
        e.node = QStringLiteral("1.1.1");
        e.oldBytes = QByteArray(1, char(i));
        e.newBytes = QByteArray(1, char(i + 1));
        e.detail = QString::number(i);
        if (!store.AddEvent(id, e)) {
            std::fprintf(stderr, "%s\n", store.Problem().toLocal8Bit().constData());
            return 4;
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}

// Run as `--program FILE SERIAL EVENTS`: the program as it uses the history, a reading
// connection opened first and a writing one beside it. Writes a visit with EVENTS events,
// prints "wait", waits for a line on its input, writes EVENTS more, then waits to be killed.
// Each count is printed once its transaction is in.
static int runProgram(const char* file, int serial, int events)
{
    HistoryLocation location;
    location.sqliteFile = QString::fromLocal8Bit(file);
    HistoryStore reader;
    HistoryStore writer;
    for (HistoryStore* store : {&reader, &writer})
        if (store->Open(location) != HistoryStore::State::Ready) {
            std::fprintf(stderr, "%s\n", store->Problem().toLocal8Bit().constData());
            return 2;
        }
    VisitRecord visit;
    visit.serial = serial;
    visit.ecuType = QStringLiteral("OX708S");
    visit.started = QDateTime::currentDateTimeUtc();
    visit.configuration = QByteArray(268, '\2');
    visit.identity = QByteArray(172, '\0');
    const qint64 id = writer.BeginVisit(visit);
    if (!id || reader.Visits(serial).size() != 1)
        return 3;
    char line[64];
    for (int i = 1; i <= 2 * events; ++i) {
        VisitEventRecord e;
        e.at = QDateTime::currentDateTimeUtc();
        e.kind = QStringLiteral("change");
        e.node = QStringLiteral("1.1.1");
        e.detail = QString::number(i);
        if (!writer.AddEvent(id, e)) {
            std::fprintf(stderr, "%s\n", writer.Problem().toLocal8Bit().constData());
            return 4;
        }
        std::printf("%d\n", i);
        if (i == events) {
            std::printf("wait\n");
            std::fflush(stdout);
            if (!std::fgets(line, sizeof line, stdin))
                return 5;
        }
        std::fflush(stdout);
    }
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

// Run as `--send FILE SOCKET_FOLDER PORT`: another program on the same history folder sending
// its kept visits to the server; prints how many it sent.
static int runSend(const char* file, const char* socketFolder, int port)
{
    HistoryLocation local;
    local.sqliteFile = QString::fromLocal8Bit(file);
    HistoryLocation server;
    server.server = QString::fromLocal8Bit(socketFolder);
    server.port = port;
    server.database = QStringLiteral("postgres");
    server.user = QStringLiteral("ox");
    HistoryWriter writer;
    int sent = 0;
    QObject::connect(
        &writer, &HistoryWriter::sent, &writer, [&](int n) { sent += n; }, Qt::DirectConnection);
    writer.Open(local);
    writer.SendKept(server);
    writer.Flush();
    std::printf("%d\n", sent);
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--writer") == 0)
        return runWriter(argv[2], std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "--program") == 0)
        return runProgram(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "--send") == 0)
        return runSend(argv[2], argv[3], std::atoi(argv[4]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
