/*
 * Shows one DifferencePage as a full-screen page: a settings list with before, after and unit
 * columns, plus a grid for the correction map. Confirm opens it modally to ask whether to send,
 * and returns true only when Enter answered a sendable page. ShowComparison opens it read-only;
 * when given sources and a page builder, F2 and F3 step each side through the sources and rebuild
 * the page. fill redraws everything from m_page and the mode flags, so it follows every change of
 * page, while Space toggles a row's leftOut in place.
 */
#include "dialogs/Unit_Difference.h"

#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const ListStyle =
    "QTreeWidget, QTableWidget { background: @FieldGround; color: @Text; border: 1px solid "
    "@FrameLine; gridline-color: @GridLine; }"
    "QTreeWidget::item:selected { background: @Maroon; color: @Text; }"
    "QHeaderView::section { background: @HeaderGround; color: @SoftText; border: none;"
    " padding: 2px 5px; }"
    "QTreeWidget:focus { border: 1px solid @FocusLine; }"
    "QTableCornerButton::section { background: @HeaderGround; border: none; }"
    "QScrollBar:vertical { background: @ScrollGround; width: 14px; border: none; }"
    "QScrollBar::handle:vertical { background: @ScrollHandle; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

} // namespace

TForm_Difference::TForm_Difference(AppContext&, QWidget* parent) : TForm(Kind::Screen, parent)
{
    setObjectName(QStringLiteral("Form_Difference"));
    // The widgets must exist first, since TranslateComponents calls fill.
    buildWindow();
    TranslateComponents();
    bindKeys();
}

void TForm_Difference::buildWindow()
{
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 28);
    Label_Heading = new QLabel(this);
    Look::StyleText(Label_Heading, 17);
    Label_Heading->setWordWrap(true);
    Label_Summary = new QLabel(this);
    Look::StyleValue(Label_Summary, 16);
    Label_Summary->setWordWrap(true);
    Label_Refused = new QLabel(this);
    Look::StyleText(Label_Refused, 15);
    Label_Refused->setStyleSheet(
        Look::Sheet(QStringLiteral("QLabel { color: @WarningText; font-weight: bold; }")));
    Label_Refused->setWordWrap(true);

    List_Settings = new QTreeWidget(this);
    List_Settings->setColumnCount(4);
    List_Settings->setRootIsDecorated(false);
    List_Settings->setUniformRowHeights(true);
    List_Settings->setTextElideMode(Qt::ElideRight);
    List_Settings->setStyleSheet(Look::Sheet(QLatin1String(ListStyle)));
    List_Settings->header()->setStretchLastSection(false);
    // The setting's name takes whatever width the value columns leave.
    List_Settings->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Sized by `fitValueColumns`: by their values, never by the sides' long names.
    for (int c = 1; c < 4; ++c)
        List_Settings->header()->setSectionResizeMode(c, QHeaderView::Fixed);

    Label_Map = new QLabel(this);
    Look::StyleText(Label_Map, 15);
    Label_Map->setWordWrap(true);
    Grid_Map = new QTableWidget(this);
    Grid_Map->setStyleSheet(Look::Sheet(QLatin1String(ListStyle)));
    Grid_Map->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Map->setSelectionMode(QAbstractItemView::NoSelection);
    Grid_Map->setFocusPolicy(Qt::NoFocus);
    // Both headers stretch and the scroll bars are off, so the whole map always fits the space it
    // is given instead of scrolling.
    Grid_Map->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid_Map->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid_Map->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid_Map->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    Button_Send = new ShadowButton(QString(), this);
    Button_Before = new ShadowButton(QString(), this);
    Button_After = new ShadowButton(QString(), this);
    Button_Print = new ShadowButton(QString(), this);
    Button_Back = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Send, Button_Before, Button_After, Button_Print, Button_Back})
        b->setMinimumHeight(Look::ScaledPixels(this, 44));
    Button_Send->setMinimumWidth(Look::ScaledPixels(this, 240));
    Button_Back->setMinimumWidth(Look::ScaledPixels(this, 180));
    connect(Button_Send, &ShadowButton::clicked, this, [this] { answer(true); });
    connect(Button_Before, &ShadowButton::clicked, this, [this] { NextSource(0); });
    connect(Button_After, &ShadowButton::clicked, this, [this] { NextSource(1); });
    connect(Button_Print, &ShadowButton::clicked, this, &TForm_Difference::Print);
    connect(Button_Back, &ShadowButton::clicked, this, [this] { answer(false); });

    // The map's layout is kept as a member so fill can set its stretch factor to 0 when there is
    // no map.
    m_map = new QVBoxLayout;
    m_map->addWidget(Label_Map);
    m_map->addWidget(Grid_Map, 1);
    m_body = new QHBoxLayout;
    m_body->setSpacing(Look::ScaledPixels(this, 16));
    m_body->addWidget(List_Settings, 3);
    m_body->addLayout(m_map, 2);

    auto* keys = new QHBoxLayout;
    keys->addWidget(Button_Send);
    // They name the two sides, which may be long: they share what the other keys leave.
    for (ShadowButton* side : {Button_Before, Button_After})
        side->setSizePolicy(QSizePolicy::Ignored, side->sizePolicy().verticalPolicy());
    keys->addWidget(Button_Before, 1);
    keys->addWidget(Button_After, 1);
    keys->addWidget(Button_Print);
    keys->addStretch(0);
    keys->addWidget(Button_Back);

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 30);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addWidget(Label_Title);
    layout->addWidget(Label_Heading);
    layout->addWidget(Label_Summary);
    layout->addWidget(Label_Refused);
    layout->addLayout(m_body, 1);
    // With no list and no map (no difference) the texts stay at the top, the keys at the foot.
    layout->addStretch(0);
    layout->addLayout(keys);
}

