/*
 * Lists the .md4 car files of one folder and lets the user pick one to save to or to open.
 * PickFile sets the mode and shows the screen modally. Each show rereads the folder from
 * Setup.ini, and ListFolder builds m_rows from the disk, sorts it and rebuilds the grid from it.
 * Selecting a row copies its car name into Edit_FileName. AcceptFile checks that name with
 * PickerRules, maps it to a listed file's spelling and asks before overwriting in save mode, then
 * leaves the path in m_chosenPath and sets m_result. F2 opens the folder picker and lists the
 * folder it returns.
 */
#include "dialogs/Unit_SaveOpenFile.h"

#include "connection/AppContext.h"
#include "dialogs/PickerRules.h"
#include "dialogs/Unit_OpenFolder.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The @ names in this sheet are passed through Look::Sheet together with the shared field style.
const char* const PickerStyle =
    "QTableWidget { background: @FieldGround; color: @Text; gridline-color: @GridLine;"
    " border: 1px solid @FrameLine; selection-background-color: @Maroon;"
    " selection-color: @Text; }"
    "QHeaderView { background: @HeaderGround; border: none; }"
    "QHeaderView::section { background: @HeaderGround; color: @Title; border: none;"
    " border-right: 1px solid @GridLine; padding: 4px 6px; font-weight: bold; }"
    "QLineEdit { background: @FieldGround; color: @Text; border: 1px solid @FrameLine;"
    " padding: 3px 6px; }"
    "QLineEdit:disabled { color: @DisabledFieldText; border-color: @DisabledFieldBorder; }"
    "QScrollBar:vertical { background: @ScrollGround; width: 14px; border: none; }"
    "QScrollBar::handle:vertical { background: @ScrollHandle; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QTableCornerButton::section { background: @HeaderGround; border: none; }";

// "&Save" is a caption with a mnemonic; the buttons draw their text as it is.
QString withoutMnemonic(QString caption)
{
    // A doubled ampersand is parked as a marker so that removing single ampersands leaves it
    // intact. "&Open" becomes "Open", and "Save && Load" becomes "Save & Load".
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

} // namespace

TForm_SaveOpenFile::TForm_SaveOpenFile(AppContext& context, QWidget* parent)
    : TForm(Kind::Screen, parent), m_context(context), m_locale(QLocale::system())
{
    setObjectName(QStringLiteral("Form_SaveOpenFile"));
    buildWindow();
    TranslateComponents();
    bindKeys();
}

