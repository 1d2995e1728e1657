#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A serial port on Windows through the Win32 communications API, at 9600 8N1 with no flow
// control and DTR and RTS low, for the port layer of both programs to wrap. Reads never
// wait: they return what the driver holds, so a caller on a window's thread polls on its
// timer. A write waits only while the frame goes out, limited by a time-out per byte. Any
// failed read or write (an adapter pulled out) leaves the port open but failed: the caller
// closes it and reports the port missing, as on Linux. Names are UTF-8, as everywhere in the
// core. Built only for Windows.
class WinSerialPort
{
public:
    enum class OpenResult
    {
        Opened,
        NotFound, // no such port (or its adapter is not plugged in)
        InUse,    // another program has it open, or access was refused
        Failed    // it exists but refused its settings
    };

    WinSerialPort() = default;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;
    ~WinSerialPort();

    // `name` is COM1 … COM256 (or a full device path \\.\…). The write time-out is
    // `writeMsPerByte` × bytes + `writeMsConstant`.
    OpenResult Open(const std::string& name, int writeMsPerByte = 100, int writeMsConstant = 1000);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // True once a read or write has failed since the port was opened.
    bool Failed() const { return m_failed; }

    // Writes all `count` bytes; false on a failure or time-out.
    bool Write(const uint8_t* data, size_t count);
    // Copies up to `capacity` bytes already received into `buffer`, without waiting; returns
    // how many (0 when none), or -1 when the port failed.
    long Read(uint8_t* buffer, size_t capacity);
    // Drops what was received and not read yet.
    bool DropReceived();

    // The system's message for the last failure of Open, Write or Read, in English.
    const std::string& LastError() const { return m_lastError; }

    // The device path Windows opens for a port name: COM10 needs \\.\COM10.
    static std::wstring DevicePath(const std::string& name);
    // The ports the system lists under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM,
    // sorted as text (COM10 before COM2), without duplicates.
    static std::vector<std::string> SystemPorts();
    // Opens the port and closes it at once: true when it exists and is free.
    static bool Probe(const std::string& name);

private:
    bool fail(const char* what);

    void* m_handle = nullptr; // a HANDLE, kept out of this header so windows.h stays out
    bool m_failed = false;
    std::string m_lastError;
};