void TForm_Difference::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("WHAT WILL CHANGE")));
    Label_Map->setText(
        Translate(QStringLiteral("Correction map: change of each cell (rows: ms, columns: rpm)")));
    // fill re-reads every translated text, so a language change redraws the whole page in the new
    // language.
    fill();
}

bool TForm_Difference::Confirm(const DifferencePage& page)
{
    m_page = page;
    // m_confirming stays true only while ShowModal blocks; fill and the key handlers read it to
    // offer sending and leaving rows out.
    m_confirming = true;
    m_answer = false;
    fill();
    ShowModal();
    m_confirming = false;
    // m_answer is set only by answer(true) on a sendable confirming page, and closeEvent clears it
    // for any other way of closing.
    return m_answer && page.sendable;
}

void TForm_Difference::ShowComparison(const QStringList& sources, int before, int after,
                                      std::function<DifferencePage(int, int)> pageOf)
{
    m_sources = sources;
    m_sides[0] = before;
    m_sides[1] = after;
    m_pageOf = std::move(pageOf);
    // The other overload blocks in ShowModal, so the page builder and sources live only while the
    // window is open; afterwards NextSource does nothing.
    ShowComparison(m_pageOf(before, after));
    m_pageOf = {};
    m_sources.clear();
}

void TForm_Difference::NextSource(int side)
{
    if (!m_pageOf || m_sources.size() < 2)
        return;
    // side & 1 keeps the index at 0 or 1. With 3 sources, an after-side at 2 steps to 0; both
    // sides may end up on the same source.
    int& source = m_sides[side & 1];
    source = (source + 1) % int(m_sources.size());
    m_page = m_pageOf(m_sides[0], m_sides[1]);
    // A page reached by stepping is only compared, never sent.
    m_page.sendable = false;
    fill();
}

void TForm_Difference::ShowComparison(const DifferencePage& page)
{
    m_page = page;
    m_page.sendable = false;
    m_confirming = false;
    m_answer = false;
    fill();
    ShowModal();
}

