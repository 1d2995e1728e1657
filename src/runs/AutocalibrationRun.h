#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "runs/RunLink.h"

#include <cstdint>
#include <optional>
#include <utility>

// The PC's side of an autocalibration: the engine base value before a run, the mode
// switched on and off, the poll of the ECU's state once a second while it calibrates, and
// what the autocalibration window shows for each phase. Plain code over a RunLink; the
// calibration window's timer calls Tick, the autocalibration window shows Refresh.
class AutocalibrationRun
{
public:
    enum Mode : uint8_t
    {
        Off = 0,
        Idling = 1,
        CalibrationDrive = 2,
    };

    static constexpr int PollEveryTicks = 5;
    // The band around the point's engine speed, as a share of that speed.
    static constexpr float BandSpread = 0.15f;

    enum class Colour
    {
        Yellow,
        Red,
        Green,
    };

    // What the autocalibration window shows. The fields persist from one refresh to the
    // next, as a phase changes only some of them; `repaint`, `band` and `point` are for
    // this refresh only.
    struct Display
    {
        double correction = 0; // node 2.4.13 as a factor
        double liveRpm = 0;    // the operating point marker
        double liveMs = 0;
        int bar = 0; // percent
        Colour colour = Colour::Yellow;
        bool pointShown = false; // the point line
        double pointMs = 0;
        int pointRpm = 0;
        bool promptShown = true; // "Press Start" or "Waiting for a point"
        // Points the ECU has calibrated in this run, and whether it has switched itself off
        // because no point is left: the installer then keeps the map (Finish) or not (Stop).
        int pointsCalibrated = 0;
        bool ecuDone = false;
        bool repaint = false;    // the chart from scratch: the band goes
        std::optional<std::pair<float, float>> band;
        std::optional<std::pair<double, double>> point; // rpm, ms
    };

    explicit AutocalibrationRun(RunLink& link);

    // Sends the engine base value and remembers the mode that Start switches on. False,
    // with nothing sent, when the configuration gives no engine base (no cylinders).
    bool Prepare(Mode mode);
    Mode RunMode() const { return m_mode; }
    bool Running() const { return m_running; }

    // The window was shown: nothing runs until Start.
    void Shown();
    // Start when idle; Stop when running. Stop discards the run: the map and correction
    // factor from before the start go back to the ECU.
    void StartOrStop();
    // Off, keeping what the ECU calibrated.
    void Finish();
    // The window closed: the ECU's autocalibration is always switched off.
    void Close();

    // One tick of the calibration window's timer: polls node 2.4.0 every fifth tick while
    // the ECU calibrated at the last tick.
    void Tick();
    // The ECU calibrates as far as the block knows: the calibration timer must go on.
    bool EcuCalibrating() const;

    // The display for the block as it is now.
    const Display& Refresh();
    const Display& Current() const { return m_display; }

private:
    void setMode(uint8_t mode);
    void readBackMap();
    void showIdle();
    void restoreMapBefore();

    RunLink& m_link;
    Mode m_mode = Off;
    bool m_running = false;
    bool m_bandDrawn = false;
    bool m_pointPending = false;
    int m_pollCounter = 0;
    // What the ECU held before the run, put back by Stop.
    uint16_t m_mapBefore[CONTROLLER_DATA::MapRows * CONTROLLER_DATA::MapColumns] = {};
    uint16_t m_kBefore = CONTROLLER_DATA::CorrectionOne;
    bool m_polling = false;
    Display m_display;
};
