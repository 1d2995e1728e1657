#include "runs/EngineBase.h"

#include "model/Nodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<uint16_t> ComputeEngineBase(const CONTROLLER_BLOCK& block)
{
    if (block.ENGINE_No_Cylinders == 0)
        return std::nullopt;
    // The ECU's reference figures were made with single-precision steps; the casts to
    // float keep the same roundings so that the results match to the unit.
    const int perCylinder = block.ENGINE_Dispacement / block.ENGINE_No_Cylinders;
    float e = static_cast<float>(perCylinder);
    if (block.ENGINE_Type & 0x01)
        e = static_cast<float>(e * 1.4);
    float f = static_cast<float>(e * 0.21);
    f = static_cast<float>(f * 1.3);
    f = static_cast<float>(f * (1.0 / 15.6));
    const float n = static_cast<float>(block.ENGINE_Nozzle_Diameter * 0.1);
    const double fd = f;
    const float t = static_cast<float>(fd * fd * 0.00797344 + (0.439593 * fd + 1.10528));
    // Nozzles past 4.0 mm cannot come from the list; treat them like 4.0 mm rather than
    // raise a negative number to a fractional power.
    const double h = std::pow(std::max(0.0, 4.0 - n), 3.5);
    const float l = static_cast<float>((h * 0.14 + 1.0) * t);
    const float m = static_cast<float>((l - 0.6) * 1.75);
    double r = 0;
    switch (block.INJECTOR) {
    case 2:
        r = (std::exp(m * (1.0 / 5.3)) + 3.0) * 1000;
        break;
    case 3:
        r = (m * (1.0 / 2.2) + 3.0) * 1000;
        break;
    default:
        r = static_cast<double>(l) * 1000;
        break;
    }
    if (!std::isfinite(r) || std::fabs(r) > 1e15)
        return std::numeric_limits<uint16_t>::max();
    return static_cast<uint16_t>(static_cast<int64_t>(r));
}

bool SendEngineBase(CONTROLLER_BLOCK& block, const std::function<bool(NodePath)>& send)
{
    const std::optional<uint16_t> base = ComputeEngineBase(block);
    if (!base)
        return false;
    block.AUTOCALIBRATION_Engine_Base = *base;
    send(Nodes::EngineBase);
    return true;
}