void TForm_Difference::fitValueColumns()
{
    // The values and the unit take what they hold; a side's name (a visit and its date) may
    // widen its column to a fifth of the list at most, elided there and whole in its tip and
    // on its key: the setting's name keeps the rest of the width.
    const QFontMetrics values(List_Settings->font());
    const QFontMetrics heads(List_Settings->header()->font());
    const int padding = Look::ScaledPixels(this, 24);
    // The cap is a fifth of the list's viewport, or of three fifths of the window when that is
    // wider. Example: viewport 800, window 1000 gives max(800, 600) / 5 = 160 pixels.
    const int cap = std::max(List_Settings->viewport()->width(), width() * 3 / 5) / 5;
    const QString titles[] = {QString(), m_page.beforeTitle, m_page.afterTitle,
                              Translate(QStringLiteral("Unit"))};
    for (int c = 1; c < 4; ++c) {
        int needed = 0;
        // Spanned map rows hold their text in column 0 only and are not measured.
        for (int i = 0; i < List_Settings->topLevelItemCount(); ++i)
            if (!List_Settings->topLevelItem(i)->isFirstColumnSpanned())
                needed = std::max(
                    needed, values.horizontalAdvance(List_Settings->topLevelItem(i)->text(c)));
        // The unit's heading is short: only the sides' names are ever cut.
        const int head = heads.horizontalAdvance(titles[c]);
        // Example: values need 90 pixels and a side's title 300, with the cap at 160. The width
        // becomes max(90, 160) = 160; the column gets 160 plus padding, and its heading is elided
        // to 160 plus half the padding.
        const int width = std::max(needed, c == 3 ? head : std::min(head, cap));
        List_Settings->setColumnWidth(c, width + padding);
        List_Settings->headerItem()->setText(
            c, heads.elidedText(titles[c], Qt::ElideRight, width + padding / 2));
    }
}

void TForm_Difference::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // The cap depends on the list's and the window's widths, so the columns are refitted on every
    // resize.
    fitValueColumns();
}

