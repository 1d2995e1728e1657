#include "history/HistoryWriter.h"

#include <QMetaObject>
#include <QTimer>

HistoryWriter::HistoryWriter(QObject* parent)
    : QObject(parent), m_worker(new QObject), m_retry(new QTimer(m_worker))
{
    m_thread.setObjectName(QStringLiteral("history"));
    m_retry->setInterval(RetryIntervalMs);
    connect(m_retry, &QTimer::timeout, m_worker, [this] { retryKept(); });
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

HistoryWriter::~HistoryWriter()
{
    Flush();
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            // A last try for what a full disk or a held file held back.
            if (!m_kept.isEmpty() || m_openAgain)
                retryKept();
            m_retry->stop();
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
        m_location = location;
        const HistoryStore::State state = m_store->Open(location);
        // A disk full or a file held at the start: what happens waits in memory until the
        // file opens.
        m_openAgain = state == HistoryStore::State::Full || state == HistoryStore::State::Locked;
        if (m_openAgain) {
            m_retry->start(state == HistoryStore::State::Full
                               ? m_retryMs
                               : std::min(m_retryMs, BusyRetryIntervalMs));
            emit opened(int(state), m_store->Problem());
            return;
        }
        // Before this run opens a visit of its own: those of runs that ended are cut short.
        m_store->EndCutVisits();
        m_failureSaid = m_store->Status() != HistoryStore::State::Ready;
        emit opened(int(m_store->Status()), m_store->Problem());
    });
}

void HistoryWriter::Post(std::function<void(HistoryStore&)> job)
{
    QMetaObject::invokeMethod(m_worker, [this, job = std::move(job)] {
        if (!m_store)
            return;
        // Behind writes waiting for space or the file: in order, after them.
        if (!m_kept.isEmpty() || m_openAgain) {
            m_kept.append(job);
            return;
        }
        m_store->Resume();
        if (m_store->Ready())
            run(job);
    });
}

void HistoryWriter::RunNow(std::function<void(HistoryStore&)> job)
{
    QMetaObject::invokeMethod(
        m_worker, [this, &job] { job(*m_store); }, Qt::BlockingQueuedConnection);
}

void HistoryWriter::SetRetryInterval(int ms)
{
    QMetaObject::invokeMethod(m_worker, [this, ms] {
        m_retryMs = ms;
        m_retry->setInterval(ms);
    });
}

void HistoryWriter::keep(const std::function<void(HistoryStore&)>& job)
{
    if (job)
        m_kept.append(job);
    const bool held = m_store->Status() == HistoryStore::State::Busy;
    m_retry->start(held ? std::min(m_retryMs, BusyRetryIntervalMs) : m_retryMs);
    if (!m_waitSaid) {
        m_waitSaid = true;
        if (held)
            emit busy();
        else
            emit full();
    }
}

void HistoryWriter::run(const std::function<void(HistoryStore&)>& job)
{
    job(*m_store);
    if (m_store->Waiting()) {
        // Undone whole: kept, tried again when there may be space or the file is free.
        keep(job);
        return;
    }
    if (!m_store->Ready() && !m_failureSaid) {
        m_failureSaid = true;
        emit failed(m_store->Problem());
    }
}

void HistoryWriter::retryKept()
{
    if (m_openAgain) {
        const HistoryStore::State state = m_store->Open(m_location);
        if (state == HistoryStore::State::Full || state == HistoryStore::State::Locked) {
            if (!m_waitSaid) {
                m_waitSaid = true;
                if (state == HistoryStore::State::Full)
                    emit full();
                else
                    emit busy();
            }
            return;
        }
        m_openAgain = false;
        m_store->EndCutVisits();
        emit opened(int(m_store->Status()), m_store->Problem());
    }
    m_store->Resume();
    while (!m_kept.isEmpty() && m_store->Ready()) {
        // Each job is one transaction or repeats harmlessly, so a job cut by the disk or a
        // held file runs again whole.
        m_kept.first()(*m_store);
        if (m_store->Waiting()) {
            keep({});
            return;
        }
        m_kept.removeFirst();
    }
    m_retry->stop();
    m_waitSaid = false;
    if (!m_store->Ready()) {
        // Broken another way: history is off, as for any failure.
        m_kept.clear();
        if (!m_failureSaid) {
            m_failureSaid = true;
            emit failed(m_store->Problem());
        }
        return;
    }
    emit written();
}

void HistoryWriter::serverLost()
{
    if (!m_serverSaid) {
        m_serverSaid = true;
        emit serverUnreachable(m_server->Problem());
    }
    emit serverReachable(false);
}

bool HistoryWriter::checkServer(const HistoryLocation& server)
{
    if (!m_server)
        m_server = new HistoryStore;
    // A connection the server dropped (it was restarted) is opened anew at once.
    if (!m_server->Check() && m_server->Open(server) != HistoryStore::State::Ready) {
        serverLost();
        return false;
    }
    // Reachable again: a later loss is said again.
    m_serverSaid = false;
    emit serverReachable(true);
    return true;
}

void HistoryWriter::SendKept(const HistoryLocation& server)
{
    QMetaObject::invokeMethod(m_worker, [this, server] {
        if (!checkServer(server))
            return;
        // A full disk could not mark them sent: they wait for space.
        if (!m_store || !m_kept.isEmpty() || m_openAgain)
            return;
        m_store->Resume();
        if (!m_store->Ready())
            return;
        int count = 0;
        for (qint64 id : m_store->UnsentVisits()) {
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
                serverLost();
                break;
            }
            ++count;
            // A mark that fails (a full disk, a held file) sends the visit again later: the
            // server finds it there by its identity and keeps one.
            if (!m_store->MarkSent(id))
                break;
        }
        if (count > 0)
            emit sent(count);
    });
}

void HistoryWriter::Flush()
{
    if (QThread::currentThread() == &m_thread)
        return;
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}
