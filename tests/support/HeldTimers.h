#pragma once

#include <QObject>
#include <QTimer>

// Tests drive the link by hand in virtual line time. A real timer of the connection firing
// while a test processes events (a loaded machine makes that likely) would queue a frame of
// its own between two steps; its interval is stretched so it never comes due, while it still
// reads as running.
inline void HoldTimers(QObject& owner)
{
    constexpr int Day = 24 * 60 * 60 * 1000;
    for (QTimer* timer : owner.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        timer->setInterval(Day);
}
