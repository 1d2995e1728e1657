#pragma once

#include "widgets/Form.h"

#include <QList>
#include <QLocale>
#include <QString>

class AppContext;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class ShadowButton;

// The vehicle settings file picker: the ".md4" files of one folder by car name and date of
// save, a name field, and the folder picker behind "F2 Change". The folder is remembered
// in Setup.ini.
class TForm_SaveOpenFile : public TForm
{
    Q_OBJECT
public:
    enum Mode
    {
        SaveMode = 0,
        OpenMode = 1,
    };

    explicit TForm_SaveOpenFile(AppContext& context, QWidget* parent = nullptr);

    // Shows the picker modally; true when a file was accepted, its path in ChosenPath().
    bool PickFile(int mode);
    QString ChosenPath() const { return m_chosenPath; }
    QString CurrentFolder() const { return m_folder; }
    bool OpenModeFlag() const { return m_openMode; }
    bool Result() const { return m_result; }
    // The locale whose date and time formats the list shows (the system's by default).
    void SetLocale(const QLocale& locale) { m_locale = locale; }

    // The folder of the settings files as Setup.ini names it (the default folder if not).
    static QString ConfiguredFolder();
    // `folder` and `fileName` joined by one platform separator.
    static QString JoinPath(const QString& folder, const QString& fileName);

    void FormShow();
    void ListFolder();
    void SortGrid(int column);
    void AcceptFile();
    void GridSelectionChanged();
    void Edit_FileNameChange();
    void RadioButton_SortByNameClick();
    void RadioButton_SortByDateClick();
    void Button_SaveOpenClick();
    void Button_ChangeClick();
    void VrShadowButton1Click();
    void TranslateComponents() override;

    QLabel* Label_Heading;
    QLabel* Label_Title;
    QLabel* Label_FolderCaption;
    QLabel* Label_Folder;
    QTableWidget* Grid;
    // How many files of the folder the list leaves out, when any.
    QLabel* Label_LeftOut;
    QLabel* Label_Car;
    QLineEdit* Edit_FileName;
    QRadioButton* RadioButton_SortByName;
    QRadioButton* RadioButton_SortByDate;
    ShadowButton* Button_SaveOpen;
    ShadowButton* Button_Change;
    ShadowButton* VrShadowButton1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    struct Row
    {
        QString name;     // file name without its last four characters
        QString date;     // last-write time as the locale writes it
        QString fileName; // as it is on disk (Golf.md4, Golf.MD4)
    };
    void buildWindow();
    void fillGrid();
    void refuseName();
    void showLeftOut();
    int selectedRow() const;
    void setAcceptCaption();
    QString dateText(const QDateTime& time) const;

    AppContext& m_context;
    QLocale m_locale;
    QList<Row> m_rows;
    QString m_folder;
    QString m_chosenPath;
    bool m_openMode = true;
    bool m_result = false;
    int m_leftOut = 0;
    int m_lastMode = OpenMode;
};
