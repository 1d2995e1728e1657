#pragma once

#include "widgets/Form.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class AppContext;
class QBoxLayout;
class QLabel;
class QPagedPaintDevice;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class ShadowButton;

// What the difference view shows, already in the installer's words: the windows that write
// or compare whole configurations fill it in from the comparison rules.
struct DifferencePage
{
    QString heading;     // what is about to happen: "Load Golf.md4 into the ECU"
    QString beforeTitle; // the two sides, as the columns head them: "ECU", "Golf.md4"
    QString afterTitle;
    struct Row
    {
        QString name;
        QString before;
        QString after;
        QString unit;
        // Space leaves the item out of what is sent (a setting, or the map as one row).
        bool choosable = false;
        bool leftOut = false;
        bool map = false;
    };
    QList<Row> rows;
    // The map, row by row: each cell's change as a short text, its two values for the tip,
    // and its shade (-3 to 3, by size and sign; 0 unchanged).
    struct Cell
    {
        QString text;
        QString tip;
        int shade = 0;
        QString name; // "Correction map, 3 ms, 2000 rpm", for paper
    };
    QList<Cell> cells;
    QStringList rowHeads;
    QStringList columnHeads;
    QString summary;     // how many settings and cells change, or that nothing does
    QStringList refused; // what the ECU cannot hold, each named; nothing is sent then
    bool sendable = false;
};

// The difference view: full screen, every setting that differs with both values and the
// map as a grid shaded by each cell's change. Keyboard first: Enter sends, Esc sends nothing;
// a page with nothing to send (no difference, values refused, a mere comparison) is left
// with either key. While sending, Space leaves the chosen item out, or takes it back in; Enter
// sends the rest, and the page (`Page()`) says what was left out.
class TForm_Difference : public TForm
{
    Q_OBJECT
public:
    // The view needs nothing of the context: the page brings all it shows.
    explicit TForm_Difference(AppContext& context, QWidget* parent = nullptr);

    // Shows the page and waits: true only when it could be sent and Enter was pressed.
    bool Confirm(const DifferencePage& page);
    // Shows a comparison that sends nothing, and waits until it is left.
    void ShowComparison(const DifferencePage& page);
    // Compares any two of `sources` (the ECU, a settings file, a visit as it found or left
    // the ECU): F2 and F3 step through the sources of either side, `pageOf` words the pair;
    // sends nothing.
    void ShowComparison(const QStringList& sources, int before, int after,
                        std::function<DifferencePage(int, int)> pageOf);
    // Steps one side (0 the first, 1 the second) to the next source.
    void NextSource(int side);
    // The page on paper: its heading, summary, every setting and every map cell that differs.
    void PrintPage(QPagedPaintDevice& device) const;
    void Print();
    const DifferencePage& Page() const { return m_page; }

    void TranslateComponents() override;

    QLabel* Label_Title;
    QLabel* Label_Heading;
    QLabel* Label_Summary;
    QLabel* Label_Refused;
    QTreeWidget* List_Settings;
    QLabel* Label_Map;
    QTableWidget* Grid_Map;
    ShadowButton* Button_Send;
    ShadowButton* Button_Before; // F2: the first side's source
    ShadowButton* Button_After;  // F3: the second side's source
    ShadowButton* Button_Print;  // F7
    ShadowButton* Button_Back;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void bindKeys();
    void fill();
    void fitValueColumns();
    void answer(bool send);
    void toggleCurrent();
    void showRow(QTreeWidgetItem* item, const DifferencePage::Row& row) const;

    QBoxLayout* m_body = nullptr;
    QBoxLayout* m_map = nullptr;
    DifferencePage m_page;
    QStringList m_sources;
    int m_sides[2] = {0, 1};
    std::function<DifferencePage(int, int)> m_pageOf;
    bool m_confirming = false;
    bool m_answer = false;
    bool m_answering = false;
};
