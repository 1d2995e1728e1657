#pragma once

#include "connection/FormRegistry.h"
#include "serial/ComPort.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class AppContext;
class EcuConnection;
class EventRecorder;
class HistoryRecorder;
struct HistoryLocation;
class TForm;
class TForm_Info;
class TForm_Main;
class TForm_Options;
class TForm_Question;
struct StartupSettings;

// The program's top, wired in one place: the connection to the ECU, the registry of
// windows and the context every window is handed, the service history and the event
// recorder, and the windows, made once in start-up order, joined here and kept until the
// end of the run. No window makes or looks for any of them.
class Startup
{
public:
    // Which windows are made: all of them, or the main window alone (a test that brings the
    // dialogs it needs).
    enum class Windows
    {
        All,
        MainOnly,
    };
    // Without a port the program's serial port is used; tests pass a simulated one.
    explicit Startup(std::unique_ptr<ComPort> port = nullptr, Windows windows = Windows::All);
    ~Startup();

    // Language and port from Setup.ini; without the file the defaults stay. A port given
    // on the command line wins over both, for this run only, and is used as given.
    void ApplySettings(const StartupSettings& settings, const QString& portOverride);
    // The service history: opened once the program has its settings.
    void OpenHistory(const HistoryLocation& location);

    // Tells the installer in the information dialog; between HoldMessages and ShowMain what
    // is said waits: opened during the splash, the dialog would end up behind the main window.
    void Say(const QString& text);
    void HoldMessages() { m_holding = true; }
    // Shows the main window, then what was said before it, in one dialog over it.
    void ShowMain();
    QStringList HeldMessages() const { return m_held; }

    EcuConnection& Connection() { return *m_connection; }
    FormRegistry& Forms() { return m_forms; }
    AppContext& Context() { return *m_context; }
    HistoryRecorder& History() { return *m_history; }
    EventRecorder& Events() { return *m_events; }

    TForm_Main* Main() const { return m_main.get(); }
    TForm_Info* Info() const { return m_info.get(); }
    TForm_Question* Question() const { return m_question.get(); }
    TForm_Options* Options() const { return m_options.get(); }

private:
    // The ECU that kept changes were made for is back: send them or drop them.
    void askAboutHeldChanges();

    std::unique_ptr<EcuConnection> m_connection;
    FormRegistry m_forms;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<EventRecorder> m_events;
    std::unique_ptr<TForm_Main> m_main;
    std::unique_ptr<TForm_Info> m_info;
    std::unique_ptr<TForm_Question> m_question;
    std::unique_ptr<TForm_Options> m_options;
    std::vector<std::unique_ptr<TForm>> m_screens;
    bool m_holding = false;
    QStringList m_held;
};
