#pragma once

// The keys of Setup.ini, shared by both programs and the tools: each named once here.
namespace SetupKeys {

struct Key
{
    const char* section;
    const char* name;
};

inline constexpr Key Language{"Locale", "Language"};
inline constexpr Key ComPort{"Connection", "ComPort"};
inline constexpr Key CarsConfiguration{"Folders", "CarsConfiguration"};
inline constexpr Key SettingsFileKey{"Security", "SettingsFileKey"};
// Captures around events; their defaults are in EventCapture::Settings.
inline constexpr Key EventCaptureEnabled{"EventCapture", "Enabled"};
inline constexpr Key EventCaptureSecondsBefore{"EventCapture", "SecondsBefore"};
inline constexpr Key EventCaptureSecondsAfter{"EventCapture", "SecondsAfter"};
// The workshop named on installation reports.
inline constexpr Key WorkshopName{"Report", "WorkshopName"};
// A shared service history on a PostgreSQL server; empty server: the local file. The
// password is never kept here: the server's own client file (~/.pgpass) holds it.
inline constexpr Key HistoryServer{"History", "Server"};
inline constexpr Key HistoryPort{"History", "Port"};
inline constexpr Key HistoryDatabase{"History", "Database"};
inline constexpr Key HistoryUser{"History", "User"};
inline constexpr int DefaultHistoryPort = 5432;
// Every port number in Setup.ini lies in this range; one outside it is refused, never cut.
inline constexpr int LowestPort = 1;
inline constexpr int HighestPort = 65535;
// The firmware loader's key, IV and scrambling constants live in this section.
inline constexpr const char* LoaderSection = "Loader";

inline constexpr const char* DefaultLanguage = "en";

} // namespace SetupKeys
