/*
 * Lets a capture file be opened, browsed as stacked plots, exported to CSV, and chosen from a menu
 * of event captures. Open reads the whole file into m_data, builds an envelope from it for
 * CapturePlot, loads the event marks stored beside it and picks the channels to draw. showSummary
 * and showMarkers fill the labels and plot markers from that state, and TranslateComponents reruns
 * both when the language changes. File dialogs and menus go through pickFile and pickFromMenu,
 * which hand over to injected pickers when these are set. Buttons and the keys bound in bindKeys
 * call the same handlers, and OpenCaptureViewer reuses one shared window.
 */
#include "live/CaptureViewer.h"

#include "i18n/IniFile.h"
#include "live/CaptureExport.h"
#include "live/CapturePlot.h"
#include "live/CaptureViewerLaunch.h"
#include "live/EventRecorder.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"
#include "widgets/PlainMessage.h"
#include "widgets/ShadowButton.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Half a minute of rows around an event when it is opened from the list.
constexpr double EventSpanRows = 30.0 / Capture::RowSeconds;
// Passed to CapturePlot::Pan with a minus sign for Left and a plus sign for Right, so the two keys
// move by the same amount in opposite directions.
constexpr double PanStep = 0.125;
// Zoom in passes this factor and zoom out passes its reciprocal, so the two keys use inverse
// factors.
constexpr double ZoomStep = 1.5;

// The event name is translated, so the event menu and the plot markers follow the chosen language.
QString eventText(EventCapture::Event event)
{
    return Translate(QString::fromLatin1(EventCapture::Text(event)));
}

// QFile::encodeName turns the name into the file system's 8-bit encoding, which is what the
// std::string readers are given.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

// The widgets must exist before TranslateComponents sets their texts. The events folder starts as
// the recorder's and can be replaced by SetEventsFolder.
TForm_CaptureViewer::TForm_CaptureViewer(QWidget* parent)
    : TForm(Kind::Screen, parent), m_eventsFolder(EventRecorder::EventsFolder())
{
    setObjectName(QStringLiteral("Form_CaptureViewer"));
    buildWindow();
    TranslateComponents();
    bindKeys();
}

TForm_CaptureViewer::~TForm_CaptureViewer() = default;

void TForm_CaptureViewer::buildWindow()
{
    Label_Title = new QLabel(this);
    Look::StyleTitle(Label_Title, 22);
    Label_Info = new QLabel(this);
    Look::StyleText(Label_Info, 14);
    Label_Keys = new QLabel(this);
    Look::StyleText(Label_Keys, 13);
    // Long in some languages: wrapped, never wider than the screen.
    for (QLabel* label : {Label_Title, Label_Info, Label_Keys})
        label->setWordWrap(true);
    m_plot = new CapturePlot(this);

    Button_Open = new ShadowButton(QString(), this);
    Button_Channels = new ShadowButton(QString(), this);
    Button_Events = new ShadowButton(QString(), this);
    Button_Select = new ShadowButton(QString(), this);
    Button_Export = new ShadowButton(QString(), this);
    Button_Exit = new ShadowButton(QString(), this);
    connect(Button_Open, &ShadowButton::clicked, this, &TForm_CaptureViewer::Button_OpenClick);
    connect(Button_Channels, &ShadowButton::clicked, this,
            &TForm_CaptureViewer::Button_ChannelsClick);
    connect(Button_Events, &ShadowButton::clicked, this, &TForm_CaptureViewer::Button_EventsClick);
    // Select goes straight to the plot, which keeps the selection itself; ExportCsv later reads it
    // back through Selection().
    connect(Button_Select, &ShadowButton::clicked, m_plot, &CapturePlot::MarkSelection);
    connect(Button_Export, &ShadowButton::clicked, this, &TForm_CaptureViewer::Button_ExportClick);
    connect(Button_Exit, &ShadowButton::clicked, this, &QWidget::close);

    auto* footer = new QHBoxLayout;
    // Each button gets stretch 1, so all six share the footer width equally.
    for (ShadowButton* b :
         {Button_Open, Button_Channels, Button_Events, Button_Select, Button_Export, Button_Exit}) {
        b->setMinimumHeight(Look::ScaledPixels(this, 36));
        footer->addWidget(b, 1);
    }

    auto* layout = new QVBoxLayout(this);
    const int margin = Look::ScaledPixels(this, 14);
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->setSpacing(Look::ScaledPixels(this, 6));
    layout->addWidget(Label_Title);
    layout->addWidget(Label_Info);
    // The plot alone has stretch 1, so it takes all the height the labels and footer leave.
    layout->addWidget(m_plot, 1);
    layout->addWidget(Label_Keys);
    layout->addLayout(footer);
}

