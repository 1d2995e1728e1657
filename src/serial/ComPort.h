#pragma once

#include "link/Communication.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

// The serial port as the main window uses it. Writing blocks until the frame is handed to
// the line (or times out); reading never blocks: after `StartRead` the port gathers bytes
// until the line has been quiet for `GapMs` or `maxBytes` have come, then emits
// `ReadFinished` once. A reply not yet closed by its end flag when the gap passes is given
// up to `IncompleteReplyWaitMs` in all: a USB adapter may hold its second half back that
// long. `RxFlag` is raised whenever a chunk containing 0x7E arrives.
class ComPort : public QObject
{
    Q_OBJECT
public:
    static constexpr int GapMs = 30;
    static constexpr int IncompleteReplyWaitMs = 600;
    static constexpr uint8_t FlagCharacter = COMMUNICATION::Flag;
    static constexpr int WriteTimeoutPerByteMs = 100;
    static constexpr int WriteTimeoutConstantMs = 1000;

    using QObject::QObject;

    // Opens the port by the platform's name (ttyUSB0, /dev/pts/4, COM3) at 9600 8N1.
    virtual bool Open(const QString& name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString Name() const = 0;
    // Drops any bytes received so far, then writes; false on error or time-out.
    virtual bool Write(const uint8_t* data, int count) = 0;
    virtual void StartRead(int maxBytes) = 0;
    virtual void CancelRead() = 0;
    virtual bool Reading() const = 0;

    // Port discovery: names sorted as text, and a quick probe.
    virtual QStringList AvailablePorts() const = 0;
    virtual bool CanOpen(const QString& name) const = 0;

    // Why the last Open or Write failed (may be empty), and, when the system refused
    // access, how to get it.
    QString LastError() const { return m_lastError; }
    QString AccessHint() const { return m_accessHint; }

    static int WriteTimeoutMs(int count)
    {
        return WriteTimeoutPerByteMs * count + WriteTimeoutConstantMs;
    }

signals:
    void RxFlag();
    void ReadFinished(const QByteArray& bytes);

protected:
    QString m_lastError;
    QString m_accessHint;
};

// A sentence telling how to get access to a serial device that was refused for lack of
// permission (on Linux: the group owning the device). Empty when nothing useful is known.
QString PortAccessHint(const QString& systemLocation);
