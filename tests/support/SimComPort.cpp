/*
 * Runs a simulated serial port in virtual time. Write logs each frame and hands it to the owned
 * SimEcu. Advance steps the clock one millisecond at a time and pulls whatever the ECU has
 * produced. deliver and finishRead turn the buffered bytes into ReadFinished and RxFlag signals. A
 * pending read ends once maxBytes have arrived or the line has been quiet for GapMs, and Open
 * clears the dead-handle state that a failed write leaves behind.
 */
#include "support/SimComPort.h"

SimComPort::SimComPort(SimEcuOptions options, QObject* parent)
    : ComPort(parent), m_ecu(std::make_unique<SimEcu>(std::move(options)))
{
}

SimComPort::~SimComPort() = default;

bool SimComPort::Open(const QString& name)
{
    // Close runs first, so a pending read is cancelled and old bytes are dropped before the new
    // name is tried; a refused name still leaves the port closed with that name recorded.
    Close();
    m_handleDead = false;
    m_lastError.clear();
    m_name = name;
    if (!CanOpen(name)) {
        m_lastError = QStringLiteral("no such port");
        return false;
    }
    m_open = true;
    return true;
}

void SimComPort::Close()
{
    CancelRead();
    m_received.clear();
    m_open = false;
}

bool SimComPort::Write(const uint8_t* data, int count)
{
    m_lastError.clear();
    if (!m_open || m_writeFails || m_handleDead) {
        // Like an unplugged adapter: this handle stays dead even when the device returns.
        m_handleDead = m_open;
        m_lastError = QStringLiteral("write failed");
        return false;
    }
    // Bytes still buffered from before this request are discarded, so the next read sees only what
    // arrives after the write.
    m_received.clear();
    m_written.append(QByteArray(reinterpret_cast<const char*>(data), count));
    m_ecu->receive(data, static_cast<size_t>(count));
    return true;
}

void SimComPort::StartRead(int maxBytes)
{
    m_reading = true;
    m_maxBytes = maxBytes;
    // The quiet gap counts from the start of the read, not from the last byte before it. If the
    // buffer already holds maxBytes, ReadFinished is emitted before StartRead returns.
    m_quietSinceMs = m_nowMs;
    if (m_received.size() >= m_maxBytes)
        finishRead();
}

void SimComPort::CancelRead()
{
    m_reading = false;
}

QStringList SimComPort::AvailablePorts() const
{
    QStringList sorted = m_ports;
    sorted.sort();
    return sorted;
}

bool SimComPort::CanOpen(const QString& name) const
{
    return m_ports.contains(name) && !m_refused.contains(name);
}

void SimComPort::Advance(int ms)
{
    for (int i = 0; i < ms; ++i) {
        ++m_nowMs;
        m_ecu->tick(1);
        QByteArray bytes;
        if (size_t n = m_ecu->outputAvailable()) {
            bytes.resize(static_cast<qsizetype>(n));
            bytes.resize(static_cast<qsizetype>(
                m_ecu->readOutput(reinterpret_cast<uint8_t*>(bytes.data()), n)));
        }
        // A millisecond that brings bytes restarts the quiet gap. Otherwise a pending read ends
        // short, possibly empty: if bytes last came at 100 ms, it ends at the first silent
        // millisecond where now minus 100 reaches GapMs.
        if (!bytes.isEmpty())
            deliver(bytes);
        else if (m_reading && m_nowMs - m_quietSinceMs >= GapMs)
            finishRead();
    }
}

void SimComPort::Inject(const QByteArray& bytes)
{
    deliver(bytes);
}

void SimComPort::deliver(const QByteArray& bytes)
{
    // Bytes arriving while closed are lost, not kept for a later Open.
    if (!m_open)
        return;
    m_received.append(bytes);
    m_quietSinceMs = m_nowMs;
    if (m_reading && m_received.size() >= m_maxBytes)
        finishRead();
    // For the same bytes, ReadFinished is emitted before RxFlag.
    if (bytes.contains(static_cast<char>(FlagCharacter)))
        emit RxFlag();
}

void SimComPort::finishRead()
{
    if (!m_reading)
        return;
    m_reading = false;
    // Only the first maxBytes go out; anything beyond them stays buffered for the next StartRead.
    QByteArray bytes = m_received.left(m_maxBytes);
    m_received.remove(0, bytes.size());
    emit ReadFinished(bytes);
}