void TForm_CaptureViewer::TranslateComponents()
{
    setWindowTitle(Translate(QStringLiteral("Capture viewer")));
    Button_Open->setText(Translate(QStringLiteral("F2 Open")));
    Button_Channels->setText(Translate(QStringLiteral("F3 Channels")));
    Button_Events->setText(Translate(QStringLiteral("F4 Event captures")));
    Button_Select->setText(Translate(QStringLiteral("F5 Select")));
    Button_Export->setText(Translate(QStringLiteral("F6 Export CSV")));
    Button_Exit->setText(Translate(QStringLiteral("F10 Exit")));
    Label_Keys->setText(Translate(
        QStringLiteral("Left/Right: pan   Up/Down: cursor   +/-: zoom   Home/End: start/end   "
                       "Mouse: wheel zooms, drag pans, Shift+drag selects")));
    // The summary and the markers hold translated text too, so they are rebuilt here as well as in
    // Open.
    showSummary();
    showMarkers();
}

void TForm_CaptureViewer::showSummary()
{
    // With no capture open, the title and info show a prompt instead of figures.
    if (m_path.isEmpty()) {
        Label_Title->setText(Translate(QStringLiteral("Capture viewer")));
        Label_Info->setText(
            Translate(QStringLiteral("F2 opens a capture file, F4 an event capture.")));
        return;
    }
    const size_t rows = m_data.Rows();
    Label_Title->setText(Translate(QStringLiteral("Capture viewer")) + QStringLiteral(" - ") +
                         QFileInfo(m_path).fileName());
    QString info = Translate(QStringLiteral("Rows:")) + QLatin1Char(' ') + QString::number(rows) +
                   QStringLiteral("   ") + Translate(QStringLiteral("Length:")) + QLatin1Char(' ') +
                   CapturePlot::TimeText(rows);
    // The reader's counts tell the user that rows were skipped. firstUnreadableLine counts from 1,
    // so it can be looked up in the file directly.
    if (m_data.unreadableLines > 0)
        info += QStringLiteral("   ") + Translate(QStringLiteral("Unreadable lines skipped:")) +
                QLatin1Char(' ') + QString::number(m_data.unreadableLines) + QStringLiteral(" (") +
                Translate(QStringLiteral("first: line")) + QLatin1Char(' ') +
                QString::number(m_data.firstUnreadableLine) + QLatin1Char(')');
    if (m_data.tornLastLine)
        info += QStringLiteral("   ") + Translate(QStringLiteral("The last line was cut short."));
    // ExportCsv sets the note and Open clears it, so a note is shown only for the capture it was
    // made from.
    if (!m_exportNote.isEmpty())
        info += QStringLiteral("   ") + m_exportNote;
    Label_Info->setText(info);
}

void TForm_CaptureViewer::showMarkers()
{
    std::vector<CapturePlot::Marker> markers;
    // Each mark's row is clamped to the last row. For example, a mark at row 500 in a 300-row
    // capture is drawn at row 299, and with no rows at all it is drawn at row 0.
    for (const EventCapture::Mark& mark : m_marks)
        markers.push_back(
            {std::min(mark.row, m_data.Rows() > 0 ? m_data.Rows() - 1 : 0), eventText(mark.event)});
    m_plot->SetMarkers(std::move(markers));
}