void TForm_SaveOpenFile::buildWindow()
{
    setStyleSheet(Look::Sheet(QLatin1String(PickerStyle) + Look::FieldStyleSheet()));
    Label_Heading = new QLabel(this);
    Look::StyleTitle(Label_Heading, 30);
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 20);
    Label_FolderCaption = new QLabel(this);
    Look::StyleText(Label_FolderCaption, 16);
    Label_Folder = new QLabel(this);
    Look::StyleValue(Label_Folder, 16);
    Label_Folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Folder->setWordWrap(true);

    // The grid starts with two columns, car name and date of save. Its rows are always rebuilt
    // from m_rows by fillGrid and never edited in place.
    Grid = new QTableWidget(0, 2, this);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionsClickable(false);
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Grid->setShowGrid(true);
    Grid->setWordWrap(false);
    // The date takes what its text and heading need; the car name the rest of the width,
    // whatever size the window is given and whenever it is given it.
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setStretchLastSection(false);
    // Long car names lose their middle rather than their end, so both the start and the end stay
    // readable.
    Grid->setTextElideMode(Qt::ElideMiddle);

    Label_LeftOut = new QLabel(this);
    Look::StyleText(Label_LeftOut, 15);
    Label_LeftOut->setWordWrap(true);
    // The label stays hidden until showLeftOut finds a count above zero.
    Label_LeftOut->hide();

    Label_Car = new QLabel(this);
    Look::StyleText(Label_Car, 17);
    Edit_FileName = new QLineEdit(this);
    RadioButton_SortByName = new QRadioButton(this);
    RadioButton_SortByDate = new QRadioButton(this);
    // Sort by name starts checked, so the first listing is sorted by column 0.
    RadioButton_SortByName->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Grid, Edit_FileName, RadioButton_SortByName,
                                                      RadioButton_SortByDate}) {
        QFont f = w->font();
        f.setPixelSize(Look::ScaledPixels(this, 16));
        w->setFont(f);
    }
    Grid->verticalHeader()->setDefaultSectionSize(Look::ScaledPixels(this, 26));

    Button_SaveOpen = new ShadowButton(QString(), this);
    Button_SaveOpen->SetCaptionAlignment(Qt::AlignHCenter);
    Button_Change = new ShadowButton(QString(), this);
    Button_Change->SetCaptionAlignment(Qt::AlignHCenter);
    VrShadowButton1 = new ShadowButton(QString(), this);
    VrShadowButton1->SetCaptionAlignment(Qt::AlignHCenter);
    for (ShadowButton* b : {Button_SaveOpen, Button_Change, VrShadowButton1}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 44));
        b->setMinimumWidth(Look::ScaledPixels(this, 170));
    }

    // Rebuilding the grid blocks this signal in fillGrid, so only a selection the user makes
    // writes a name into the field.
    connect(Grid, &QTableWidget::itemSelectionChanged, this,
            &TForm_SaveOpenFile::GridSelectionChanged);
    // A double click accepts whatever Edit_FileName holds at that moment.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { AcceptFile(); });
    // Every text change, including the clear in FormShow, decides again whether the Save/Open
    // button is enabled.
    connect(Edit_FileName, &QLineEdit::textChanged, this, &TForm_SaveOpenFile::Edit_FileNameChange);
    connect(RadioButton_SortByName, &QRadioButton::clicked, this,
            &TForm_SaveOpenFile::RadioButton_SortByNameClick);
    connect(RadioButton_SortByDate, &QRadioButton::clicked, this,
            &TForm_SaveOpenFile::RadioButton_SortByDateClick);
    connect(Button_SaveOpen, &ShadowButton::clicked, this,
            &TForm_SaveOpenFile::Button_SaveOpenClick);
    connect(Button_Change, &ShadowButton::clicked, this, &TForm_SaveOpenFile::Button_ChangeClick);
    connect(VrShadowButton1, &ShadowButton::clicked, this,
            &TForm_SaveOpenFile::VrShadowButton1Click);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Label_FolderCaption);
    folderRow->addWidget(Label_Folder, 1);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Label_Car);
    nameRow->addWidget(Edit_FileName, 1);

    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(RadioButton_SortByName);
    sortRow->addSpacing(Look::ScaledPixels(this, 24));
    sortRow->addWidget(RadioButton_SortByDate);
    sortRow->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_SaveOpen);
    buttons->addSpacing(Look::ScaledPixels(this, 20));
    buttons->addWidget(Button_Change);
    buttons->addStretch(1);
    buttons->addWidget(VrShadowButton1);

    auto* layout = new QVBoxLayout(this);
    int margin = Look::ScaledPixels(this, 36);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->setSpacing(Look::ScaledPixels(this, 10));
    layout->addWidget(Label_Heading);
    layout->addWidget(Label_Title);
    layout->addSpacing(Look::ScaledPixels(this, 6));
    layout->addLayout(folderRow);
    layout->addWidget(Grid, 1);
    layout->addWidget(Label_LeftOut);
    layout->addLayout(sortRow);
    layout->addSpacing(Look::ScaledPixels(this, 6));
    layout->addLayout(nameRow);
    layout->addSpacing(Look::ScaledPixels(this, 10));
    layout->addLayout(buttons);
}

