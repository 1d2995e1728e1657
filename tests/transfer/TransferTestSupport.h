#pragma once

#include "ShellTestSupport.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_Difference.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "link/Communication.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/HeldTimers.h"
#include "support/SimComPort.h"

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <memory>

// One frame waiting in the link queue, unescaped.
struct QueuedFrame
{
    uint8_t code = 0;
    NodePath path{};
    QByteArray payload;

    bool operator==(const QueuedFrame& other) const
    {
        return code == other.code && path == other.path && payload == other.payload;
    }
};

inline void PrintTo(const QueuedFrame& frame, std::ostream* os)
{
    *os << "code " << int(frame.code) << " " << int(frame.path.a) << "." << int(frame.path.b) << "."
        << int(frame.path.c) << " [" << frame.payload.toHex(' ').toStdString() << "]";
}

inline QueuedFrame writeFrame(NodePath path, const QByteArray& payload)
{
    return {COMMUNICATION::CodeWrite, path, payload};
}

inline QueuedFrame readFrame(NodePath path)
{
    return {COMMUNICATION::CodeRead, path, {}};
}

// The frames in the queue, head first; the queue itself is left as it is.
inline QList<QueuedFrame> queuedFrames(const COMMUNICATION& link)
{
    auto copy = std::make_unique<COMMUNICATION>(link);
    QList<QueuedFrame> frames;
    while (!copy->QueueEmpty()) {
        FRAME_RECORD record = copy->HeadFrame();
        COMMUNICATION::UnescapeFrame(record);
        const uint8_t* f = record.Frame.data();
        QueuedFrame frame;
        frame.code = f[1];
        frame.path = {f[3], f[4], f[5]};
        frame.payload =
            QByteArray(reinterpret_cast<const char*>(f + 6), qsizetype(record.FrameLength) - 6 - 3);
        frames.append(frame);
        copy->AdvanceQueue();
    }
    return frames;
}

// The whole program's windows on a simulated ECU in virtual time. A tick is one frame-timer
// event (when the frame timer runs) followed by 150 ms of line time.
class ProgramHarness
{
public:
    explicit ProgramHarness(SimEcuOptions options = {})
    {
        TForm::SetWindowed(true);
        auto port = std::make_unique<SimComPort>(options);
        sim = port.get();
        startup = std::make_unique<Startup>(std::move(port));
        ecu().SetPortName("ttyS0");
        HoldTimers(ecu());
        ecu().OpenPort();
        shown.onModal = [this](TForm& form) {
            if (auto* info = qobject_cast<TForm_Info*>(&form)) {
                infos << info->Text();
                return;
            }
            if (auto* question = qobject_cast<TForm_Question*>(&form)) {
                questions << question->Label->text();
                pressKey(question, answerYes ? Qt::Key_T : Qt::Key_N);
                return;
            }
            // The difference view before every whole write: kept, then answered with the key
            // the scenario sets (Enter sends).
            if (auto* difference = qobject_cast<TForm_Difference*>(&form)) {
                differences << difference->Page();
                if (onDifference)
                    onDifference(*difference);
                pressKey(difference, differenceKey);
                return;
            }
            if (onOtherModal)
                onOtherModal(form);
        };
    }
    ~ProgramHarness()
    {
        startup.reset();
        TForm::SetWindowed(false);
    }

    EcuConnection& ecu() { return startup->Main()->Connection(); }
    template <class T> T* form() { return startup->Main()->Forms().Get<T>(); }

    void tick()
    {
        if (ecu().Polling())
            ecu().Timer_Send_FrameTimer();
        sim->Advance(150);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // Connected, with the groups the screens edit read (nothing is written to an ECU before
    // its group has been read in the connection).
    bool connectToEcu()
    {
        ecu().Connect();
        for (int i = 0; i < 8 && !ecu().Connected(); ++i)
            tick();
        ecu().RequestNode({1, 0, 0});
        ecu().RequestNode({2, 0, 0});
        settle();
        return ecu().Connected();
    }
    // Forgets what waits for the ECU, for the next step of a scenario.
    void clearQueue()
    {
        ecu().Communication().ClearQueue();
        ecu().Session().Pending().Clear();
    }
    // Lets the configuration download run to its end (its timer driven by hand).
    void runDownload()
    {
        for (int i = 0; i < 10 && !ecu().Downloading(); ++i)
            tick();
        while (ecu().Downloading()) {
            ecu().Timer_Get_ConfigurationTimer();
            ticks(3);
        }
    }
    // Lets the queue empty, so a scenario starts from a quiet link.
    void settle()
    {
        for (int i = 0; i < 10 && !ecu().Communication().QueueEmpty(); ++i)
            tick();
    }

    ShownMessages shown;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> startup;
    QStringList infos;
    QStringList questions;
    bool answerYes = true;
    QList<DifferencePage> differences;
    int differenceKey = Qt::Key_Return;
    std::function<void(TForm_Difference&)> onDifference; // looks at the view before the key
    std::function<void(TForm&)> onOtherModal;
};
