#include "shell/Startup.h"

#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "shell/Screens.h"
#include "shell/StartupSettings.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"

Startup::Startup(std::unique_ptr<ComPort> port)
{
    m_main = std::make_unique<TForm_Main>(std::move(port));
    FormRegistry& forms = m_main->Forms();
    m_info = std::make_unique<TForm_Info>();
    forms.Register(FormId::Info, m_info.get());
    m_question = std::make_unique<TForm_Question>();
    forms.Register(FormId::Question, m_question.get());
    m_options = std::make_unique<TForm_Options>(m_main->Context());
    forms.Register(FormId::Options, m_options.get());
    for (const ScreenEntry& entry : ScreenEntries()) {
        m_screens.emplace_back(entry.create(m_main->Context()));
        forms.Register(entry.id, m_screens.back().get());
    }
}

Startup::~Startup()
{
    // Windows that hold the main window's context go first, the last created first.
    while (!m_screens.empty())
        m_screens.pop_back();
    m_options.reset();
    m_question.reset();
    m_info.reset();
    m_main.reset();
}

void Startup::ApplySettings(const StartupSettings& settings, const QString& portOverride)
{
    EcuConnection& ecu = m_main->Connection();
    ecu.SetPortName(settings.comPort);
    if (settings.fileExisted) {
        m_options->ApplyLanguage(settings.language);
        m_options->SelectLanguage(settings.language);
        ecu.SetPortName(settings.comPort);
    }
    if (!portOverride.isEmpty()) {
        ecu.SetPortName(portOverride);
        ecu.SetPortFixed(true);
    }
}
