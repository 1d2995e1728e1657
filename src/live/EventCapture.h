#pragma once

#include "live/CaptureFile.h"
#include "model/Controller_data.h"
#include "model/VisitSpan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Captures that record themselves: the last minute of live rows is kept in memory, and on
// an event (a change-over, a fall back to petrol, a new error code, an ECU restart, the link
// lost or regained) the rows from shortly before to shortly after it go into a capture file
// of their own. Events close together share one file. Times are milliseconds on a clock the
// caller chooses; nothing here blocks or throws, and a file that cannot be written is
// reported once, never stopping the rows.
namespace EventCapture {

enum class Event : uint8_t
{
    ToGas,
    ToPetrol,
    FallBack,
    NewError,
    EcuRestart,
    LinkLost,
    LinkRegained,
};
// A word for file names ("to-gas") and the catalogue key of the event's name.
const char* Tag(Event event);
const char* Text(Event event);
// The event named by a tag; false when the tag is unknown.
bool FromTag(const std::string& tag, Event* event);

struct Settings
{
    static constexpr int DefaultBefore = 20;
    static constexpr int DefaultAfter = 10;
    static constexpr int MinSeconds = 1;
    static constexpr int MaxBefore = 60; // the rows kept in memory
    static constexpr int MaxAfter = 60;

    bool enabled = true;
    int secondsBefore = DefaultBefore;
    int secondsAfter = DefaultAfter;

    // Out-of-range numbers brought back into range.
    Settings Clamped() const;
};

// One mark in an event capture: the row the event happened at.
struct Mark
{
    size_t row;
    Event event;
};
// The marks are kept beside the capture file, so the capture itself stays in the format
// every reader knows: "<capture>.events", one "row tag" line per event.
std::string MarksPath(const std::string& capturePath);
std::string MarksText(const std::vector<Mark>& marks);
std::vector<Mark> ParseMarks(const std::string& text);

struct Notice
{
    enum Kind
    {
        Written, // a capture is complete; `path` names it
        Failed,  // a capture could not be written; `error` says why
    };
    Kind kind;
    std::string path;
    std::string error;
};

class Recorder
{
public:
    // The rows kept: a minute of refreshes at 150 ms, with room for faster replies.
    static constexpr size_t RingCapacity = 512;
    static constexpr int64_t RingMs = 60000;
    // A file that keeps being extended by new events is closed after this long.
    static constexpr int64_t MaxFileMs = 5 * 60000;

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void SetSettings(const Settings& settings);
    const Settings& CurrentSettings() const { return m_settings; }
    // Folder of the event captures, made when the first file is written.
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& Folder() const { return m_folder; }
    // "2026-12-14_10-15-30" for a new file's name (local time by default; tests fix it).
    void SetStampSource(std::function<std::string()> stamp) { m_stamp = std::move(stamp); }
    void SetNoticeSink(std::function<void(const Notice&)> sink) { m_sink = std::move(sink); }

    // A fresh reply of the live values; `debugValues` while the debug values are being read.
    // The files keep one row per refresh (Capture::RowMs): a reply that came late is
    // preceded by the row before it again for each refresh it missed.
    void LiveRow(const CONTROLLER_BLOCK& block, bool debugValues, int64_t nowMs);
    // The same ECU back within this long after the link went down is the same visit.
    static constexpr int64_t SameVisitMs = ContinueVisitWithinMs;

    // A fresh reply of the error list: a code the visit had not seen is an event (the
    // visit's first list is what the ECU held already). A list read before the identity
    // waits for it.
    void ErrorList(const CONTROLLER_BLOCK& block, int64_t nowMs);
    // The identity of ECU `serial` was read: after a lost link it is back, else the ECU
    // restarted; another ECU, or one back after its visit, starts a visit of its own.
    void IdentityRead(int32_t serial, int64_t nowMs);
    void LinkLost(int64_t nowMs);
    // The link was given up on purpose (the port lent to a link test): no event.
    void LinkReleased(int64_t nowMs);
    // Time passes without rows (link down): an open file is finished when its time is up.
    void Tick(int64_t nowMs);

    bool Writing() const { return m_file.IsOpen(); }
    const std::string& CurrentPath() const { return m_path; }

private:
    struct Row
    {
        int64_t timeMs;
        uint16_t length;
        std::array<char, Capture::RowCapacity> text;
    };

    void event(Event what, int64_t nowMs, bool atLastRow);
    void errorsSeen(const std::array<bool, 256>& codes, int64_t nowMs);
    void linkDown(int64_t nowMs);
    bool open(Event what, int64_t nowMs);
    void writeRow(const Row& row);
    void finish();
    void fail(const std::string& error);
    void saveMarks();
    std::string defaultStamp() const;

    Settings m_settings;
    std::string m_folder;
    std::function<std::string()> m_stamp;
    std::function<void(const Notice&)> m_sink;

    std::vector<Row> m_ring; // RingCapacity entries, allocated once
    size_t m_ringStart = 0;
    size_t m_ringCount = 0;

    CaptureFile m_file;
    std::string m_path;
    std::vector<Mark> m_marks;
    size_t m_fileRows = 0;
    Capture::RowClock m_fileClock;
    Row m_lastFileRow{};
    int64_t m_fileStartMs = 0;
    int64_t m_fileEndMs = 0;
    bool m_failureSaid = false;

    bool m_lastDebug = false;
    uint8_t m_lastSter = 0;
    bool m_haveSter = false;
    std::array<bool, 256> m_knownErrors{}; // every code the visit has seen
    bool m_haveErrors = false;
    std::array<bool, 256> m_heldErrors{};
    bool m_errorsHeld = false;
    bool m_linkUp = false;
    bool m_linkWasLost = false;
    bool m_linkDown = false;
    int64_t m_linkDownMs = 0;
    bool m_identitySeen = false;
    int32_t m_serial = 0;
};

} // namespace EventCapture
