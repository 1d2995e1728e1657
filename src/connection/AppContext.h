#pragma once

#include "connection/FormRegistry.h"
#include "model/Change.h"

#include <QString>
#include <optional>

class EcuConnection;
class FieldBindings;
class QObject;
class EventRecorder;
class HistoryRecorder;

// What a window is handed at creation: the connection to the ECU (block, requests,
// replies), the other windows and the program's recorders, all made and joined in one
// place (shell/Startup). A window reaches another only through `Forms`.
class AppContext
{
public:
    AppContext(EcuConnection& ecu, FormRegistry& forms, QString programFolder)
        : Ecu(ecu), Forms(forms), ProgramFolder(std::move(programFolder))
    {
    }

    // Shows a text in the information dialog (a plain message box if there is none).
    void ShowInfo(const QString& text, bool modal) const;
    // Asks in the question dialog; true for YES. Without the dialog the answer is NO.
    bool AskQuestion(const QString& text) const;
    bool ShowForm(FormId id) const { return Forms.Show(id); }
    // Makes a window's bindings of controls to fields on this connection's block: a choice is
    // sent through it, a refusal said in the information dialog, and a control greyed while
    // its field's group is not the ECU's (at once when the link is lost, for as long as
    // `owner` lives).
    void BindFields(std::optional<FieldBindings>& fields, QObject* owner,
                    ChangeSource source = ChangeSource::Other) const;

    EcuConnection& Ecu;
    FormRegistry& Forms;
    // Where the catalogues, the diagram, RXFlash and Setup.ini's neighbours are.
    QString ProgramFolder;
    // The service history of the ECUs seen; null when a window runs without it (tests).
    HistoryRecorder* History = nullptr;
    // The captures around events; null when a window runs without it (tests).
    EventRecorder* Events = nullptr;
};
