/*
 * Implements LoaderLink over a SimBootLoader held by reference, so a programming run can be tested
 * without a serial port. SendBytes forwards each byte to receive and also records it in sent.
 * BytesWaiting moves all queued simulator output into a private queue, which ReadBytes and Purge
 * then consume. sleep advances virtualMs and the simulator clock together. Sending and reading do
 * nothing until OpenComm succeeds, and setOpenable(false) makes it fail.
 */
#pragma once

#include "loader/LoaderLink.h"
#include "sim/SimBootLoader.h"

#include <deque>
#include <vector>

// Connects a programming run to the simulated boot loader in virtual time: the run's sleep
// advances the simulator. Keeps every byte sent, for tests that look at the wire.
class SimLoaderLink : public LoaderLink
{
public:
    explicit SimLoaderLink(SimBootLoader& bootLoader) : m_bootLoader(bootLoader) {}

    bool OpenComm() override
    {
        m_open = m_openable;
        return m_open;
    }
    bool CloseComm() override
    {
        m_open = false;
        ++closeCount;
        return true;
    }
    int SendBytes(const uint8_t* bytes, int count) override
    {
        // While the link is closed, a send reports 0 bytes and the simulator sees nothing.
        if (!m_open)
            return 0;
        sent.insert(sent.end(), bytes, bytes + count);
        m_bootLoader.receive(bytes, static_cast<size_t>(count));
        return count;
    }
    int BytesWaiting() override
    {
        if (!m_open)
            return 0;
        uint8_t buffer[256];
        // readOutput returns 0 once the simulator's queue is empty, which ends the loop. Reading
        // in 256-byte pieces takes any amount.
        while (size_t n = m_bootLoader.readOutput(buffer, sizeof buffer))
            m_rx.insert(m_rx.end(), buffer, buffer + n);
        return static_cast<int>(m_rx.size());
    }
    int ReadBytes(uint8_t* buffer, int max) override
    {
        int count = std::min(BytesWaiting(), max);
        for (int i = 0; i < count; ++i) {
            buffer[i] = m_rx.front();
            m_rx.pop_front();
        }
        return count;
    }
    void Purge() override
    {
        // Drains the simulator first, so replies still queued there are discarded too instead of
        // reaching the next read.
        BytesWaiting();
        m_rx.clear();
    }
    void sleep(int ms)
    {
        virtualMs += ms;
        m_bootLoader.tick(ms);
    }
    void setOpenable(bool openable) { m_openable = openable; }
    bool isOpen() const { return m_open; }

    std::vector<uint8_t> sent;
    long long virtualMs = 0;
    int closeCount = 0;

private:
    SimBootLoader& m_bootLoader;
    std::deque<uint8_t> m_rx;
    bool m_open = false;
    bool m_openable = true;
};
