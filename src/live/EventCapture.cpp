/*
 * Keeps the last minute of formatted live rows in a fixed ring, and opens a capture file when an
 * event is seen. The file receives the ring rows from secondsBefore earlier and then each new row
 * until the event's end time has passed. LiveRow, ErrorList, IdentityRead, LinkLost and
 * LinkReleased detect events from changes in the state they share, and event() opens or extends
 * the file and adds a mark. finish() and fail() close the file, write the marks file beside it and
 * notify the sink.
 */
#include "live/EventCapture.h"

#include "i18n/IniFile.h"
#include "i18n/NativeFile.h"
#include "model/LiveValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace EventCapture {

namespace {

struct EventName
{
    Event event;
    const char* tag;
    const char* text;
};

const EventName Names[] = {
    {Event::ToGas, "to-gas", "Change-over to gas"},
    {Event::ToPetrol, "to-petrol", "Change-over to petrol"},
    {Event::FallBack, "fall-back", "Fall back to petrol"},
    {Event::NewError, "new-error", "New error code"},
    {Event::EcuRestart, "ecu-restart", "ECU restarted"},
    {Event::LinkLost, "link-lost", "Link lost"},
    {Event::LinkRegained, "link-regained", "Link regained"},
};

const EventName& nameOf(Event event)
{
    for (const EventName& n : Names)
        if (n.event == event)
            return n;
    // An event missing from the table falls back to the first entry's tag and text.
    return Names[0];
}

} // namespace

const char* Tag(Event event)
{
    return nameOf(event).tag;
}

const char* Text(Event event)
{
    return nameOf(event).text;
}

bool FromTag(const std::string& tag, Event* event)
{
    // When the tag is unknown, *event is left untouched and false is returned.
    for (const EventName& n : Names)
        if (tag == n.tag) {
            *event = n.event;
            return true;
        }
    return false;
}

Settings Settings::Clamped() const
{
    Settings s = *this;
    // Out-of-range values are clamped. For example, 0 becomes 1 and 90 becomes 60.
    s.secondsBefore = std::clamp(secondsBefore, MinSeconds, MaxBefore);
    s.secondsAfter = std::clamp(secondsAfter, MinSeconds, MaxAfter);
    return s;
}

std::string MarksPath(const std::string& capturePath)
{
    return capturePath + ".events";
}

std::string MarksText(const std::vector<Mark>& marks)
{
    std::string text;
    for (const Mark& m : marks)
        text += std::to_string(m.row) + ' ' + Tag(m.event) + "\r\n";
    return text;
}

std::vector<Mark> ParseMarks(const std::string& text)
{
    std::vector<Mark> marks;
    std::istringstream in(text);
    std::string line;
    // A line that fails to parse, has a negative row or has an unknown tag is skipped. The row is
    // read as signed so that a negative value can be caught. The '\r' that MarksText leaves at
    // each line's end is trailing whitespace, which >> ignores.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long long row = -1;
        std::string tag;
        Event event;
        if (words >> row >> tag && row >= 0 && FromTag(tag, &event))
            marks.push_back({size_t(row), event});
    }
    return marks;
}

Recorder::Recorder() : m_ring(RingCapacity) {}

Recorder::~Recorder()
{
    // A capture cut short by the end of the program is still a capture.
    if (m_file.IsOpen())
        finish();
}

void Recorder::SetSettings(const Settings& settings)
{
    m_settings = settings.Clamped();
    if (!m_settings.enabled && m_file.IsOpen())
        finish();
}