void TForm_Difference::fill()
{
    // The send key appears only while confirming a sendable page; otherwise Esc is the only
    // answer.
    const bool send = m_confirming && m_page.sendable;
    Label_Title->setText(m_confirming ? Translate(QStringLiteral("WHAT WILL CHANGE"))
                                      : Translate(QStringLiteral("COMPARISON")));
    Label_Heading->setText(m_page.heading);
    Label_Summary->setText(m_page.summary);
    QString refused;
    if (!m_page.refused.isEmpty())
        refused = Translate(QStringLiteral("This ECU cannot hold these values, so nothing is "
                                           "sent:")) +
                  QStringLiteral("\n• ") + m_page.refused.join(QStringLiteral("\n• "));
    Label_Refused->setText(refused);
    Label_Refused->setVisible(!refused.isEmpty());

    List_Settings->clear();
    List_Settings->setHeaderLabels({Translate(QStringLiteral("Setting")), m_page.beforeTitle,
                                    m_page.afterTitle, Translate(QStringLiteral("Unit"))});
    QList<QTreeWidgetItem*> items;
    for (const DifferencePage::Row& row : m_page.rows) {
        auto* item = new QTreeWidgetItem;
        showRow(item, row);
        items.append(item);
    }
    List_Settings->addTopLevelItems(items);
    // Spanning is set only after the items are added to the tree, which it needs.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setFirstColumnSpanned(m_page.rows[i].map);
    for (int c = 1; c <= 2; ++c)
        List_Settings->headerItem()->setToolTip(c, c == 1 ? m_page.beforeTitle : m_page.afterTitle);
    // The values and headings must be in place first, since fitValueColumns measures them.
    fitValueColumns();
    List_Settings->setVisible(!items.isEmpty());
    if (!items.isEmpty())
        List_Settings->setCurrentItem(items.first());

    const int columns = int(m_page.columnHeads.size());
    // The cells are read row by row. Example: 96 cells under 12 column heads make 8 rows; a
    // remainder short of a full row is not shown.
    const int rows = columns > 0 ? int(m_page.cells.size()) / columns : 0;
    Grid_Map->clear();
    Grid_Map->setColumnCount(columns);
    Grid_Map->setRowCount(rows);
    Grid_Map->setHorizontalHeaderLabels(m_page.columnHeads);
    Grid_Map->setVerticalHeaderLabels(m_page.rowHeads);
    for (int i = 0; i < rows * columns; ++i) {
        const DifferencePage::Cell& cell = m_page.cells[i];
        auto* item = new QTableWidgetItem(cell.text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(cell.tip);
        const QColor ground = Look::DifferenceGround(cell.shade);
        item->setBackground(ground);
        // An unchanged cell (shade 0) gets the soft text colour; any other gets ink chosen to read
        // on its ground.
        item->setForeground(cell.shade == 0 ? Look::SoftText : Look::InkOn(ground));
        // Cell i goes to row i / columns and column i % columns: with 12 columns, cell 13 lands at
        // row 1, column 1.
        Grid_Map->setItem(i / columns, i % columns, item);
    }
    Label_Map->setVisible(rows > 0);
    Grid_Map->setVisible(rows > 0);
    // Without a map the settings take the whole width.
    m_body->setStretchFactor(m_map, rows > 0 ? 2 : 0);

    Button_Send->setText(Translate(QStringLiteral(" Enter  Send to the ECU")));
    Button_Send->setVisible(send);
    // Stepping keys appear only when comparing, with a page builder and at least two sources.
    const bool choosing = !m_confirming && m_pageOf && m_sources.size() > 1;
    Button_Before->setText(QStringLiteral(" F2  ") + m_page.beforeTitle);
    Button_After->setText(QStringLiteral(" F3  ") + m_page.afterTitle);
    Button_Before->setVisible(choosing);
    Button_After->setVisible(choosing);
    Button_Print->setText(Translate(QStringLiteral(" F7  Print")));
    Button_Print->setVisible(!m_confirming);
    Button_Back->setText(send ? Translate(QStringLiteral(" Esc  Send nothing"))
                              : Translate(QStringLiteral(" Esc  Back")));
    // The key Enter or Esc triggers is drawn highlighted, so the highlight moves to Back when
    // nothing can be sent.
    Button_Back->SetHighlighted(!send);
    Button_Send->SetHighlighted(send);
    List_Settings->setFocus();
}

void TForm_Difference::showRow(QTreeWidgetItem* item, const DifferencePage::Row& row) const
{
    // Rows show as left out only while confirming; a comparison ignores leftOut.
    const bool left = row.leftOut && m_confirming;
    if (row.map) {
        // The map is one line across the list (spanned once in the list): its count would
        // otherwise widen the value columns and cut the settings' names short.
        item->setText(0, row.name + QStringLiteral(" — ") +
                             (left ? Translate(QStringLiteral("left out")) : row.after));
        item->setToolTip(0, item->text(0));
        QFont font = item->font(0);
        font.setStrikeOut(left);
        item->setFont(0, font);
        item->setForeground(0, left ? QBrush(Look::DisabledFieldText) : QBrush());
        return;
    }
    item->setText(0, row.name);
    item->setText(1, row.before);
    item->setText(2,
                  left ? Translate(QStringLiteral("left out")) : QStringLiteral("→ ") + row.after);
    item->setText(3, row.unit);
    item->setToolTip(0, row.name);
    // Every column but the third is struck out; the third already says "left out".
    for (int c = 0; c < 4; ++c) {
        QFont font = item->font(c);
        font.setStrikeOut(left && c != 2);
        item->setFont(c, font);
        item->setForeground(c, left ? QBrush(Look::DisabledFieldText) : QBrush());
    }
}

void TForm_Difference::toggleCurrent()
{
    QTreeWidgetItem* item = List_Settings->currentItem();
    const int i = item ? List_Settings->indexOfTopLevelItem(item) : -1;
    // Only a confirming, sendable page lets the user leave rows out, and only rows marked
    // choosable.
    if (!m_confirming || !m_page.sendable || i < 0 || i >= m_page.rows.size() ||
        !m_page.rows[i].choosable)
        return;
    DifferencePage::Row& row = m_page.rows[i];
    row.leftOut = !row.leftOut;
    showRow(item, row);
    int left = 0;
    for (const DifferencePage::Row& r : m_page.rows)
        left += r.leftOut;
    Label_Summary->setText(left == 0
                               ? m_page.summary
                               : m_page.summary + QLatin1Char(' ') +
                                     Translate(QStringLiteral("Left out (Space): %1.")).arg(left));
    // With every row left out, Send disappears, and answer also refuses Enter.
    Button_Send->setVisible(left < m_page.rows.size());
}

void TForm_Difference::answer(bool send)
{
    // A page with no rows still counts as having something to send, so Enter on it still answers
    // yes.
    bool any = m_page.rows.isEmpty();
    for (const DifferencePage::Row& row : m_page.rows)
        any = any || !row.leftOut;
    // Everything left out: Enter has nothing to send.
    if (send && !any)
        return;
    m_answer = send && m_confirming && m_page.sendable;
    // m_answering lets closeEvent tell this close from a window close, which must not keep an
    // earlier answer.
    m_answering = true;
    close();
    m_answering = false;
}

void TForm_Difference::closeEvent(QCloseEvent* event)
{
    // Closed any other way than by Enter: nothing is sent.
    if (!m_answering)
        m_answer = false;
    TForm::closeEvent(event);
}

void TForm_Difference::bindKeys()
{
    // Esc and F10 answer no; Enter, Space, F2 and F3 go to their handlers, and F7 is offered only
    // outside confirmation.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { answer(false); });
    SetKeys({
        {Qt::Key_Return, [this] { answer(true); }},
        {Qt::Key_Space, [this] { toggleCurrent(); }},
        {Qt::Key_F2, [this] { NextSource(0); }},
        {Qt::Key_F3, [this] { NextSource(1); }},
        {Qt::Key_F7, [this] { Print(); }, [this] { return !m_confirming; }},
    });
}

void TForm_Difference::PrintPage(QPagedPaintDevice& device) const
{
    // Paper takes the words alone: every differing setting, then every differing cell.
    auto escaped = [](const QString& text) { return text.toHtmlEscaped(); };
    // Every text from the page is HTML-escaped before it goes into the markup.
    QString html = QStringLiteral("<h2>%1</h2><p>%2</p><p><b>%3</b></p>")
                       .arg(escaped(m_page.heading), escaped(m_page.summary),
                            escaped(m_page.refused.join(QStringLiteral("; "))));
    html += QStringLiteral("<table cellspacing='0' cellpadding='3' border='1'><tr><th>%1</th>"
                           "<th>%2</th><th>%3</th><th>%4</th></tr>")
                .arg(escaped(Translate(QStringLiteral("Setting"))), escaped(m_page.beforeTitle),
                     escaped(m_page.afterTitle), escaped(Translate(QStringLiteral("Unit"))));
    for (const DifferencePage::Row& row : m_page.rows)
        html +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                .arg(escaped(row.name), escaped(row.before), escaped(row.after), escaped(row.unit));
    // Only cells with text, meaning the ones that differ, get a row on paper.
    for (const DifferencePage::Cell& cell : m_page.cells)
        if (!cell.text.isEmpty())
            html += QStringLiteral("<tr><td>%1</td><td colspan='2'>%2</td><td>%3</td></tr>")
                        .arg(escaped(cell.name), escaped(cell.tip), escaped(cell.text));
    html += QStringLiteral("</table>");
    QTextDocument document;
    document.setHtml(html);
    document.print(&device);
}

void TForm_Difference::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // Printing happens only when the print dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        PrintPage(printer);
}
