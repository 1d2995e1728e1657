#pragma once

#include "loader/FlashProgrammer.h"
#include "loader/LoaderResult.h"
#include "loader/LoaderSettings.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>

// The worker of one programming run: owns the serial port on its own thread and runs the
// programming sequence. It reports through signals only and never waits on anyone, so the
// window can always stop and join it. Constructed idle; `start()` begins the run.
class TRS_Thread : public QThread
{
    Q_OBJECT
public:
    TRS_Thread(const QString& portName, QByteArray firmwareText, BootLoaderVersion version,
               const LoaderSettings& settings, QObject* parent = nullptr);
    // Stops a run still going (the ECU is then left half programmed) and joins it.
    ~TRS_Thread() override;

    // Thread-safe: the run leaves at its next poll and ends with Stopped.
    void RequestStop();
    // Valid once the thread has finished.
    LoaderResult Result() const { return m_result; }

signals:
    // Emitted on the worker thread after each step.
    void Progress(int progress, LoaderMessage message);

protected:
    void run() override;

private:
    QString m_portName;
    QByteArray m_firmware;
    BootLoaderVersion m_version;
    LoaderSettings m_settings;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<LoaderResult> m_result{LoaderResult::Stopped};
};
