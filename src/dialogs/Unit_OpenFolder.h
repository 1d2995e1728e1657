#pragma once

#include "widgets/Form.h"

#include <QString>
#include <QStringList>

class AppContext;
class QComboBox;
class QLabel;
class QListWidget;
class ShadowButton;

// The folder picker behind the file picker's "F2 Change": a drive (a mounted volume on
// Linux, a drive letter on Windows) and a folder on it. A confirmed folder is written to
// Setup.ini.
class TForm_OpenFolder : public TForm
{
    Q_OBJECT
public:
    explicit TForm_OpenFolder(AppContext& context, QWidget* parent = nullptr);

    // Shows the picker modally, starting in Folder(); true when a folder was confirmed,
    // which is then Folder() and in Setup.ini.
    bool PickFolder();
    void SetFolder(const QString& folder);
    QString Folder() const { return m_folder; }
    bool Result() const { return m_result; }

    // The drives offered: the system's by default; tests give their own.
    void SetDrives(const QStringList& roots);
    QStringList Drives() const;
    // The drive (volume root) that holds `folder`, among Drives().
    QString DriveOf(const QString& folder) const;

    void FormShow();
    void DriveComboBoxChange();
    void DirectoryListBoxOpen();
    void Button_OKClick();
    void Button_CancelClick();
    void TranslateComponents() override;

    QLabel* Label_Heading;
    QComboBox* DriveComboBox;
    QLabel* LabelDir;
    QListWidget* DirectoryListBox;
    ShadowButton* Button_OK;
    ShadowButton* Button_Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void fillDrives();
    bool changeFolder(const QString& folder);
    QString driveLabel(const QString& root) const;

    AppContext& m_context;
    QStringList m_drives;
    bool m_drivesGiven = false;
    QString m_folder;
    QString m_drive;
    bool m_result = false;
};
