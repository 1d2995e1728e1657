#pragma once

#include "history/InstallationReport.h"

class AppContext;
class HistoryStore;
struct VisitRecord;

// Where installation reports come from (the connected ECU, a stored visit) and where they
// go (a PDF beside the vehicle settings files, or the print dialog).
namespace ReportOutput {

ReportData FromConnection(AppContext& context);
// The report of a visit read from `store` (its events found by its identity there).
bool FromVisit(HistoryStore& store, const VisitRecord& visit, ReportData* data);
// Writes the PDF into the vehicle settings folder and says where, or what went wrong.
// Returns the file's path, empty when it was not written.
QString SavePdf(AppContext& context, const ReportData& data);
// Offers the print dialog and prints once it is accepted; cancelling it prints nothing and
// says nothing. True when the report went to the printer.
bool Print(AppContext& context, const ReportData& data);

} // namespace ReportOutput
