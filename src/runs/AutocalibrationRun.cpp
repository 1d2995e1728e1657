#include "runs/AutocalibrationRun.h"

#include "model/Nodes.h"
#include "runs/EngineBase.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr double CorrectionScale = 1.0 / CONTROLLER_DATA::CorrectionOne;
constexpr double MsPerUs = 0.001;

} // namespace

AutocalibrationRun::AutocalibrationRun(RunLink& link) : m_link(link) {}

bool AutocalibrationRun::Prepare(Mode mode)
{
    if (!SendEngineBase(m_link.Block(), [this](NodePath path) { return m_link.SendNode(path); }))
        return false;
    m_mode = mode;
    return true;
}

void AutocalibrationRun::setMode(uint8_t mode)
{
    m_link.Block().AUTOCALIBRATION_Mode =
        (mode == Idling || mode == CalibrationDrive) ? mode : uint8_t(Off);
    m_link.SendNode(Nodes::AutocalibrationMode);
}

// The ECU keeps whatever it calibrated, whether the run was stopped or finished. Our copy
// must follow before anything sends the map again, or the next edit of one cell would put
// an old map back over it; the reply redraws the calibration window's grid.
void AutocalibrationRun::readBackMap()
{
    m_link.RequestNode(Nodes::Calibration);
}

void AutocalibrationRun::Shown()
{
    m_running = false;
    m_pointPending = false;
    m_display.pointsCalibrated = 0;
    showIdle();
}

void AutocalibrationRun::StartOrStop()
{
    if (!m_running) {
        const CONTROLLER_BLOCK& b = m_link.Block();
        std::copy(std::begin(b.Map), std::end(b.Map), std::begin(m_mapBefore));
        m_kBefore = b.AUTOCALIBRATION_k;
        m_running = true;
        m_display.pointsCalibrated = 0;
        m_display.ecuDone = false;
        setMode(m_mode);
        return;
    }
    m_running = false;
    setMode(Off);
    restoreMapBefore();
    readBackMap();
    showIdle();
}

// The ECU calibrates into its working map: what it learnt is undone by sending back the map
// and factor it held before, after it has been switched off.
void AutocalibrationRun::restoreMapBefore()
{
    CONTROLLER_BLOCK& b = m_link.Block();
    std::copy(std::begin(m_mapBefore), std::end(m_mapBefore), std::begin(b.Map));
    b.AUTOCALIBRATION_k = m_kBefore;
    m_link.SendNode(Nodes::Calibration);
}

void AutocalibrationRun::Finish()
{
    setMode(Off);
    readBackMap();
    m_running = false;
    showIdle();
}

void AutocalibrationRun::Close()
{
    setMode(Off);
    if (m_running)
        readBackMap();
    m_running = false;
    m_display.bar = 0;
}

void AutocalibrationRun::Tick()
{
    ++m_pollCounter;
    if (m_pollCounter >= PollEveryTicks && m_polling) {
        m_link.RequestNode(Nodes::AutocalibrationState);
        m_pollCounter = 0;
    }
    m_polling = EcuCalibrating();
}

bool AutocalibrationRun::EcuCalibrating() const
{
    return m_link.Block().AUTOCALIBRATION_Mode != Off;
}

void AutocalibrationRun::showIdle()
{
    m_display.ecuDone = false;
    m_display.bar = 0;
    m_display.colour = Colour::Yellow;
    m_display.pointShown = false;
    m_display.promptShown = true;
}

const AutocalibrationRun::Display& AutocalibrationRun::Refresh()
{
    const CONTROLLER_BLOCK& b = m_link.Block();
    Display& d = m_display;
    d.repaint = false;
    d.band.reset();
    d.point.reset();
    d.correction = b.AUTOCALIBRATION_k * CorrectionScale;
    d.liveRpm = b.RPM;
    d.liveMs = b.Petrol_inj * MsPerUs;

    // A run that is not ours to show (stopped, finished, never started) shows nothing of a
    // point, whatever a poll reply still on its way says the ECU was doing.
    if (!m_running) {
        showIdle();
        d.repaint = true;
        return d;
    }
    if (b.AUTOCALIBRATION_Mode == Off) {
        // Switched off by the ECU itself while the run is ours: it has no point left. The
        // last point is no longer being calibrated.
        d.ecuDone = true;
        if (m_pointPending) {
            // Its last point ended between two polls.
            d.point = std::make_pair(double(b.AUTOCALIBRATION_RPM), d.liveMs);
            m_pointPending = false;
            ++d.pointsCalibrated;
        }
        d.pointShown = false;
        d.promptShown = true;
        d.bar = d.pointsCalibrated > 0 ? 100 : 0;
        d.colour = d.pointsCalibrated > 0 ? Colour::Green : Colour::Yellow;
        d.repaint = true;
        return d;
    }
    switch (b.AUTOCALIBRATION_Phase) {
    case 0:
    case 1:
        d.pointShown = false;
        d.promptShown = true;
        d.bar = b.AUTOCALIBRATION_Phase == 0 ? 0 : 15;
        d.colour = Colour::Yellow;
        d.repaint = true;
        break;
    case 2:
    case 3:
    case 4:
        m_bandDrawn = false;
        d.pointShown = true;
        d.pointMs = b.AUTOCALIBRATION_Petrol_Time * MsPerUs;
        d.pointRpm = b.AUTOCALIBRATION_RPM;
        d.promptShown = false;
        d.colour = Colour::Red;
        d.bar = 45;
        break;
    case 5:
        d.bar = 75;
        if (!m_bandDrawn) {
            const float spread = BandSpread * float(b.AUTOCALIBRATION_RPM);
            d.band = std::make_pair(float(b.RPM) - spread, float(b.RPM) + spread);
            m_bandDrawn = true;
        }
        m_pointPending = true;
        break;
    case 6:
        d.bar = 90;
        break;
    case 7:
        d.bar = 100;
        if (m_pointPending) {
            d.point = std::make_pair(double(b.AUTOCALIBRATION_RPM), d.liveMs);
            m_pointPending = false;
            ++d.pointsCalibrated;
        }
        d.colour = Colour::Green;
        break;
    default:
        break;
    }
    return d;
}
