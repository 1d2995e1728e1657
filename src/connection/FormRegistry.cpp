/*
 * Keeps the program's windows by id in a list, finds and shows them, and builds the function-key
 * tables of the main and options menus from one static table. Registering an id again replaces its
 * window in place, so `All` keeps first-registration order. Each key action holds the registry by
 * reference, so the registry must outlive any table built from it.
 */
#include "connection/FormRegistry.h"

#include "widgets/Form.h"

// A linear search is enough here; a second registration of the same id swaps the pointer without
// moving the entry.
void FormRegistry::Register(FormId id, TForm* form)
{
    for (auto& entry : m_forms) {
        if (entry.first == id) {
            entry.second = form;
            return;
        }
    }
    m_forms.append({id, form});
}

TForm* FormRegistry::Find(FormId id) const
{
    for (const auto& entry : m_forms)
        if (entry.first == id)
            return entry.second;
    return nullptr;
}

bool FormRegistry::Show(FormId id) const
{
    TForm* form = Find(id);
    if (form)
        form->ShowForm();
    return form != nullptr;
}

QList<TForm*> FormRegistry::All() const
{
    QList<TForm*> forms;
    for (const auto& entry : m_forms)
        forms.append(entry.second);
    return forms;
}

const QList<MenuKey>& MenuKeys()
{
    // The menus differ by row: F6 opens Diagnostics from the main menu but Transfer from options,
    // F8 opens Options from main but Diagnostics from options, and F5 and F7 exist only in the
    // main menu.
    static const QList<MenuKey> keys{
        {Qt::Key_F2, FormId::Configuration, FormId::Configuration, true, true},
        {Qt::Key_F3, FormId::Calibration, FormId::Calibration, true, true},
        {Qt::Key_F4, FormId::Display, FormId::Display, true, true},
        {Qt::Key_F5, FormId::Transfer, FormId::Transfer, true, false},
        {Qt::Key_F6, FormId::Diagnostics, FormId::Transfer, true, true},
        {Qt::Key_F7, FormId::History, FormId::History, true, false},
        {Qt::Key_F8, FormId::Options, FormId::Diagnostics, true, true},
    };
    return keys;
}

QList<TForm::Key> MenuKeyTable(const FormRegistry& forms, bool fromOptions)
{
    QList<TForm::Key> table;
    for (const MenuKey& entry : MenuKeys()) {
        if (!(fromOptions ? entry.inOptions : entry.inMain))
            continue;
        const FormId id = fromOptions ? entry.fromOptions : entry.fromMain;
        // A key whose window was never registered does nothing when pressed, because `Show`
        // returns false without a window.
        table.append({entry.key, [&forms, id] { forms.Show(id); }});
    }
    return table;
}
