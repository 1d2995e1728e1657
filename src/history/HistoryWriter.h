#pragma once

#include "history/HistoryStore.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QThread>
#include <functional>

class QTimer;

// Runs the writes of the service history on a thread of their own, in order, so a slow
// disk or server never holds the window. Each job gets the writer's own store.
// A write the disk had no room for, or that another program's hold on the file kept out
// longer than the busy time-out, is kept in memory with every write after it, in order, and
// tried again every little while until it goes in. So is every write while a file that was
// full or held when the program started cannot be opened yet.
class HistoryWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 10000;
    // A held file is tried again sooner: the hold is usually a moment's.
    static constexpr int BusyRetryIntervalMs = 1000;

    explicit HistoryWriter(QObject* parent = nullptr);
    ~HistoryWriter() override;

    // Opens the store on the writer's thread; the result arrives as `opened`.
    void Open(const HistoryLocation& location);
    // Queues a job; it runs after every job queued before it.
    void Post(std::function<void(HistoryStore&)> job);
    // Waits until every queued job has run (the end of the program, tests).
    void Flush();
    // Sends the ended visits not yet sent to a server, marking each once it is there. A
    // server that cannot be reached is said once; the visits wait for the next call.
    void SendKept(const HistoryLocation& server);
    // How often writes kept while the disk is full are tried again (tests shorten it).
    void SetRetryInterval(int ms);

    // For tests: runs `job` on the writer's thread, outside the queue of kept writes.
    void RunNow(std::function<void(HistoryStore&)> job);

signals:
    void opened(int state, const QString& problem);
    // The store stopped working while writing; said once.
    void failed(const QString& problem);
    void serverUnreachable(const QString& problem);
    // The server refused a kept visit (said once for each); it stays on this PC.
    void refused(const QString& problem);
    // Visits that reached the server in one call.
    void sent(int visits);
    // The server answered (a kept visit sent, or a check) or did not.
    void serverReachable(bool reachable);
    // The disk is full: writes wait in memory (said once until they are written).
    void full();
    // Another program holds the file: writes wait in memory (said once until written).
    void busy();
    // Every write kept while the disk was full is in.
    void written();

private:
    // On the writer's thread.
    void run(const std::function<void(HistoryStore&)>& job);
    void retryKept();
    // Keeps `job` (when given) and says why, once, when the store is waiting.
    void keep(const std::function<void(HistoryStore&)>& job);
    bool checkServer(const HistoryLocation& server);
    // The server is away: said once until it is found again.
    void serverLost();

    QThread m_thread;
    QObject* m_worker;
    HistoryStore* m_store = nullptr;
    HistoryStore* m_server = nullptr;
    bool m_failureSaid = false;
    bool m_serverSaid = false;
    QSet<qint64> m_refusedSaid;
    QList<std::function<void(HistoryStore&)>> m_kept; // writes waiting for space or the file
    QTimer* m_retry;
    int m_retryMs = RetryIntervalMs;
    bool m_waitSaid = false;
    // The file could not be opened for want of space or of the file: opened again first.
    bool m_openAgain = false;
    HistoryLocation m_location;
};
