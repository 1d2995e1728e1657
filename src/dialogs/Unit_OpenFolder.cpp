/*
 * Lets the user pick a folder: a combo of drives or mount points, the current path, and a list of
 * its subfolders with a ".." entry. PickFolder shows the dialog modally and returns m_result,
 * which OK sets and Cancel or Esc clears. Each show refills the drives, opens the stored folder
 * (or the default cars folder when it is missing) and selects the drive that holds it.
 * changeFolder is the one place that lists a folder; showing, opening a list entry and choosing a
 * drive all go through it. OK writes the folder into the setup file before closing.
 */
#include "dialogs/Unit_OpenFolder.h"

#include "connection/AppContext.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const FolderStyle =
    "QComboBox, QListWidget { background: @FieldGround; color: @Text; border: 1px solid @FrameLine;"
    " padding: 2px 4px; }"
    "QComboBox QAbstractItemView { background: @FieldGround; color: @Text;"
    " selection-background-color: @Maroon; }"
    "QListWidget::item:selected { background: @Maroon; color: @Text; }"
    "QScrollBar:vertical { background: @ScrollGround; width: 14px; border: none; }"
    "QScrollBar::handle:vertical { background: @ScrollHandle; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

// The entry that leads one folder up.
const QString ParentEntry = QStringLiteral("..");

// Display form of a root: on Windows "C:/" becomes "C:\".
QString nativeRoot(const QString& root)
{
    return QDir::toNativeSeparators(root);
}

} // namespace

TForm_OpenFolder::TForm_OpenFolder(AppContext& context, QWidget* parent)
    : TForm(Kind::Dialog, parent), m_context(context)
{
    setObjectName(QStringLiteral("Form_OpenFolder"));
    SetDesignSize(460, 430);
    buildWindow();
    TranslateComponents();
    bindKeys();
}

