#include "history/HistoryWriter.h"

#include <QMetaObject>

HistoryWriter::HistoryWriter(QObject* parent) : QObject(parent), m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("history"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

HistoryWriter::~HistoryWriter()
{
    Flush();
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            delete m_store;
            m_store = nullptr;
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void HistoryWriter::Open(const HistoryLocation& location)
{
    QMetaObject::invokeMethod(m_worker, [this, location] {
        if (!m_store)
            m_store = new HistoryStore;
        m_store->Open(location);
        // Before this run opens a visit of its own: those of runs that ended are cut short.
        m_store->EndCutVisits();
        m_failureSaid = m_store->Status() != HistoryStore::State::Ready;
        emit opened(int(m_store->Status()), m_store->Problem());
    });
}

void HistoryWriter::Post(std::function<void(HistoryStore&)> job)
{
    QMetaObject::invokeMethod(m_worker, [this, job = std::move(job)] {
        if (!m_store || !m_store->Ready())
            return;
        job(*m_store);
        if (!m_store->Ready() && !m_failureSaid) {
            m_failureSaid = true;
            emit failed(m_store->Problem());
        }
    });
}

void HistoryWriter::SendKept(const HistoryLocation& server)
{
    QMetaObject::invokeMethod(m_worker, [this, server] {
        if (!m_store || !m_store->Ready())
            return;
        const QList<qint64> kept = m_store->UnsentVisits();
        if (kept.isEmpty())
            return;
        if (!m_server)
            m_server = new HistoryStore;
        if (!m_server->Ready() && m_server->Open(server) != HistoryStore::State::Ready) {
            if (!m_serverSaid) {
                m_serverSaid = true;
                emit serverUnreachable(m_server->Problem());
            }
            return;
        }
        int count = 0;
        for (qint64 id : kept) {
            const std::optional<VisitRecord> visit = m_store->Visit(id);
            if (!visit)
                continue;
            if (!m_server->CopyVisit(*visit, m_store->Events(id))) {
                // Refused, the server still there: the others go, this one stays here.
                if (m_server->Ready()) {
                    if (!m_refusedSaid.contains(id)) {
                        m_refusedSaid.insert(id);
                        emit refused(m_server->Problem());
                    }
                    continue;
                }
                if (!m_serverSaid) {
                    m_serverSaid = true;
                    emit serverUnreachable(m_server->Problem());
                }
                break;
            }
            m_store->MarkSent(id);
            ++count;
        }
        if (count > 0) {
            // Reachable again: a later loss is said again.
            m_serverSaid = false;
            emit sent(count);
        }
    });
}

void HistoryWriter::Flush()
{
    if (QThread::currentThread() == &m_thread)
        return;
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}