bool TForm_CaptureViewer::Open(const QString& path)
{
    // The file is read into a fresh object, so a failed read leaves m_data, the envelope and the
    // plot as they were.
    auto data = std::make_unique<Capture::CaptureData>();
    std::string error;
    if (Capture::ReadCapture(localPath(path), *data, &error) != Capture::ReadStatus::Ok) {
        ShowPlainMessage(Translate(QStringLiteral("The capture file cannot be read:")) +
                             QLatin1Char('\n') + QString::fromLocal8Bit(error.c_str()),
                         this);
        return false;
    }
    // The plot lets go of the envelope before that envelope is destroyed. The new envelope is
    // built only after the move, from the data now held in m_data.
    m_plot->SetCapture(nullptr);
    m_envelope.reset();
    m_data = std::move(*data);
    m_envelope = std::make_unique<Capture::CaptureEnvelope>(m_data);
    m_path = path;
    m_exportNote.clear();

    // Marks come from a file named like the capture with ".events" appended; when that file cannot
    // be read, the capture opens without markers.
    std::string marks;
    m_marks.clear();
    if (IniFile::ReadFile(localPath(path) + ".events", marks) == IniFile::ReadStatus::Ok)
        m_marks = EventCapture::ParseMarks(marks);

    std::vector<int> channels;
    // The fuel state is drawn as the bands; every other column is a plot.
    for (int c = 1; c < Capture::ColumnCount; ++c)
        if (m_data.HasColumn(c))
            channels.push_back(c);
    m_plot->SetCapture(m_envelope.get());
    m_plot->SetChannels(channels);
    showMarkers();
    // With marks, the view jumps to the first one, half a minute wide. The row is clamped to
    // Rows() - 1, and subtracting the bool gives 0 when there are no rows.
    if (!m_marks.empty())
        m_plot->ShowRow(std::min(m_marks.front().row, m_data.Rows() - (m_data.Rows() > 0)),
                        EventSpanRows);
    showSummary();
    return true;
}

bool TForm_CaptureViewer::ExportCsv(const QString& path)
{
    // Without a selection, rows 0 up to Rows() are exported. The note reports last - first rows,
    // so a selection from 100 to 250 shows 150.
    size_t first = 0;
    size_t last = m_data.Rows();
    if (auto selection = m_plot->Selection()) {
        first = selection->first;
        last = selection->second;
    }
    QString error;
    // On failure the message carries the exporter's error text, and the previous export note stays
    // as it was.
    if (!CaptureExport::Write(m_data, first, last, path, &error, m_path)) {
        ShowPlainMessage(Translate(QStringLiteral("The CSV file cannot be written:")) +
                             QLatin1Char('\n') + error,
                         this);
        return false;
    }
    m_exportNote = Translate(QStringLiteral("Exported to")) + QLatin1Char(' ') +
                   QFileInfo(path).fileName() + QStringLiteral(" (") +
                   QString::number(last - first) + QLatin1Char(')');
    showSummary();
    return true;
}

QString TForm_CaptureViewer::pickFile(bool save, const QString& proposed)
{
    // An injected picker replaces the dialog entirely; its empty answer counts as cancel.
    if (m_picker)
        return m_picker(save, proposed);
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(Translate(QStringLiteral("CSV files")) + QStringLiteral(" (*.csv)"));
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        // The proposed path is split into its folder and its name, so the dialog opens beside the
        // capture with the name already filled in.
        dialog.setDirectory(QFileInfo(proposed).absolutePath());
        dialog.selectFile(QFileInfo(proposed).fileName());
    } else {
        // The translated filter holds a label and a pattern separated by '|'. If a translation has
        // no '|', the pattern falls back to *.dat, so "Data files *.dat|*.dat" becomes "Data files
        // *.dat (*.dat)".
        const QStringList filter = Translate(QStringLiteral("Data files *.dat|*.dat")).split(u'|');
        dialog.setNameFilter(filter.value(0) + QStringLiteral(" (") +
                             filter.value(1, QStringLiteral("*.dat")) + QLatin1Char(')'));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // For opening, `proposed` is a folder rather than a file.
        dialog.setDirectory(proposed);
    }
    // Cancel, or no file chosen, gives an empty string, and every caller treats that as doing
    // nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

