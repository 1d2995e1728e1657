/*
 * Drives one serial port through the Win32 communications API, holding the handle as an opaque
 * pointer. `Open` turns the name into a device path and opens it for exclusive use. It then sets
 * 9600 8N1 with no flow control and timeouts that make reads return at once, and empties both
 * queues. An open error is mapped to an `OpenResult`, with the system's English message kept in
 * `m_lastError`. `Write` and `Read` are synchronous. A failure goes through `fail`, which marks
 * the port failed but leaves it open for the caller to close. `SystemPorts` lists the port names
 * the registry holds.
 */
#include "link/WinSerialPort.h"

#include <algorithm>
#include <windows.h>

namespace {

HANDLE handleOf(void* h)
{
    return static_cast<HANDLE>(h);
}

// Calls the conversion twice: first to learn the length, then to fill the string. A length of zero
// or less gives an empty string.
std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(std::max(n, 0)), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// Uses the same two-call pattern as `wide`, in the other direction.
std::string utf8(const wchar_t* text, size_t length)
{
    if (length == 0)
        return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

// `FormatMessageW` allocates the text itself, and it must be released with `LocalFree`. Trailing
// line ends, spaces and periods are trimmed so the message can follow a colon. When there is no
// text, the fallback names the code.
std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? utf8(text, n) : std::string();
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

// Starts from the driver's current state, so fields not set here keep their values. A false return
// leaves the reason in `GetLastError` for the caller.
bool configure(HANDLE port, int writeMsPerByte, int writeMsConstant)
{
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A line error must not stop the port until ClearCommError: the frame's check value
    // already tells a damaged reply.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(port, &dcb))
        return false;
    // MAXDWORD between bytes and no total: ReadFile returns at once with what is there.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    // With the defaults of 100 and 1000, a 20-byte frame may take up to 100 × 20 + 1000 = 3000 ms
    // before `WriteFile` gives up.
    timeouts.WriteTotalTimeoutMultiplier = DWORD(writeMsPerByte);
    timeouts.WriteTotalTimeoutConstant = DWORD(writeMsConstant);
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

} // namespace

WinSerialPort::~WinSerialPort()
{
    Close();
}

std::wstring WinSerialPort::DevicePath(const std::string& name)
{
    const std::wstring w = wide(name);
    // A name that already begins with two backslashes is used as it is. "COM10" becomes \\.\COM10.
    return w.rfind(L"\\\\", 0) == 0 ? w : L"\\\\.\\" + w;
}

WinSerialPort::OpenResult WinSerialPort::Open(const std::string& name, int writeMsPerByte,
                                              int writeMsConstant)
{
    // Closes any earlier handle so that reopening does not leave it open, and clears the previous
    // error state.
    Close();
    m_lastError.clear();
    m_failed = false;
    const std::wstring path = DevicePath(name);
    // A share mode of 0 opens the port exclusively. A second opener gets access denied or a
    // sharing violation, which is reported as InUse.
    HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        m_lastError = systemMessage(code);
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
            return OpenResult::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenResult::InUse;
        default:
            return OpenResult::Failed;
        }
    }
    ::SetupComm(port, 4096, 4096);
    if (!configure(port, writeMsPerByte, writeMsConstant)) {
        m_lastError = systemMessage(::GetLastError());
        ::CloseHandle(port);
        return OpenResult::Failed;
    }
    ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    m_handle = port;
    return OpenResult::Opened;
}

void WinSerialPort::Close()
{
    if (m_handle)
        ::CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
}

// Returns false so that callers can return its result directly.
bool WinSerialPort::fail(const char* what)
{
    m_failed = true;
    m_lastError = std::string(what) + ": " + systemMessage(::GetLastError());
    return false;
}

bool WinSerialPort::Write(const uint8_t* data, size_t count)
{
    if (!m_handle) {
        m_lastError = "port not open";
        return false;
    }
    DWORD written = 0;
    if (!::WriteFile(handleOf(m_handle), data, DWORD(count), &written, nullptr))
        return fail("write failed");
    // A short count means the write time-out expired. The port is marked failed as with an API
    // error.
    if (written != count) {
        // The driver gave up after the write time-out: nothing takes the bytes.
        m_failed = true;
        m_lastError = "write timed out";
        return false;
    }
    return true;
}

long WinSerialPort::Read(uint8_t* buffer, size_t capacity)
{
    if (!m_handle) {
        m_lastError = "port not open";
        return -1;
    }
    DWORD got = 0;
    if (!::ReadFile(handleOf(m_handle), buffer, DWORD(capacity), &got, nullptr)) {
        fail("read failed");
        return -1;
    }
    // Because of the read timeouts set in `configure`, this is 0 when nothing has arrived.
    return long(got);
}

bool WinSerialPort::DropReceived()
{
    if (!m_handle)
        return false;
    if (!::PurgeComm(handleOf(m_handle), PURGE_RXCLEAR))
        return fail("purge failed");
    return true;
}

// Each value's data under the key is a port name. Values that fail to read or are not strings are
// skipped, and enumeration goes on with the next index. A name longer than the 256-character
// buffers fails that way and is skipped.
std::vector<std::string> WinSerialPort::SystemPorts()
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return names; // no serial port has ever been present
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof(data);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The data may or may not end with its terminating zero.
        size_t length = dataBytes / sizeof(wchar_t);
        while (length > 0 && data[length - 1] == L'\0')
            --length;
        if (length > 0)
            names.push_back(utf8(data, length));
    }
    ::RegCloseKey(key);
    // Sorting first lets `unique` remove every duplicate, not only those that happen to be
    // adjacent.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool WinSerialPort::Probe(const std::string& name)
{
    // The destructor closes the local port at once. The default write timeouts apply.
    WinSerialPort port;
    return port.Open(name) == OpenResult::Opened;
}
