#pragma once

#include "loader/LoaderSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

class TfmRXFlashForm;

// The worker of one programming run: owns the serial port on its own thread, runs the
// programming sequence and reports to the window through blocking calls into the window's
// thread. The message texts are copied at the start, so a language change during the run
// never touches what the worker reads.
class TRS_Thread : public QThread
{
    Q_OBJECT
public:
    // Connects `window`'s termination handler, then starts at once.
    TRS_Thread(const QString& portName, QByteArray firmwareText, int bootLoaderVersion,
               QStringList messages, const LoaderSettings& settings, TfmRXFlashForm* window);
    ~TRS_Thread() override;

    int Result() const { return m_result; }

protected:
    void run() override;

private:
    void ShowProgress(int progress, const QString& status, bool showSuccess);

    QString m_portName;
    QByteArray m_firmware;
    int m_bootLoaderVersion;
    QStringList m_messages;
    LoaderSettings m_settings;
    TfmRXFlashForm* m_window;
    int m_result = 0;
};
