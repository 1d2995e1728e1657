#pragma once

#include "serial/ComPort.h"
#include "sim/SimEcu.h"

#include <QSet>
#include <memory>

// ComPort wired in-process to a simulated ECU, in virtual time: nothing arrives until
// `Advance` moves the clock, so a test decides exactly when replies come in.
class SimComPort : public ComPort
{
    Q_OBJECT
public:
    explicit SimComPort(SimEcuOptions options = {}, QObject* parent = nullptr);
    ~SimComPort() override;

    bool Open(const QString& name) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    QString Name() const override { return m_name; }
    bool Write(const uint8_t* data, int count) override;
    void StartRead(int maxBytes) override;
    void CancelRead() override;
    bool Reading() const override { return m_reading; }
    QStringList AvailablePorts() const override;
    bool CanOpen(const QString& name) const override;

    // Moves the clock by `ms`, one millisecond at a time, delivering the ECU's output.
    void Advance(int ms);
    // Bytes that arrive now as if the ECU had sent them (stray or extra frames).
    void Inject(const QByteArray& bytes);

    SimEcu& Ecu() { return *m_ecu; }
    // The ports that exist, and those among them that refuse to open.
    void SetPorts(const QStringList& names) { m_ports = names; }
    void SetRefused(const QSet<QString>& names) { m_refused = names; }
    void SetWriteFails(bool fails) { m_writeFails = fails; }
    // Every frame written, in order.
    const QList<QByteArray>& Written() const { return m_written; }
    void ClearWritten() { m_written.clear(); }
    int64_t NowMs() const { return m_nowMs; }

private:
    void deliver(const QByteArray& bytes);
    void finishRead();

    std::unique_ptr<SimEcu> m_ecu;
    QStringList m_ports{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    QSet<QString> m_refused;
    QString m_name;
    bool m_open = false;
    bool m_writeFails = false;
    bool m_handleDead = false;
    QList<QByteArray> m_written;
    QByteArray m_received;
    bool m_reading = false;
    int m_maxBytes = 0;
    int64_t m_nowMs = 0;
    int64_t m_quietSinceMs = 0;
};
