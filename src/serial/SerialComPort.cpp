#include "serial/SerialComPort.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

SerialComPort::SerialComPort(QObject* parent) : ComPort(parent), m_port(new QSerialPort(this))
{
    m_gapTimer.setSingleShot(true);
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    m_gapTimer.setInterval(GapMs);
    connect(&m_gapTimer, &QTimer::timeout, this, &SerialComPort::onGap);
    connect(m_port, &QSerialPort::readyRead, this, &SerialComPort::onReadyRead);
}

SerialComPort::~SerialComPort()
{
    Close();
}

// Where the device of a port name lives (what QSerialPort opens).
static QString systemLocation(const QString& name)
{
#ifdef Q_OS_UNIX
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
#else
    return name;
#endif
}

// The port layer reports a device held by another program as a permission error too; when
// this user may read and write the device, a group is not what is missing.
static bool mayOpen(const QString& location)
{
#ifdef Q_OS_UNIX
    return ::access(location.toLocal8Bit().constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(location);
    return false;
#endif
}

static void configure(QSerialPort& port)
{
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

bool SerialComPort::Open(const QString& name)
{
    Close();
    m_lastError.clear();
    m_accessHint.clear();
    m_name = name;
    m_port->setPortName(name);
    configure(*m_port);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_lastError = m_port->errorString();
        if (m_port->error() == QSerialPort::PermissionError && !mayOpen(systemLocation(name)))
            m_accessHint = PortAccessHint(systemLocation(name));
        return false;
    }
    // Settings applied after opening as well: some drivers reset them on open.
    configure(*m_port);
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clear();
    m_received.clear();
    return true;
}

void SerialComPort::Close()
{
    CancelRead();
    m_received.clear();
    if (m_port->isOpen())
        m_port->close();
}

bool SerialComPort::IsOpen() const
{
    return m_port->isOpen();
}

bool SerialComPort::Write(const uint8_t* data, int count)
{
    m_lastError.clear();
    if (!m_port->isOpen()) {
        m_lastError = QStringLiteral("port not open");
        return false;
    }
    // A reply belongs to the frame just sent; leftovers of an earlier exchange would only
    // corrupt it.
    m_port->readAll();
    m_received.clear();
    m_inWrite = true;
    m_flagDuringWrite = false;
    qint64 written = m_port->write(reinterpret_cast<const char*>(data), count);
    bool ok = written == count;
    if (ok) {
        while (m_port->bytesToWrite() > 0) {
            if (!m_port->waitForBytesWritten(WriteTimeoutMs(count))) {
                ok = false;
                break;
            }
        }
    }
    m_inWrite = false;
    if (!ok) {
        m_lastError = m_port->errorString();
        return false;
    }
    // A flag that came in during the write is reported once the caller has finished its
    // transmission step, so it is counted against this transmission.
    if (m_flagDuringWrite)
        QMetaObject::invokeMethod(this, &ComPort::RxFlag, Qt::QueuedConnection);
    return true;
}

void SerialComPort::StartRead(int maxBytes)
{
    m_reading = true;
    m_waitingForEnd = false;
    m_maxBytes = maxBytes;
    if (m_received.size() >= m_maxBytes)
        finishRead();
    else
        m_gapTimer.start(GapMs);
}

// A flag, at least one byte, then a flag: the frame has its end (a flag inside a frame is
// always escaped).
static bool holdsWholeFrame(const QByteArray& bytes)
{
    const char flag = static_cast<char>(ComPort::FlagCharacter);
    qsizetype start = bytes.indexOf(flag);
    while (start >= 0 && start + 1 < bytes.size() && bytes[start + 1] == flag)
        ++start;
    return start >= 0 && bytes.indexOf(flag, start + 1) > start + 1;
}

void SerialComPort::onGap()
{
    if (!m_reading)
        return;
    // The gap rule alone would cut a reply in two when the adapter stalls between packets.
    if (!m_waitingForEnd && !holdsWholeFrame(m_received)) {
        m_waitingForEnd = true;
        m_gapTimer.start(IncompleteReplyWaitMs - GapMs);
        return;
    }
    finishRead();
}

void SerialComPort::CancelRead()
{
    m_reading = false;
    m_gapTimer.stop();
}

void SerialComPort::onReadyRead()
{
    QByteArray chunk = m_port->readAll();
    if (chunk.isEmpty())
        return;
    m_received.append(chunk);
    bool flag = chunk.contains(static_cast<char>(FlagCharacter));
    if (m_reading) {
        if (m_received.size() >= m_maxBytes) {
            finishRead();
        } else {
            m_waitingForEnd = false;
            m_gapTimer.start(GapMs);
        }
    }
    if (flag) {
        if (m_inWrite)
            m_flagDuringWrite = true;
        else
            emit RxFlag();
    }
}

void SerialComPort::finishRead()
{
    if (!m_reading)
        return;
    m_reading = false;
    m_gapTimer.stop();
    QByteArray bytes = m_received.left(m_maxBytes);
    m_received.remove(0, bytes.size());
    emit ReadFinished(bytes);
}

QStringList SerialComPort::SystemPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList SerialComPort::AvailablePorts() const
{
    return SystemPorts();
}

bool SerialComPort::CanOpen(const QString& name) const
{
    if (name.isEmpty())
        return false;
    if (m_port->isOpen() && name == m_name)
        return true;
    return Probe(name);
}

bool SerialComPort::Probe(const QString& name)
{
    QSerialPort probe;
    probe.setPortName(name);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}