void Recorder::LiveRow(const CONTROLLER_BLOCK& block, bool debugValues, int64_t nowMs)
{
    // Ring first: an event at this row takes the row with it.
    Row& row = m_ring[(m_ringStart + m_ringCount) % RingCapacity];
    // When the ring is full, the new row overwrote the oldest slot, so the start moves on by one
    // instead of the count growing.
    if (m_ringCount < RingCapacity)
        ++m_ringCount;
    else
        m_ringStart = (m_ringStart + 1) % RingCapacity;
    row.timeMs = nowMs;
    row.length = uint16_t(Capture::FormatRow(block, debugValues, row.text.data()));
    // Rows more than RingMs older than the newest are dropped, but the newest row itself always
    // stays. At 150 ms per refresh, about 400 of the 512 slots are in use.
    while (m_ringCount > 1 && nowMs - m_ring[m_ringStart].timeMs > RingMs) {
        m_ringStart = (m_ringStart + 1) % RingCapacity;
        --m_ringCount;
    }
    m_lastDebug = debugValues;
    m_linkUp = true;
    // A row past the end of the open file's time belongs to the next file, if any.
    Tick(nowMs);
    if (m_file.IsOpen())
        writeRow(row);

    // m_haveSter is false after the link goes down, so the first row after a reconnect only
    // records the state and fires no change-over.
    if (m_haveSter && block.Ster != m_lastSter) {
        // An event opened here copies the ring into the file, and this row is already in the ring.
        // atLastRow therefore marks this very row.
        if (block.Ster == Live::OnGas)
            event(Event::ToGas, nowMs, true);
        else if (m_lastSter == Live::OnGas && block.Ster == Live::PetrolOnly)
            event(Event::ToPetrol, nowMs, true);
        else if (m_lastSter == Live::OnGas && block.Ster == Live::PetrolWaiting)
            event(Event::FallBack, nowMs, true);
    }
    m_lastSter = block.Ster;
    m_haveSter = true;
}

void Recorder::ErrorList(const CONTROLLER_BLOCK& block, int64_t nowMs)
{
    std::array<bool, 256> now{};
    // Codes are bytes, so each one indexes the 256 flags directly. The first 0 ends the list.
    for (uint8_t code : block.ERROR_List) {
        if (code == 0)
            break;
        now[code] = true;
    }
    // Read before the identity (the download): whose ECU it is is not known yet.
    if (!m_linkUp) {
        m_heldErrors = now;
        m_errorsHeld = true;
        return;
    }
    errorsSeen(now, nowMs);
}

void Recorder::errorsSeen(const std::array<bool, 256>& codes, int64_t nowMs)
{
    // The first list of a visit is what the ECU held already; after it, a code is new when
    // the visit had not seen it (a code gone and back is not new).
    bool fresh = false;
    // Code 0 is not a fault and is skipped. For example, a first list of 3 and 16 only records
    // those codes; a later list of 3 fires nothing; a list of 3 and 5 marks 5 as fresh and fires
    // NewError.
    for (size_t code = 1; code < codes.size(); ++code)
        if (codes[code] && !m_knownErrors[code]) {
            fresh = true;
            m_knownErrors[code] = true;
        }
    const bool baseline = !m_haveErrors;
    m_haveErrors = true;
    if (fresh && !baseline)
        event(Event::NewError, nowMs, true);
}

void Recorder::IdentityRead(int32_t serial, int64_t nowMs)
{
    // Another ECU, or the same one back after its visit was given up: a visit of its own.
    const bool sameVisit = m_identitySeen && serial == m_serial &&
                           (!m_linkDown || nowMs - m_linkDownMs <= SameVisitMs);
    // A new visit forgets the codes seen so far. Its next list becomes the baseline, so errors the
    // ECU already held do not count as new.
    if (!sameVisit) {
        m_knownErrors = {};
        m_haveErrors = false;
    }
    // These events mark the next row to be written (atLastRow false), since no row of the new link
    // exists yet. After LinkReleased, m_linkDown is set but m_linkWasLost is not, so neither event
    // fires.
    if (m_linkWasLost)
        event(Event::LinkRegained, nowMs, false);
    else if (m_identitySeen && !m_linkDown)
        event(Event::EcuRestart, nowMs, false);
    m_serial = serial;
    m_linkWasLost = false;
    m_linkDown = false;
    m_identitySeen = true;
    m_linkUp = true;
    // A list held back by ErrorList is judged now, after the visit has been decided.
    if (m_errorsHeld) {
        m_errorsHeld = false;
        errorsSeen(m_heldErrors, nowMs);
    }
}

void Recorder::LinkLost(int64_t nowMs)
{
    // Failed attempts to reconnect say "disconnected" again: one loss per link.
    if (!m_linkUp)
        return;
    linkDown(nowMs);
    m_linkWasLost = true;
    event(Event::LinkLost, nowMs, true);
}

void Recorder::LinkReleased(int64_t nowMs)
{
    if (m_linkUp)
        linkDown(nowMs);
}

void Recorder::linkDown(int64_t nowMs)
{
    // Clearing m_haveSter stops the first row after the link returns from being compared with a
    // state from before the gap.
    m_linkUp = false;
    m_linkDown = true;
    m_linkDownMs = nowMs;
    m_haveSter = false;
}

void Recorder::Tick(int64_t nowMs)
{
    // The check is strictly later than the end time, so a row stamped exactly at m_fileEndMs still
    // goes into the file.
    if (m_file.IsOpen() && nowMs > m_fileEndMs)
        finish();
}

