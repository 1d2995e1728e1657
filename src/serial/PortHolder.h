#pragma once

#include <QString>

// Which other program holds a serial device open, as "name (process 1234)", when the
// system says (Linux: the open files under /proc); empty when nothing is known.
QString PortHolder(const QString& portName);
