#include "loader/ui/SerialLoaderLink.h"

#include <QDeadlineTimer>
#include <QThread>

SerialLoaderLink::SerialLoaderLink(const QString& portName)
{
    m_port.setPortName(portName);
}

SerialLoaderLink::~SerialLoaderLink()
{
    CloseComm();
}

bool SerialLoaderLink::OpenComm()
{
    if (m_opened)
        return true;
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    const bool configured =
        m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setDataBits(QSerialPort::Data8) &&
        m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop) &&
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        m_port.close();
        return false;
    }
    // DTR pulsed to active, RTS inactive. Pseudo-terminals have no modem lines; that is no
    // reason to refuse them.
    m_port.setDataTerminalReady(false);
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(false);
    m_port.clearError();
    m_opened = true;
    return true;
}

bool SerialLoaderLink::CloseComm()
{
    if (m_opened)
        m_port.close();
    m_opened = false;
    return true;
}

int SerialLoaderLink::SendBytes(const uint8_t* bytes, int count)
{
    if (!m_opened)
        return 0;
    m_port.write(reinterpret_cast<const char*>(bytes), count);
    // Lost bytes show up as a missing answer; the run does not look at write errors.
    QDeadlineTimer deadline(1000);
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired())
        m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    return count;
}

int SerialLoaderLink::BytesWaiting()
{
    if (!m_opened)
        return 0;
    // Moves whatever the driver holds into the port's buffer without waiting.
    m_port.waitForReadyRead(0);
    return static_cast<int>(m_port.bytesAvailable());
}

int SerialLoaderLink::ReadBytes(uint8_t* buffer, int max)
{
    const int waiting = BytesWaiting();
    if (waiting <= 0 || max <= 0)
        return 0;
    const qint64 read = m_port.read(reinterpret_cast<char*>(buffer), qMin(waiting, max));
    return read > 0 ? static_cast<int>(read) : 0;
}

void SerialLoaderLink::Purge()
{
    if (!m_opened)
        return;
    m_port.clear(QSerialPort::AllDirections);
    m_port.waitForReadyRead(0);
    m_port.readAll();
    m_port.clearError();
}

void SerialLoaderLink::Sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}