void TForm_SaveOpenFile::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("FILES MANAGER")));
    Label_Heading->setText(Translate(QStringLiteral("FILES MANAGER")));
    Label_FolderCaption->setText(Translate(QStringLiteral("Directory:")));
    Label_Car->setText(Translate(QStringLiteral("CAR:")));
    RadioButton_SortByName->setText(Translate(QStringLiteral("Sort by name")));
    RadioButton_SortByDate->setText(Translate(QStringLiteral("Sort by date")));
    Button_Change->setText(Translate(QStringLiteral("F2 Change")));
    VrShadowButton1->setText(Translate(QStringLiteral("F10 Cancel")));
    Grid->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Car name")), Translate(QStringLiteral("Date of save"))});
    // The mode caption and the left-out count are translated again, so a change of language also
    // reaches the texts that depend on state.
    setAcceptCaption();
    showLeftOut();
}

void TForm_SaveOpenFile::setAcceptCaption()
{
    // The caption follows the last valid mode passed to PickFile.
    bool save = m_lastMode == SaveMode;
    Label_Title->setText(Translate(save ? QStringLiteral("SAVING") : QStringLiteral("OPENING")));
    Button_SaveOpen->setText(
        withoutMnemonic(Translate(save ? QStringLiteral("&Save") : QStringLiteral("&Open"))));
}

// A mode that is neither SaveMode nor OpenMode keeps the previous one. In open mode the name field
// is disabled, so a name can only come from the grid. The result is false unless AcceptFile
// succeeded during this showing.
bool TForm_SaveOpenFile::PickFile(int mode)
{
    if (mode == SaveMode || mode == OpenMode) {
        m_lastMode = mode;
        m_openMode = mode == OpenMode;
        Edit_FileName->setEnabled(!m_openMode);
        setAcceptCaption();
    }
    ShowModal();
    return m_result;
}

// Reads Setup.ini on every call. An empty stored value falls back to DefaultCarsFolder(), and the
// result uses the platform's separators.
QString TForm_SaveOpenFile::ConfiguredFolder()
{
    IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    QString folder = QString::fromStdString(ini.ReadString(SetupKeys::CarsConfiguration.section,
                                                           SetupKeys::CarsConfiguration.name,
                                                           DefaultCarsFolder().toStdString()));
    return QDir::toNativeSeparators(folder.isEmpty() ? DefaultCarsFolder() : folder);
}

// Adds a separator only when one is missing: "C:\Cars" with "Golf.md4" gives "C:\Cars\Golf.md4",
// while "C:\" gives "C:\Golf.md4".
QString TForm_SaveOpenFile::JoinPath(const QString& folder, const QString& fileName)
{
    QString path = QDir::toNativeSeparators(folder);
    const QChar separator = QDir::separator();
    if (!path.endsWith(separator))
        path += separator;
    return path + fileName;
}

void TForm_SaveOpenFile::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

// The folder is read from Setup.ini again on each show, so it follows whatever the folder picker
// last stored there. Listing first and clearing the name after it leaves an empty field and no
// selection.
void TForm_SaveOpenFile::FormShow()
{
    m_folder = ConfiguredFolder();
    ListFolder();
    m_result = false;
    Edit_FileName->clear();
    if (m_openMode)
        Grid->setFocus();
    else
        Edit_FileName->setFocus();
    // Disabled directly as well, since clearing a field that is already empty emits no
    // textChanged.
    Button_SaveOpen->setEnabled(false);
}

// The result is the short date, a space and the long time with seconds. The regex drops each "t"
// token with the spaces around it: "HH:mm:ss t" becomes "HH:mm:ss".
QString TForm_SaveOpenFile::dateText(const QDateTime& time) const
{
    // The long time format with seconds, without the zone name Qt adds to it.
    QString timeFormat = m_locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return m_locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           m_locale.toString(time.time(), timeFormat.trimmed());
}

