#include "loader/ui/Trs_thread.h"

#include "loader/FlashProgrammer.h"
#include "loader/ui/Fmrxflash.h"
#include "loader/ui/SerialLoaderLink.h"

#include <span>

TRS_Thread::TRS_Thread(const QString& portName, QByteArray firmwareText, int bootLoaderVersion,
                       QStringList messages, const LoaderSettings& settings, TfmRXFlashForm* window)
    : m_portName(portName), m_firmware(std::move(firmwareText)),
      m_bootLoaderVersion(bootLoaderVersion), m_messages(std::move(messages)), m_settings(settings),
      m_window(window)
{
    // Attached before the start: a run that fails at once must still reach the handler.
    connect(this, &QThread::finished, window, &TfmRXFlashForm::WorkerTerminated);
    start();
}

TRS_Thread::~TRS_Thread()
{
    wait();
}

void TRS_Thread::ShowProgress(int progress, const QString& status, bool showSuccess)
{
    QMetaObject::invokeMethod(
        m_window, [=, this] { m_window->ShowProgress(progress, status, showSuccess); },
        Qt::BlockingQueuedConnection);
}

void TRS_Thread::run()
{
    // The port is created here so that it lives on this thread.
    SerialLoaderLink link(m_portName);
    FlashProgrammer programmer(
        link, m_settings, &SerialLoaderLink::Sleep, [this](const ProgressReport& report) {
            const QString status = report.message >= 0 && report.message < m_messages.size()
                                       ? m_messages[report.message]
                                       : QString();
            ShowProgress(report.progress, status, report.showSuccess);
        });
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_firmware.constData());
    m_result =
        programmer.Execute(std::span<const uint8_t>(bytes, static_cast<size_t>(m_firmware.size())),
                           m_bootLoaderVersion);
    m_window->result.store(m_result);
}
