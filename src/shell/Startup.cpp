#include "shell/Startup.h"

#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "serial/ComPort.h"
#include "shell/StartupSettings.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"

Startup::Startup(std::unique_ptr<ComPort> port)
{
    // The order the windows come to life in; the screens of the other areas join here as
    // they are built (live data after the main window, diagnostics after the options...).
    m_main = std::make_unique<TForm_Main>(std::move(port));
    m_info = std::make_unique<TForm_Info>();
    m_main->Forms().Register(QStringLiteral("TForm_Info"), m_info.get());
    m_question = std::make_unique<TForm_Question>();
    m_main->Forms().Register(QStringLiteral("TForm_Question"), m_question.get());
    m_options = std::make_unique<TForm_Options>(*m_main);
    m_main->Forms().Register(QStringLiteral("TForm_Options"), m_options.get());
}

Startup::~Startup()
{
    // Windows that hold the main window go first.
    m_options.reset();
    m_question.reset();
    m_info.reset();
    m_main.reset();
}

void Startup::ApplySettings(const StartupSettings& settings, const QString& portOverride)
{
    m_main->PortName = settings.comPort;
    if (settings.fileExisted) {
        m_options->ApplyLanguage(settings.language);
        m_options->SelectLanguage(settings.language);
        m_main->PortName = settings.comPort;
    }
    if (!portOverride.isEmpty())
        m_main->PortName = portOverride;
}