void TForm_OpenFolder::buildWindow()
{
    setStyleSheet(Look::Sheet(QLatin1String(FolderStyle)));
    Label_Heading = new QLabel(this);
    Look::StyleTitle(Label_Heading, 20);
    DriveComboBox = new QComboBox(this);
    LabelDir = new QLabel(this);
    Look::StyleValue(LabelDir, 14);
    LabelDir->setWordWrap(true);
    DirectoryListBox = new QListWidget(this);
    for (QWidget* w : std::initializer_list<QWidget*>{DriveComboBox, DirectoryListBox}) {
        QFont f = w->font();
        f.setPixelSize(Look::ScaledPixels(this, 15));
        w->setFont(f);
    }
    Button_OK = new ShadowButton(QString(), this);
    Button_Cancel = new ShadowButton(QString(), this);
    for (ShadowButton* b : {Button_OK, Button_Cancel}) {
        b->SetCaptionAlignment(Qt::AlignHCenter);
        b->setMinimumWidth(Look::ScaledPixels(this, 120));
        b->setMinimumHeight(Look::ScaledPixels(this, 36));
    }

    // `activated` fires only on the user's choice, not on the setCurrentIndex calls this class
    // makes.
    connect(DriveComboBox, &QComboBox::activated, this, &TForm_OpenFolder::DriveComboBoxChange);
    connect(DirectoryListBox, &QListWidget::itemActivated, this,
            &TForm_OpenFolder::DirectoryListBoxOpen);
    connect(Button_OK, &ShadowButton::clicked, this, &TForm_OpenFolder::Button_OKClick);
    connect(Button_Cancel, &ShadowButton::clicked, this, &TForm_OpenFolder::Button_CancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addSpacing(Look::ScaledPixels(this, 20));
    buttons->addWidget(Button_Cancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(Label_Heading);
    layout->addWidget(DriveComboBox);
    layout->addWidget(LabelDir);
    layout->addWidget(DirectoryListBox, 1);
    layout->addLayout(buttons);
}

void TForm_OpenFolder::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Select folder")));
    Label_Heading->setText(Translate(QStringLiteral("Select folder")));
    QString ok = Translate(QStringLiteral("&OK"));
    ok.remove(QLatin1Char('&'));
    Button_OK->setText(ok);
    Button_Cancel->setText(Translate(QStringLiteral("Cancel")));
}

void TForm_OpenFolder::SetDrives(const QStringList& roots)
{
    // Once given, the list is returned exactly as passed, without the sorting and deduplication
    // the system list gets.
    m_drives = roots;
    m_drivesGiven = true;
}

QStringList TForm_OpenFolder::Drives() const
{
    if (m_drivesGiven)
        return m_drives;
    QStringList roots;
#ifdef Q_OS_WIN
    for (const QFileInfo& drive : QDir::drives())
        roots << drive.absolutePath();
#else
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid())
            roots << volume.rootPath();
#endif
    // Sorted and unique, so the combo keeps a stable order.
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

QString TForm_OpenFolder::DriveOf(const QString& folder) const
{
    // The longest root that holds the folder: /media/usb before /.
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QString best;
    qsizetype bestLength = -1;
    // Example: folder /media/usb/cars with roots / and /media/usb. Both hold it, but /media/usb is
    // longer (10 against 1) and wins. The trailing slash on the prefix keeps /media/usb2 from
    // matching /media/usb. The root is returned as listed, not cleaned, so it matches the combo's
    // item data; the result is empty when no root holds the folder.
    for (const QString& root : Drives()) {
        const QString r = QDir::cleanPath(QDir::fromNativeSeparators(root));
        const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
        const bool holds = path.compare(r, Qt::CaseInsensitive) == 0 ||
                           path.startsWith(prefix, Qt::CaseInsensitive);
        if (holds && r.size() > bestLength) {
            best = root;
            bestLength = r.size();
        }
    }
    return best;
}

QString TForm_OpenFolder::driveLabel(const QString& root) const
{
#ifdef Q_OS_WIN
    // Only the drive letter, upper-cased: "c:/" gives "C".
    return root.left(1).toUpper();
#else
    return nativeRoot(root);
#endif
}

void TForm_OpenFolder::fillDrives()
{
    // Keeps clearing and refilling from emitting the combo's signals.
    QSignalBlocker block(DriveComboBox);
    DriveComboBox->clear();
    for (const QString& root : Drives()) {
        QString shown = nativeRoot(root);
#ifdef Q_OS_WIN
        shown = driveLabel(root) + QLatin1Char(':');
#endif
        // The item data is the root exactly as Drives() gives it; DriveOf returns the same string,
        // so findData can find it.
        DriveComboBox->addItem(shown, root);
    }
}

void TForm_OpenFolder::SetFolder(const QString& folder)
{
    m_folder = QDir::toNativeSeparators(folder);
}

bool TForm_OpenFolder::PickFolder()
{
    ShowModal();
    return m_result;
}

void TForm_OpenFolder::showEvent(QShowEvent* event)
{
    FormShow();
    TForm::showEvent(event);
}

void TForm_OpenFolder::FormShow()
{
    // Reset on each show, so closing through the title bar counts as a cancel.
    m_result = false;
    fillDrives();
    QString folder = m_folder;
    if (!QDir(folder).exists())
        folder = DefaultCarsFolder();
    changeFolder(folder);
    // If changeFolder fails, m_folder keeps the stored value. If no root holds the folder,
    // findData gives -1 and the combo shows no selection.
    m_drive = DriveOf(m_folder);
    DriveComboBox->setCurrentIndex(DriveComboBox->findData(m_drive));
    DirectoryListBox->setFocus();
}

bool TForm_OpenFolder::changeFolder(const QString& folder)
{
    QDir dir(folder);
    // A missing or unreadable folder changes nothing: the label and the list keep their previous
    // contents.
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QFileInfoList children =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    m_folder = QDir::toNativeSeparators(dir.absolutePath());
    LabelDir->setText(m_folder);
    DirectoryListBox->clear();
    QFileIconProvider icons;
    const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
    // The ".." entry is left out at a root, which has nothing above it.
    if (!dir.isRoot())
        DirectoryListBox->addItem(new QListWidgetItem(folderIcon, ParentEntry));
    for (const QFileInfo& child : children)
        DirectoryListBox->addItem(new QListWidgetItem(folderIcon, child.fileName()));
    // The first row is made current so that Enter and Backspace act at once without a click.
    if (DirectoryListBox->count() > 0)
        DirectoryListBox->setCurrentRow(0);
    return true;
}

void TForm_OpenFolder::DirectoryListBoxOpen()
{
    QListWidgetItem* item = DirectoryListBox->currentItem();
    if (!item)
        return;
    QDir dir(QDir::fromNativeSeparators(m_folder));
    // For "..", the parent of the absolute path: /data/cars gives /data. Any other entry is a
    // child of the current folder.
    QString target = item->text() == ParentEntry ? QFileInfo(dir.absolutePath()).absolutePath()
                                                 : dir.absoluteFilePath(item->text());
    // If the target cannot be opened, the view stays where it was.
    changeFolder(target);
}

void TForm_OpenFolder::DriveComboBoxChange()
{
    const QString previous = m_drive;
    const QString chosen = DriveComboBox->currentData().toString();
    // Choosing the drive already in use does nothing, so the current folder is not reset to the
    // drive's root.
    if (chosen == previous)
        return;
    // A drive is opened at its root. If that fails, the user is told, the combo goes back to the
    // previous drive, and m_drive stays unchanged.
    if (!changeFolder(chosen)) {
        m_context.ShowInfo(Translate(Translate(QStringLiteral("Drive '")) + driveLabel(chosen) +
                                     Translate(QStringLiteral(
                                         ":' is not ready to use.\nPlease select another one."))),
                           true);
        DriveComboBox->setCurrentIndex(DriveComboBox->findData(previous));
        return;
    }
    m_drive = chosen;
}

void TForm_OpenFolder::Button_OKClick()
{
    const QString path = SetupIniPath();
    // Only the cars-folder key is written; the rest of the loaded file is saved back as it was
    // read.
    IniFile ini = IniFile::Load(path.toStdString());
    ini.WriteString(SetupKeys::CarsConfiguration.section, SetupKeys::CarsConfiguration.name,
                    m_folder.toStdString());
    std::string error;
    // A failed save is shown as a message, but the choice still counts: m_result becomes true and
    // the window closes.
    if (!ini.Save(path.toStdString(), &error))
        ShowPlainMessage(Translate(QStringLiteral("Could not write the settings file:")) +
                             QLatin1Char('\n') + path + QLatin1Char('\n') +
                             QString::fromStdString(error),
                         this);
    m_result = true;
    close();
}

void TForm_OpenFolder::Button_CancelClick()
{
    m_result = false;
    close();
}

void TForm_OpenFolder::bindKeys()
{
    // Esc acts like Cancel, so PickFolder returns false.
    SetCloseKeys(CloseKeys::EscOnly, [this] { Button_CancelClick(); });
    auto enter = [this] {
        // Enter opens the current entry while the list has focus; anywhere else it confirms the
        // folder.
        if (focusWidget() == DirectoryListBox)
            DirectoryListBoxOpen();
        else
            Button_OKClick();
    };
    auto parentListed = [this] {
        return focusWidget() == DirectoryListBox && DirectoryListBox->count() > 0 &&
               DirectoryListBox->item(0)->text() == ParentEntry;
    };
    // Alt+O confirms from anywhere. Backspace is enabled only when the list has focus and lists
    // "..", so at a root it does nothing.
    SetKeys({
        {Qt::Key_O, [this] { Button_OKClick(); }, {}, Qt::AltModifier},
        {Qt::Key_Return, enter},
        {Qt::Key_Backspace,
         [this] {
             // Row 0 is always ".." here, because parentListed checked it.
             DirectoryListBox->setCurrentRow(0);
             DirectoryListBoxOpen();
         },
         parentListed},
    });
}
