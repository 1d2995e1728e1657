#include "dialogs/Unit_Difference.h"

#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    List_Settings->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        List_Settings->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    Label_Map = new QLabel(this);
    Look::StyleText(Label_Map, 15);
    Label_Map->setWordWrap(true);
    Grid_Map = new QTableWidget(this);
    Grid_Map->setStyleSheet(Look::Sheet(QLatin1String(ListStyle)));
    Grid_Map->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Map->setSelectionMode(QAbstractItemView::NoSelection);
    Grid_Map->setFocusPolicy(Qt::NoFocus);
    Grid_Map->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid_Map->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid_Map->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid_Map->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    Button_Send = new ShadowButton(QString(), this);
    Button_Back = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_Send, Button_Back}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 44));
        b->setMinimumWidth(Look::ScaledPixels(this, 240));
    }
    connect(Button_Send, &ShadowButton::clicked, this, [this] { answer(true); });
    connect(Button_Back, &ShadowButton::clicked, this, [this] { answer(false); });

    auto* map = new QVBoxLayout;
    map->addWidget(Label_Map);
    map->addWidget(Grid_Map, 1);
    auto* body = new QHBoxLayout;
    body->setSpacing(Look::ScaledPixels(this, 16));
    body->addWidget(List_Settings, 3);
    body->addLayout(map, 2);

    auto* keys = new QHBoxLayout;
    keys->addWidget(Button_Send);
    keys->addStretch(1);
    keys->addWidget(Button_Back);

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 30);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addWidget(Label_Title);
    layout->addWidget(Label_Heading);
    layout->addWidget(Label_Summary);
    layout->addWidget(Label_Refused);
    layout->addLayout(body, 1);
    layout->addLayout(keys);
}

void TForm_Difference::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("WHAT WILL CHANGE")));
    Label_Map->setText(Translate(
        QStringLiteral("Correction map: change of each cell (rows: ms, columns: rpm)")));
    fill();
}

bool TForm_Difference::Confirm(const DifferencePage& page)
{
    m_page = page;
    m_confirming = true;
    m_answer = false;
    fill();
    ShowModal();
    m_confirming = false;
    return m_answer && page.sendable;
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

void TForm_Difference::fill()
{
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
        auto* item = new QTreeWidgetItem(
            {row.name, row.before, QStringLiteral("→ ") + row.after, row.unit});
        item->setToolTip(0, row.name);
        items.append(item);
    }
    List_Settings->addTopLevelItems(items);
    List_Settings->setVisible(!items.isEmpty());
    if (!items.isEmpty())
        List_Settings->setCurrentItem(items.first());

    const int columns = int(m_page.columnHeads.size());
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
        item->setForeground(cell.shade == 0 ? Look::SoftText : Look::InkOn(ground));
        Grid_Map->setItem(i / columns, i % columns, item);
    }
    Label_Map->setVisible(rows > 0);
    Grid_Map->setVisible(rows > 0);

    Button_Send->setText(Translate(QStringLiteral(" Enter  Send to the ECU")));
    Button_Send->setVisible(send);
    Button_Back->setText(send ? Translate(QStringLiteral(" Esc  Send nothing"))
                              : Translate(QStringLiteral(" Esc  Back")));
    Button_Back->SetHighlighted(!send);
    Button_Send->SetHighlighted(send);
    List_Settings->setFocus();
}

void TForm_Difference::answer(bool send)
{
    m_answer = send && m_confirming && m_page.sendable;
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
    SetCloseKeys(CloseKeys::EscAndF10, [this] { answer(false); });
    SetKeys({
        {Qt::Key_Return, [this] { answer(true); }},
        {Qt::Key_Enter, [this] { answer(true); }},
    });
}