// Only regular files matching *.md4 are listed, in name order, before the chosen sort is applied.
void TForm_SaveOpenFile::ListFolder()
{
    m_rows.clear();
    QDir dir(m_folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.md4")}, QDir::Files, QDir::Name);
    int leftOut = 0;
    for (const QFileInfo& file : files) {
        // A file that cannot be read cannot be opened or overwritten either.
        if (!file.isReadable()) {
            ++leftOut;
            continue;
        }
        QString name = file.fileName();
        // Removing four characters drops the ".md4" that the filter matched. The full file name is
        // kept in the row to preserve its spelling.
        name.chop(4);
        m_rows.append({name, dateText(file.lastModified()), file.fileName()});
    }
    // The listing itself skips names that are not valid text; they are counted from disk.
    m_leftOut =
        leftOut +
        int(PickerRules::CountFilesWithoutTextNames(QFile::encodeName(m_folder).toStdString()));
    showLeftOut();
    Label_Folder->setText(QDir::toNativeSeparators(m_folder));
    // The listing is sorted by whichever radio button is checked.
    SortGrid(RadioButton_SortByName->isChecked() ? 0 : 1);
}

// Rows are compared as UTF-8 bytes of the name or of the date text. By date, the shown date texts
// are compared, not the timestamps. The lambda orders a before b when PickerRules says b sorts
// after a.
void TForm_SaveOpenFile::SortGrid(int column)
{
    // Stable, as the bubble sort of the rows is: equal texts keep the listing's order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [column](const Row& a, const Row& b) {
        QByteArray x = (column == 0 ? a.name : a.date).toUtf8();
        QByteArray y = (column == 0 ? b.name : b.date).toUtf8();
        return PickerRules::SortsAfter({y.constData(), size_t(y.size())},
                                       {x.constData(), size_t(x.size())});
    });
    fillGrid();
    Grid->setFocus();
}

void TForm_SaveOpenFile::fillGrid()
{
    // Blocking signals keeps the rebuild from copying row names into Edit_FileName.
    QSignalBlocker block(Grid);
    Grid->clearContents();
    Grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        Grid->setItem(r, 0, new QTableWidgetItem(m_rows[r].name));
        Grid->setItem(r, 1, new QTableWidgetItem(m_rows[r].date));
    }
    // After each rebuild no row is selected or current, so a row name reaches the field only when
    // the user picks one.
    Grid->clearSelection();
    Grid->setCurrentCell(-1, -1);
}

void TForm_SaveOpenFile::showLeftOut()
{
    Label_LeftOut->setVisible(m_leftOut > 0);
    Label_LeftOut->setText(
        Translate(QStringLiteral("Files left out of the list: %1. They cannot be read, or their "
                                 "names are not valid text."))
            .arg(m_leftOut));
}

// With single selection the first range is the one selected row. The result is -1 when nothing is
// selected.
int TForm_SaveOpenFile::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TForm_SaveOpenFile::GridSelectionChanged()
{
    int row = selectedRow();
    // The bounds check keeps a selection that no longer matches m_rows from indexing past its end.
    if (row >= 0 && row < m_rows.size())
        Edit_FileName->setText(m_rows[row].name);
}

void TForm_SaveOpenFile::Edit_FileNameChange()
{
    Button_SaveOpen->setEnabled(!Edit_FileName->text().isEmpty());
}

void TForm_SaveOpenFile::RadioButton_SortByNameClick()
{
    if (RadioButton_SortByName->isChecked())
        SortGrid(0);
}

void TForm_SaveOpenFile::RadioButton_SortByDateClick()
{
    if (RadioButton_SortByDate->isChecked())
        SortGrid(1);
}

// In open mode the field is disabled, so focus stays where it was.
void TForm_SaveOpenFile::refuseName()
{
    if (Edit_FileName->isEnabled()) {
        Edit_FileName->setFocus();
        Edit_FileName->selectAll();
    }
}

