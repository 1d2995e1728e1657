#pragma once

#include "history/VisitRules.h"
#include "model/SettingsFile.h"

#include <QString>

// Settings, units and values as people read them, in the program's language: the report and
// the history window's change list say what the configuration and calibration screens say.
namespace SettingTexts {

// "Number of cylinders", "Liczba cylindrów".
QString Name(const ParameterInfo& info);
// A row of VisitRules::ShowSetting by its name: "Turbocharged".
QString Name(const VisitRules::ShownSetting& setting);
QString Unit(const std::string& unit);
// Numbers with the decimal separator of the program's language ("0,80" in Polish).
QString Value(const VisitRules::ShownValue& value);
// A difference's name ("Number of cylinders", "Correction map, 3 ms, 2000 rpm") and values.
QString Name(const VisitRules::Difference& difference);
QString Before(const VisitRules::Difference& difference);
QString After(const VisitRules::Difference& difference);

// Why settings were refused: `heading` with `name` filled in, then the first problem found
// and how many others there are. The same words for a settings file and a stored visit.
QString Refusal(const QString& heading, const QString& name,
                const std::vector<SettingsProblem>& problems);
// One such problem, as a sentence: "Number of cylinders: 6 is outside 1 to 4, ...".
QString Problem(const SettingsProblem& problem);

} // namespace SettingTexts
