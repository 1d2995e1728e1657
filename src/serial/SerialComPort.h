#pragma once

#include "serial/ComPort.h"

#include <QTimer>

class QSerialPort;

// ComPort over a real serial device (or a pseudo-terminal) through QSerialPort.
class SerialComPort : public ComPort
{
    Q_OBJECT
public:
    explicit SerialComPort(QObject* parent = nullptr);
    ~SerialComPort() override;

    bool Open(const QString& name) override;
    void Close() override;
    bool IsOpen() const override;
    QString Name() const override { return m_name; }
    bool Write(const uint8_t* data, int count) override;
    void StartRead(int maxBytes) override;
    void CancelRead() override;
    bool Reading() const override { return m_reading; }
    QStringList AvailablePorts() const override;
    bool CanOpen(const QString& name) const override;

    // The port list of the system, sorted as text (so ttyS10 sorts before ttyS2).
    static QStringList SystemPorts();
    // Opens the port and closes it at once: true when it exists and is free.
    static bool Probe(const QString& name);

private:
    void onReadyRead();
    void finishRead();
    void onGap();

    QSerialPort* m_port;
    QString m_name;
    QByteArray m_received;
    QTimer m_gapTimer;
    bool m_reading = false;
    bool m_waitingForEnd = false;
    int m_maxBytes = 0;
    bool m_inWrite = false;
    bool m_flagDuringWrite = false;
};
