#pragma once

#include "serial/ComPort.h"

#include <QString>
#include <memory>
#include <vector>

class TForm;
class TForm_Info;
class TForm_Main;
class TForm_Options;
class TForm_Question;
struct StartupSettings;

// Creates the calibration program's windows once, in start-up order, registers them and
// keeps them until the end of the run.
class Startup
{
public:
    // Without a port the program's serial port is used.
    explicit Startup(std::unique_ptr<ComPort> port = nullptr);
    ~Startup();

    // Language and port from Setup.ini; without the file the defaults stay. A port given
    // on the command line wins over both, for this run only, and is used as given.
    void ApplySettings(const StartupSettings& settings, const QString& portOverride);

    TForm_Main* Main() const { return m_main.get(); }
    TForm_Info* Info() const { return m_info.get(); }
    TForm_Question* Question() const { return m_question.get(); }
    TForm_Options* Options() const { return m_options.get(); }

private:
    std::unique_ptr<TForm_Main> m_main;
    std::unique_ptr<TForm_Info> m_info;
    std::unique_ptr<TForm_Question> m_question;
    std::unique_ptr<TForm_Options> m_options;
    std::vector<std::unique_ptr<TForm>> m_screens;
};
