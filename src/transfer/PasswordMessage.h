#pragma once

#include <QString>

// What both password windows say of a password the rule (runs/PasswordText) refuses, in the
// program's language, built from that rule.
QString PasswordCharactersMessage();
