#pragma once

#include "model/LiveValues.h"

#include <QColor>

// Colours of the live views (gauges, LEDs, injection boxes, the strip's background).
namespace Look {

inline const QColor Red{255, 0, 0};
inline const QColor DarkRed{64, 0, 0};
inline const QColor BrightGreen{0, 255, 0};
inline const QColor DarkGreen{0, 64, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Silver{192, 192, 192};
inline const QColor Aqua{0, 255, 255};
inline const QColor Yellow{255, 255, 0};
inline const QColor Lime{0, 255, 0};
inline const QColor Black{0, 0, 0};
// Digits of the LED-style value labels.
inline const QColor LedDigits{255, 230, 0};
inline const QColor LedBackground{8, 10, 16};
// Digits and notice of a view whose values are not live: the old values are not shown.
inline const QColor StaleDigits{105, 105, 110};
inline const QColor NoConnectionText{255, 96, 64};
inline const QColor NoConnectionOnBar{140, 0, 0};

inline QColor LedColour(Live::LedColour colour)
{
    switch (colour) {
    case Live::LedColour::Red:
        return Red;
    case Live::LedColour::DarkRed:
        return DarkRed;
    case Live::LedColour::BrightGreen:
        return BrightGreen;
    case Live::LedColour::DarkGreen:
        return DarkGreen;
    }
    return Black;
}

} // namespace Look
