#pragma once

#include "history/VisitRules.h"
#include "widgets/Form.h"

#include <QString>
#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QTreeWidget;
class ShadowButton;
class HistoryStore;
struct VisitRecord;

// The service history: the visits of the connected ECU, or of every ECU found by serial
// number or car name; a visit opens to its changes, and its configuration can be saved as a
// settings file, sent back to the connected ECU, or handed over as a report.
class TForm_History : public TForm
{
    Q_OBJECT
public:
    explicit TForm_History(AppContext& context, QWidget* parent = nullptr);

    // Lists the visits of the connected ECU (all ECUs when none is connected).
    void ShowConnectedEcu();
    // Lists every ECU matching the search text.
    void ShowAllEcus();
    void SelectEcu(qint32 serial);
    // Visits are named by their identity (the same in every store), never by a row number.
    void OpenVisit(const QString& visit);
    QString SelectedVisit() const;
    // Saves the selected visit's configuration as a vehicle settings file.
    bool SaveVisitAsFile(const QString& path);
    // After a question, sends the selected visit's configuration to the connected ECU.
    void SendVisitToEcu();
    // After the difference view, puts the connected ECU back as it was when its open visit
    // began (the configuration downloaded then), and records that in the visit.
    void PutVisitBack();
    // Compares the selected visit as it found and as it left the ECU, the connected ECU, the
    // settings file the visit last loaded or saved and the open visit as it found the ECU:
    // any two, sending nothing.
    void CompareVisit();
    void ReportPdf();
    void ReportPrint();

    void FormShow();
    void Button_ExitClick();
    void TranslateComponents() override;

    QLabel* Label_Title;
    QLabel* Label_Search;
    QLineEdit* Edit_Search;
    QTreeWidget* List_Ecus;
    QTreeWidget* List_Visits;
    QTreeWidget* List_Changes;
    QLabel* Label_Info;
    QLabel* Label_Source; // which history is shown, and what is wrong with it
    ShadowButton* Button_Connected;
    ShadowButton* Button_All;
    ShadowButton* Button_SaveFile;
    ShadowButton* Button_Send;
    ShadowButton* Button_PutBack;
    ShadowButton* Button_Compare;
    ShadowButton* Button_Pdf;
    ShadowButton* Button_Print;
    ShadowButton* Button_Exit;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    HistoryStore* store() const;
    void showVisits(qint32 serial);
    // The selected visit of the listed ECU, read by its identity.
    std::optional<VisitRecord> selectedRecord() const;
    // Writes groups 1 and 2 of a stored configuration after the difference view; says
    // `sent` and records `event` when it was sent.
    bool writeVisit(const QString& heading, const VisitRules::Bytes& configuration,
                    const QString& sent, std::optional<VisitRules::EventKind> event);

    AppContext& m_context;
    qint32 m_serial = 0;
};
