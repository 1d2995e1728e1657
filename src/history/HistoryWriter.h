#pragma once

#include "history/HistoryStore.h"

#include <QObject>
#include <QSet>
#include <QThread>
#include <functional>

// Runs the writes of the service history on a thread of their own, in order, so a slow
// disk or server never holds the window. Each job gets the writer's own store.
class HistoryWriter : public QObject
{
    Q_OBJECT
public:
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

signals:
    void opened(int state, const QString& problem);
    // The store stopped working while writing; said once.
    void failed(const QString& problem);
    void serverUnreachable(const QString& problem);
    // The server refused a kept visit (said once for each); it stays on this PC.
    void refused(const QString& problem);
    // Visits that reached the server in one call.
    void sent(int visits);

private:
    QThread m_thread;
    QObject* m_worker;
    HistoryStore* m_store = nullptr;
    HistoryStore* m_server = nullptr;
    bool m_failureSaid = false;
    bool m_serverSaid = false;
    QSet<qint64> m_refusedSaid;
};
