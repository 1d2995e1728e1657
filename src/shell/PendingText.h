#pragma once

#include <QString>

class EcuConnection;

// "3 changes have not reached the ECU yet." in the program's language, or empty.
QString PendingChangesText(int count);
// The question asked when the ECU the kept changes were made for is back: each change by
// its name and unit, the ECU's value and the value waiting to be sent.
QString HeldChangesQuestion(EcuConnection& ecu);
