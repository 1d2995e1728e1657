#pragma once

#include "widgets/Form.h"

#include <QList>
#include <QPair>

// Every window of the calibration program, as the menus, keys and the language switch
// name them. A window that does not exist yet is simply not registered.
enum class FormId
{
    Main,
    Info,
    Question,
    Options,
    Configuration,   // TForm_Konfiguracja
    Calibration,     // TForm_Kalibracja
    Display,         // TForm_Display
    Transfer,        // TForm_Komunikacja
    Diagnostics,     // TForm_Diagnostyka
    Autocalibration, // TForm_Autocalibration_Progress
    Value,           // TForm_Value
    Help,            // TForm_Help
    Debug,           // TForm_Debug
    Password,        // TForm_Password
    Store,           // TForm_Store
    Progress,        // TForm_Progress
    SaveOpenFile,    // TForm_SaveOpenFile
    OpenFolder,      // TForm_OpenFolder
    History,         // TForm_History
    Difference,      // TForm_Difference
};

// The windows created at start-up, in creation order, found by their id or their class.
class FormRegistry
{
public:
    void Register(FormId id, TForm* form);
    TForm* Find(FormId id) const;
    // The registered window of class T (or offering the interface T), if any.
    template <class T> T* Get() const
    {
        for (const auto& entry : m_forms)
            if (T* form = dynamic_cast<T*>(entry.second))
                return form;
        return nullptr;
    }
    // Shows the window if it exists; false when it does not.
    bool Show(FormId id) const;
    QList<TForm*> All() const;

private:
    QList<QPair<FormId, TForm*>> m_forms;
};

// The window a function key opens from the main menu and from the options window; the
// two menus differ only where a key is missing or points elsewhere.
struct MenuKey
{
    int key;
    FormId fromMain;
    FormId fromOptions;
    bool inMain;
    bool inOptions;
};
const QList<MenuKey>& MenuKeys();
// The menu keys of the main window (`fromOptions` false) or the options window, as entries
// of its key table: each shows its window.
QList<TForm::Key> MenuKeyTable(const FormRegistry& forms, bool fromOptions);