int TForm_CaptureViewer::pickFromMenu(const QStringList& items, const QList<bool>& checked,
                                      QWidget* below)
{
    // The injected picker sees only the texts, not the check states, and its index is used as
    // given.
    if (m_menuPicker)
        return m_menuPicker(items);
    QMenu menu(this);
    menu.setStyleSheet(
        QStringLiteral("QMenu { font-size: %1px; }").arg(Look::ScaledPixels(this, 16)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        QAction* action = menu.addAction(items[i]);
        // Each action carries its index, so the choice maps back to `items` without comparing
        // texts.
        action->setData(int(i));
        // Only items that have a check state become checkable; the events menu passes an empty
        // list, so none of its items can be checked.
        if (i < checked.size()) {
            action->setCheckable(true);
            action->setChecked(checked[i]);
        }
    }
    // The placeholder is disabled and has no data, so it can never be returned as an index.
    if (items.isEmpty())
        menu.addAction(Translate(QStringLiteral("No event captures")))->setEnabled(false);
    // The menu is shifted up by its own height, so it opens above the button instead of covering
    // it.
    QAction* chosen = menu.exec(below->mapToGlobal(QPoint(0, -menu.sizeHint().height())));
    return chosen && chosen->data().isValid() ? chosen->data().toInt() : -1;
}

void TForm_CaptureViewer::Button_OpenClick()
{
    // The capture folder is created first, so the dialog has a folder to open even before any
    // capture has been written.
    QString folder = EventRecorder::CaptureFolder();
    QDir().mkpath(folder);
    const QString path = pickFile(false, folder);
    if (!path.isEmpty())
        Open(path);
}

void TForm_CaptureViewer::Button_ChannelsClick()
{
    if (m_path.isEmpty())
        return;
    // The menu comes back after each choice, so several channels are picked in one go.
    for (;;) {
        QStringList items;
        QList<bool> checked;
        std::vector<int> columns;
        // The menu is rebuilt every round, so its checks show the last toggle. It offers only the
        // columns the data holds, so debug columns appear only when some row carried debug values.
        for (int c = 0; c < Capture::ColumnCount; ++c) {
            if (c == Capture::SterColumn || !m_data.HasColumn(c))
                continue;
            const Capture::ChannelInfo& info = Capture::Channel(c);
            items << Translate(QString::fromUtf8(info.name));
            const auto& shown = m_plot->Channels();
            checked << (std::find(shown.begin(), shown.end(), c) != shown.end());
            columns.push_back(c);
        }
        const int index = pickFromMenu(items, checked, Button_Channels);
        // Cancel (-1) or any index out of range ends the loop.
        if (index < 0 || index >= int(columns.size()))
            return;
        std::vector<int> shown = m_plot->Channels();
        const int column = columns[size_t(index)];
        auto at = std::find(shown.begin(), shown.end(), column);
        // A shown channel is removed; a hidden one is inserted at its ascending place through
        // upper_bound, which keeps the list sorted the way Open built it.
        if (at != shown.end())
            shown.erase(at);
        else
            shown.insert(std::upper_bound(shown.begin(), shown.end(), column), column);
        m_plot->SetChannels(shown);
        if (m_menuPicker)
            return; // a test picks once
    }
}

std::vector<TForm_CaptureViewer::EventFile> TForm_CaptureViewer::EventFiles(const QString& folder)
{
    // "2026-12-14_10-15-30_to-gas.dat", as the recorder names them.
    static const QRegularExpression name(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)_(\d\d)-(\d\d)-(\d\d)_([a-z-]+?)(-\d+)?\.dat$)"));
    std::vector<EventFile> files;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files);
    for (const QString& file : names) {
        const auto match = name.match(file);
        EventCapture::Event event;
        if (!match.hasMatch() || !EventCapture::FromTag(match.captured(7).toStdString(), &event))
            continue;
        // The fields are fixed width and run from year down to second, so comparing these strings
        // orders files by time.
        const QString when = match.captured(1) + QLatin1Char('-') + match.captured(2) +
                             QLatin1Char('-') + match.captured(3) + QLatin1Char(' ') +
                             match.captured(4) + QLatin1Char(':') + match.captured(5) +
                             QLatin1Char(':') + match.captured(6);
        files.push_back({QDir(folder).filePath(file), when, event});
    }
    // The newest file comes first; files with the same time are ordered by descending path, so the
    // list comes out the same on every call.
    std::sort(files.begin(), files.end(), [](const EventFile& a, const EventFile& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    return files;
}

void TForm_CaptureViewer::Button_EventsClick()
{
    // The folder is scanned afresh on every press, so captures recorded since the last press
    // appear.
    const std::vector<EventFile> files = EventFiles(m_eventsFolder);
    QStringList items;
    for (const EventFile& f : files)
        items << f.when + QStringLiteral("   ") + eventText(f.event);
    const int index = pickFromMenu(items, {}, Button_Events);
    if (index >= 0 && index < int(files.size()))
        Open(files[size_t(index)].path);
}

void TForm_CaptureViewer::Button_ExportClick()
{
    if (m_path.isEmpty())
        return;
    // The proposed export sits beside the capture under the same base name, so "run.dat" becomes
    // "run.csv"; completeBaseName drops only the last suffix.
    const QFileInfo capture(m_path);
    const QString path = pickFile(true, capture.absolutePath() + QLatin1Char('/') +
                                            capture.completeBaseName() + QStringLiteral(".csv"));
    if (!path.isEmpty())
        ExportCsv(path);
}

// The cursor moves one pixel column per key press. For example, 0.3 rows per pixel rounds to 0 and
// is raised to 1, while 12.6 rows per pixel gives a step of 13.
long TForm_CaptureViewer::cursorStep() const
{
    // One pixel column: a row when zoomed in, many when a long capture is seen whole.
    return std::max(1L, std::lround(m_plot->RowsPerPixel()));
}

void TForm_CaptureViewer::bindKeys()
{
    auto zoomIn = [this] { m_plot->Zoom(ZoomStep); };
    auto zoomOut = [this] { m_plot->Zoom(1 / ZoomStep); };
    // Both Plus and Minus are bound with and without Shift, and Equal also zooms in, so zooming
    // works on keyboards that put these keys on different levels.
    SetKeys({
        {Qt::Key_F2, [this] { Button_OpenClick(); }},
        {Qt::Key_F3, [this] { Button_ChannelsClick(); }},
        {Qt::Key_F4, [this] { Button_EventsClick(); }},
        {Qt::Key_F5, [this] { m_plot->MarkSelection(); }},
        {Qt::Key_F6, [this] { Button_ExportClick(); }},
        {Qt::Key_Left, [this] { m_plot->Pan(-PanStep); }},
        {Qt::Key_Right, [this] { m_plot->Pan(PanStep); }},
        {Qt::Key_Up, [this] { m_plot->StepCursor(-cursorStep()); }},
        {Qt::Key_Down, [this] { m_plot->StepCursor(cursorStep()); }},
        {Qt::Key_Plus, zoomIn},
        {Qt::Key_Equal, zoomIn},
        {Qt::Key_Minus, zoomOut},
        // + and - may need Shift on the keyboard at hand.
        {Qt::Key_Plus, zoomIn, {}, Qt::ShiftModifier},
        {Qt::Key_Minus, zoomOut, {}, Qt::ShiftModifier},
        {Qt::Key_Home, [this] { m_plot->GoHome(); }},
        {Qt::Key_End, [this] { m_plot->GoEnd(); }},
    });
}

namespace {

// The QPointer goes null once WA_DeleteOnClose has deleted a closed window, so the next call
// builds a fresh viewer instead of using a deleted one.
QPointer<TForm_CaptureViewer>& sharedViewer()
{
    static QPointer<TForm_CaptureViewer> viewer;
    if (!viewer) {
        viewer = new TForm_CaptureViewer;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    return viewer;
}

} // namespace

void OpenCaptureViewer()
{
    // The window is shown first, so the file dialog parented to it opens over a visible viewer.
    TForm_CaptureViewer* viewer = sharedViewer();
    viewer->ShowForm();
    viewer->Button_OpenClick();
}

void OpenCaptureViewer(const QString& path)
{
    TForm_CaptureViewer* viewer = sharedViewer();
    viewer->ShowForm();
    // If Open fails, the viewer stays shown with whatever it held before, along with the message.
    viewer->Open(path);
}
