/*
 * Runs one programming session off the window's thread: run() builds the serial link and
 * FlashProgrammer on the worker thread, re-emits each progress report as Progress and stores
 * Execute's result for Result().
 */
#include "loader/ui/Trs_thread.h"

#include "loader/ui/SerialLoaderLink.h"

#include <span>

TRS_Thread::TRS_Thread(const QString& portName, QByteArray firmwareText, BootLoaderVersion version,
                       const LoaderSettings& settings, QObject* parent)
    : QThread(parent), m_portName(portName), m_firmware(std::move(firmwareText)),
      m_version(version), m_settings(settings)
{
}

TRS_Thread::~TRS_Thread()
{
    // The flag is the one FlashProgrammer polls, so a running Execute leaves and wait() can
    // return; the firmware copy is zeroed only after the join, when run() no longer reads it.
    RequestStop();
    wait();
    m_firmware.fill('\0');
}

void TRS_Thread::RequestStop()
{
    m_stopRequested = true;
}

void TRS_Thread::run()
{
    // The port is created here so that it lives on this thread.
    SerialLoaderLink link(m_portName);
    FlashProgrammer programmer(
        link, m_settings, &SerialLoaderLink::Sleep,
        [this](const ProgressReport& report) { emit Progress(report.progress, report.message); },
        &m_stopRequested);
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_firmware.constData());
    m_result = programmer.Execute(
        std::span<const uint8_t>(bytes, static_cast<size_t>(m_firmware.size())), m_version);
}
