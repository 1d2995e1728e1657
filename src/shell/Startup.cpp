#include "shell/Startup.h"

#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "history/HistoryRecorder.h"
#include "live/EventRecorder.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "serial/SerialComPort.h"
#include "shell/PendingText.h"
#include "shell/Screens.h"
#include "shell/StartupSettings.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "widgets/MessageDialogs.h"
#include "widgets/PlainMessage.h"

#include <QTimer>

Startup::Startup(std::unique_ptr<ComPort> port, Windows windows)
{
    if (!port)
        port = std::make_unique<SerialComPort>();
    m_connection = std::make_unique<EcuConnection>(std::move(port));
    EcuConnection* ecu = m_connection.get();
    m_context = std::make_unique<AppContext>(*ecu, m_forms, ProgramFolder());
    // Records around events whatever window is shown.
    m_events = std::make_unique<EventRecorder>(*ecu);
    m_context->Events = m_events.get();
    m_history = std::make_unique<HistoryRecorder>(*ecu);
    m_context->History = m_history.get();

    // What the connection and the recorders have to say reaches the installer through the
    // message dialogs, whatever window is shown.
    AppContext* context = m_context.get();
    auto showInfo = [this](const QString& text) { Say(text); };
    QObject::connect(ecu, &EcuConnection::infoMessage, ecu,
                     [this, context](const QString& text, bool modal) {
                         if (modal)
                             context->ShowInfo(text, true);
                         else
                             Say(text);
                     });
    QObject::connect(ecu, &EcuConnection::plainMessage, ecu,
                     [](const QString& text) { ShowPlainMessage(text); });
    // A capture that failed is said without stopping.
    QObject::connect(m_events.get(), &EventRecorder::captureFailed, ecu, showInfo);
    QObject::connect(m_history.get(), &HistoryRecorder::problem, ecu, showInfo,
                     Qt::QueuedConnection);
    // Asked after the reply handling has returned: never a dialog inside it.
    QObject::connect(ecu, &EcuConnection::heldChangesFound, ecu, [this] {
        QTimer::singleShot(0, m_connection.get(), [this] { askAboutHeldChanges(); });
    });
    TForm::SetReconnectHandler([ecu] { ecu->Connect(); });

    m_main = std::make_unique<TForm_Main>(*m_context);
    m_forms.Register(FormId::Main, m_main.get());
    ecu->SetStatusText(Translate(QStringLiteral("Connecting to ECU")));
    if (windows == Windows::MainOnly)
        return;
    m_info = std::make_unique<TForm_Info>();
    m_forms.Register(FormId::Info, m_info.get());
    m_question = std::make_unique<TForm_Question>();
    m_forms.Register(FormId::Question, m_question.get());
    m_options = std::make_unique<TForm_Options>(*m_context);
    m_forms.Register(FormId::Options, m_options.get());
    for (const ScreenEntry& entry : ScreenEntries()) {
        m_screens.emplace_back(entry.create(*m_context));
        m_forms.Register(entry.id, m_screens.back().get());
    }
}

Startup::~Startup()
{
    TForm::SetReconnectHandler({});
    // Windows go before what they were handed, the last created first; the link object
    // and the block stay until then, as windows being torn down may read them.
    while (!m_screens.empty())
        m_screens.pop_back();
    m_options.reset();
    m_question.reset();
    m_info.reset();
    m_main.reset();
    m_events.reset();
    m_history.reset();
}

void Startup::askAboutHeldChanges()
{
    if (!m_connection->HoldingChanges())
        return;
    auto* question = m_forms.Get<QuestionDialog>();
    if (question && question->AskQuestion(HeldChangesQuestion(*m_connection), true))
        m_connection->SendHeldChanges();
    else
        m_connection->DiscardHeldChanges();
}

void Startup::OpenHistory(const HistoryLocation& location)
{
    m_history->Open(location);
}

void Startup::Say(const QString& text)
{
    if (text.isEmpty())
        return;
    if (m_holding) {
        if (!m_held.contains(text))
            m_held << text;
        return;
    }
    m_context->ShowInfo(text, false);
}

void Startup::ShowMain()
{
    m_main->ShowForm();
    // After the main window has been put up, so the dialog opens above it. The information
    // dialog holds one message: everything said before is shown together.
    QTimer::singleShot(0, m_main.get(), [this] {
        m_holding = false;
        const QString held = m_held.join(QStringLiteral("\n\n"));
        m_held.clear();
        Say(held);
    });
}

void Startup::ApplySettings(const StartupSettings& settings, const QString& portOverride)
{
    EcuConnection& ecu = *m_connection;
    ecu.SetPortName(settings.comPort);
    // The language is switched by the options window, made with all windows.
    if (settings.fileExisted && m_options) {
        m_options->ApplyLanguage(settings.language);
        m_options->SelectLanguage(settings.language);
        ecu.SetPortName(settings.comPort);
    }
    if (!portOverride.isEmpty()) {
        ecu.SetPortName(portOverride);
        ecu.SetPortFixed(true);
    }
}