void Recorder::event(Event what, int64_t nowMs, bool atLastRow)
{
    if (!m_settings.enabled)
        return;
    // When open fails, fail() has already reported it and no mark is kept.
    if (!m_file.IsOpen() && !open(what, nowMs))
        return;
    // An empty file puts a last-row mark at row 0.
    const size_t row = atLastRow ? (m_fileRows > 0 ? m_fileRows - 1 : 0) : m_fileRows;
    m_marks.push_back({row, what});
    // The end moves only forward and is capped at MaxFileMs from the file's start. For example,
    // opened at 10000 ms with 10 s after gives an end of 20000, and a second event at 15000 ms
    // extends it to 25000.
    m_fileEndMs = std::min(std::max(m_fileEndMs, nowMs + m_settings.secondsAfter * int64_t(1000)),
                           m_fileStartMs + MaxFileMs);
}

bool Recorder::open(Event what, int64_t nowMs)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failure to create the folder is ignored here and surfaces as a failed Open below.
    fs::create_directories(NativeFile::Path(m_folder), ec);
    const std::string base = NativeFile::Utf8(
        NativeFile::Path(m_folder) / ((m_stamp ? m_stamp() : defaultStamp()) + "_" + Tag(what)));
    std::string path = base + ".dat";
    // If the name exists, suffixes "-2" up to "-99" are tried in turn.
    for (int n = 2; fs::exists(NativeFile::Path(path), ec) && n < 100; ++n)
        path = base + "-" + std::to_string(n) + ".dat";
    m_file.SetDebugColumns(m_lastDebug);
    if (m_file.Open(path) != CaptureFile::Status::Ok) {
        // The path is kept so that the failure notice can name the file.
        m_path = path;
        fail(std::strerror(errno));
        return false;
    }
    m_path = path;
    m_marks.clear();
    m_fileRows = 0;
    m_fileStartMs = nowMs;
    m_fileEndMs = nowMs;
    m_fileClock.Restart();
    // With now at 100000 ms and 20 s before, ring rows from 80000 ms onward are copied. The loop
    // stops if a write failure has closed the file.
    const int64_t from = nowMs - m_settings.secondsBefore * int64_t(1000);
    for (size_t i = 0; i < m_ringCount && m_file.IsOpen(); ++i) {
        const Row& row = m_ring[(m_ringStart + i) % RingCapacity];
        if (row.timeMs >= from)
            writeRow(row);
    }
    return m_file.IsOpen();
}

void Recorder::writeRow(const Row& row)
{
    // Rows keep their time: each refresh that brought no reply repeats the row before.
    const int64_t due = m_fileClock.TakeReply(row.timeMs);
    for (int64_t i = 0; i < due; ++i) {
        // The clock's count of due rows is filled first with copies of the previous file row, and
        // the new row comes last. When nothing is due, nothing is written and the previous row
        // stays as it was.
        const Row& written = i + 1 < due ? m_lastFileRow : row;
        if (m_file.WriteFormattedRow(written.text.data(), written.length) !=
            CaptureFile::Status::Ok) {
            fail(std::strerror(errno));
            return;
        }
        ++m_fileRows;
    }
    if (due > 0)
        m_lastFileRow = row;
}

void Recorder::finish()
{
    m_file.Close();
    saveMarks();
    // A capture that could be written again makes the next failure worth saying.
    m_failureSaid = false;
    if (m_sink)
        m_sink({Notice::Written, m_path, {}});
    m_path.clear();
    m_marks.clear();
}

void Recorder::fail(const std::string& error)
{
    m_file.Close();
    if (!m_marks.empty())
        saveMarks();
    // The path is copied before it is cleared so that the notice can still carry it.
    const std::string path = m_path;
    m_path.clear();
    m_marks.clear();
    if (m_failureSaid)
        return;
    m_failureSaid = true;
    if (m_sink)
        m_sink({Notice::Failed, path, error});
}

void Recorder::saveMarks()
{
    // No path means no file was opened; no marks means no event landed in the file.
    if (m_path.empty() || m_marks.empty())
        return;
    // Without its marks a capture is still whole; the viewer then marks nothing.
    IniFile::WriteFileAtomically(MarksPath(m_path), MarksText(m_marks));
}

std::string Recorder::defaultStamp() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function and the POSIX one take their arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The stamp is 19 characters, which fits with room for the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

} // namespace EventCapture