void TForm_SaveOpenFile::AcceptFile()
{
    const QString name = Edit_FileName->text();
    const QByteArray bytes = name.toUtf8();
    // The length limit comes from the folder's own file system and is checked in bytes.
    const size_t longest = PickerRules::LongestFileName(QFile::encodeName(m_folder).toStdString());
    switch (PickerRules::CheckCarName({bytes.constData(), size_t(bytes.size())}, longest)) {
    case PickerRules::CarNameVerdict::Acceptable:
        break;
    case PickerRules::CarNameVerdict::Empty:
        refuseName();
        return;
    case PickerRules::CarNameVerdict::LeavesFolder:
        m_context.ShowInfo(
            Translate(QStringLiteral("A car name cannot hold / or \\ and cannot be . or .. : "
                                     "it names a file in the chosen folder.")),
            true);
        refuseName();
        return;
    // The message reports the name's length with the four bytes of ".md4" added: "Golf" is given
    // as 8.
    case PickerRules::CarNameVerdict::TooLong:
        m_context.ShowInfo(
            Translate(QStringLiteral("The car name is too long for this folder: a file name "
                                     "there can take %1 bytes with \".md4\" (a letter with "
                                     "an accent takes two), this one takes %2."))
                .arg(longest)
                .arg(PickerRules::FileNameLength({bytes.constData(), size_t(bytes.size())}) +
                     PickerRules::Extension.size()),
            true);
        refuseName();
        return;
    case PickerRules::CarNameVerdict::NotAllowed:
        m_context.ShowInfo(
            Translate(QStringLiteral("A car name cannot hold < > \" | ? * or control characters, "
                                     "and cannot be a device name such as CON, NUL or COM1.")),
            true);
        refuseName();
        return;
    }
    // A listed file keeps its own spelling (Golf.MD4 stays Golf.MD4); the selected row
    // wins when two files share a car name.
    QString fileName = name + QStringLiteral(".md4");
    // If no selected row matches, the first row with that name in the current sort order decides
    // the file's spelling. A name that is not listed gets a new ".md4" name.
    int selected = selectedRow();
    if (selected >= 0 && selected < m_rows.size() && m_rows[selected].name == name) {
        fileName = m_rows[selected].fileName;
    } else {
        for (const Row& row : m_rows) {
            if (row.name == name) {
                fileName = row.fileName;
                break;
            }
        }
    }
    const QString path = JoinPath(m_folder, fileName);
    // Only save mode checks for an existing file, and overwriting it needs a YES.
    if (!m_openMode && QFileInfo::exists(path)) {
        bool overwrite = m_context.AskQuestion(
            Translate(QStringLiteral("The file: '")) + fileName +
            Translate(QStringLiteral("'\nalready exists.\nDo you want to overwrite?")));
        if (!overwrite) {
            refuseName();
            return;
        }
    }
    // The chosen path is set only on success, and m_result is set before closing so that PickFile
    // returns true.
    m_chosenPath = path;
    m_result = true;
    close();
}

void TForm_SaveOpenFile::Button_SaveOpenClick()
{
    // An empty field does nothing here, matching the disabled button.
    if (!Edit_FileName->text().isEmpty())
        AcceptFile();
}

void TForm_SaveOpenFile::Button_ChangeClick()
{
    // Without a folder picker available, F2 does nothing.
    auto* folders = m_context.Forms.Get<TForm_OpenFolder>();
    if (!folders)
        return;
    folders->SetFolder(m_folder);
    // The folder is listed again only when a folder was confirmed. A cancel keeps the current
    // listing.
    if (folders->PickFolder()) {
        m_folder = folders->Folder();
        ListFolder();
    }
}

// Cancel leaves m_result false, so PickFile returns false and m_chosenPath is not touched.
void TForm_SaveOpenFile::VrShadowButton1Click()
{
    m_result = false;
    close();
}

void TForm_SaveOpenFile::bindKeys()
{
    // Esc and F10 both go through Cancel.
    SetCloseKeys(CloseKeys::EscAndF10, [this] { VrShadowButton1Click(); });
    // Return accepts from the grid, or from the name field in save mode. Elsewhere, such as on a
    // radio button, it does not accept.
    auto accepts = [this] {
        return focusWidget() == Grid || (focusWidget() == Edit_FileName && !m_openMode);
    };
    SetKeys({
        {Qt::Key_F2, [this] { Button_ChangeClick(); }},
        {Qt::Key_Return, [this] { AcceptFile(); }, accepts},
    });
}
