#pragma once

#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "link/Communication.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/HeldTimers.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A main window on a simulated ECU in virtual time, with the information dialog, for the
// configuration and calibration windows. Frames are read back from the link queue.
class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto port = std::make_unique<SimComPort>();
        sim = port.get();
        program = std::make_unique<Startup>(std::move(port), Startup::Windows::MainOnly);
        main = program->Main();
        main->Forms().Register(FormId::Info, &info);
        main->Connection().SetPortName("ttyS0");
        HoldTimers(main->Connection());
        shown.onModal = [this](TForm& form) {
            if (auto* dialog = qobject_cast<TForm_Info*>(&form))
                messages << dialog->Text();
        };
        // The program writes no group it has not read from the ECU in this connection: the
        // groups the screens edit are read first, as the download does.
        main->Connection().OpenPort();
        main->Connection().RequestNode({1, 0, 0});
        main->Connection().RequestNode({2, 0, 0});
        for (int i = 0; i < 4 && !link().QueueEmpty(); ++i)
            tick();
    }

    CONTROLLER_BLOCK& block() { return main->Connection().Block(); }
    COMMUNICATION& link() { return main->Connection().Communication(); }

    // The frames waiting in the link queue, oldest first (read from a copy of the queue).
    std::vector<FRAME_RECORD> queued()
    {
        COMMUNICATION copy = link();
        std::vector<FRAME_RECORD> frames;
        while (!copy.QueueEmpty()) {
            frames.push_back(copy.HeadFrame());
            copy.AdvanceQueue();
        }
        return frames;
    }
    // Forgets what waits for the ECU, for the next step of a test.
    void clearQueue()
    {
        link().ClearQueue();
        main->Connection().Session().Pending().Clear();
    }

    // The escaped bytes of a frame as the line carries it.
    static std::vector<uint8_t> bytes(const FRAME_RECORD& frame)
    {
        return {frame.Frame.begin(), frame.Frame.begin() + frame.FrameLength};
    }
    static std::vector<uint8_t> expectedWrite(NodePath path, std::vector<uint8_t> payload)
    {
        std::vector<uint8_t> out(600);
        size_t n = COMMUNICATION::EncodeFrame(COMMUNICATION::CodeWrite, &path, payload.data(),
                                              payload.size(), out.data(), out.size());
        out.resize(n);
        return out;
    }
    static std::vector<uint8_t> expectedRead(NodePath path)
    {
        std::vector<uint8_t> out(64);
        size_t n = COMMUNICATION::EncodeFrame(COMMUNICATION::CodeRead, &path, nullptr, 0,
                                              out.data(), out.size());
        out.resize(n);
        return out;
    }

    // Exactly one frame is queued, a write of `path` carrying `payload`; the queue is then
    // emptied for the next step.
    void expectOneWrite(NodePath path, std::vector<uint8_t> payload)
    {
        std::vector<FRAME_RECORD> frames = queued();
        ASSERT_EQ(frames.size(), 1u) << path.text();
        EXPECT_EQ(bytes(frames[0]), expectedWrite(path, std::move(payload))) << path.text();
        clearQueue();
    }
    // Exactly one frame is queued: the whole correction map, node 2.0.0, as the block holds
    // it; the queue is then emptied.
    void expectMapSent()
    {
        std::vector<FRAME_RECORD> frames = queued();
        ASSERT_EQ(frames.size(), 1u);
        CONTROLLER_DATA expected;
        std::memcpy(expected.Bytes(), main->Connection().ControllerData().Bytes(),
                    CONTROLLER_DATA::BlockSize);
        ASSERT_EQ(expected.SerializeNode({2, 0, 0}), 223);
        EXPECT_EQ(bytes(frames[0]),
                  expectedWrite({2, 0, 0}, std::vector<uint8_t>(expected.SerializeBuffer(),
                                                                expected.SerializeBuffer() + 223)));
        clearQueue();
    }
    void expectNothingSent()
    {
        EXPECT_TRUE(link().QueueEmpty());
        clearQueue();
    }

    // One frame tick followed by 150 ms of line time.
    void tick()
    {
        main->Connection().Timer_Send_FrameTimer();
        sim->Advance(150);
    }
    void connectToEcu()
    {
        if (main->Connection().Connected()) {
            tick(); // fresh live values, as after a connection
            return;
        }
        main->Connection().OpenPort();
        main->Connection().Connect();
        for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
            tick();
        ASSERT_TRUE(main->Connection().Connected());
    }

    // Reads a group from the ECU in this connection, as the download does.
    void readGroup(NodePath group)
    {
        main->Connection().RequestNode(group);
        for (int i = 0; i < 4 && !link().QueueEmpty(); ++i)
            tick();
    }
    // The ECU stops answering until the connection gives the link up.
    void loseLink()
    {
        sim->Ecu().setDropProbability(1.0);
        for (int i = 0; i < 40 && main->Connection().Connected(); ++i)
            tick();
        ASSERT_FALSE(main->Connection().Connected());
        sim->Ecu().setDropProbability(0);
    }

    // Saves the window as it looks for people to check; a blank grab fails.
    static void render(QWidget* window, const QString& name) { SaveScreenshot(window, name); }

    // Live values of an idling car on gas.
    void fillLiveValues()
    {
        CONTROLLER_BLOCK& b = block();
        b.Ster = 2;
        b.RPM = 2350;
        b.Gas_inj = 4100;
        b.Petrol_inj = 3250;
        b.T_gas = 45;
        b.T_redukt = 60;
        b.Press = 95;
        b.Lambda1 = 23;
        b.TPS = 60;
        b.Gas_Level = 3;
        b.Status_Flags = 1;
    }

    ShownMessages shown;
    TForm_Info info;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    QStringList messages;
};
