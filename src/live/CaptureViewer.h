#pragma once

#include "live/CaptureEnvelope.h"
#include "live/CaptureReader.h"
#include "live/EventCapture.h"
#include "widgets/Form.h"

#include <QString>
#include <functional>
#include <memory>

class CapturePlot;
class QLabel;
class QMenu;
class ShadowButton;

// The capture viewer: a capture file as stacked plots over time, read with a cursor,
// zoomed and panned from the keyboard or the mouse, a selection's figures, export to CSV,
// and the list of event captures. Works without a port or an ECU.
class TForm_CaptureViewer : public TForm
{
    Q_OBJECT
public:
    explicit TForm_CaptureViewer(QWidget* parent = nullptr);
    ~TForm_CaptureViewer() override;

    // Reads a capture; on failure says why in a message and keeps what was shown.
    bool Open(const QString& path);
    // Exports the selection, or the whole capture without one.
    bool ExportCsv(const QString& path);

    // F2, F3, F4, F6.
    void Button_OpenClick();
    void Button_ChannelsClick();
    void Button_EventsClick();
    void Button_ExportClick();

    // Event captures of the folder, newest first, with their first event.
    struct EventFile
    {
        QString path;
        QString when;
        EventCapture::Event event;
    };
    static std::vector<EventFile> EventFiles(const QString& folder);

    // Replaces the file dialogs (tests): returns the chosen name, empty for cancel.
    using FilePicker = std::function<QString(bool save, const QString& proposed)>;
    void SetFilePicker(FilePicker picker) { m_picker = std::move(picker); }
    // Replaces the menus of channels and event captures (tests): returns the chosen index.
    void SetMenuPicker(std::function<int(const QStringList&)> picker)
    {
        m_menuPicker = std::move(picker);
    }
    void SetEventsFolder(const QString& folder) { m_eventsFolder = folder; }

    CapturePlot* Plot() const { return m_plot; }
    const Capture::CaptureData& Data() const { return m_data; }
    QString Path() const { return m_path; }

    void TranslateComponents() override;

    QLabel* Label_Title;
    QLabel* Label_Info;
    QLabel* Label_Keys;
    ShadowButton* Button_Open;
    ShadowButton* Button_Channels;
    ShadowButton* Button_Events;
    ShadowButton* Button_Select;
    ShadowButton* Button_Export;
    ShadowButton* Button_Exit;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void showSummary();
    void showMarkers();
    long cursorStep() const;
    QString pickFile(bool save, const QString& proposed);
    int pickFromMenu(const QStringList& items, const QList<bool>& checked, QWidget* below);

    CapturePlot* m_plot;
    Capture::CaptureData m_data;
    std::unique_ptr<Capture::CaptureEnvelope> m_envelope;
    std::vector<EventCapture::Mark> m_marks;
    QString m_path;
    QString m_exportNote;
    QString m_eventsFolder;
    FilePicker m_picker;
    std::function<int(const QStringList&)> m_menuPicker;
};
