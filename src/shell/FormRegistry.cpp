/*
 * Keeps name/window pairs in a list searched in order. Registering a name that is already present
 * replaces its window in place, keeping its position, and an unknown name gives null.
 */
#include "shell/FormRegistry.h"

#include "widgets/Form.h"

void FormRegistry::Register(const QString& className, TForm* form)
{
    for (auto& entry : m_forms) {
        if (entry.first == className) {
            entry.second = form;
            return;
        }
    }
    m_forms.append({className, form});
}

TForm* FormRegistry::Find(const QString& className) const
{
    for (const auto& entry : m_forms)
        if (entry.first == className)
            return entry.second;
    return nullptr;
}

QList<TForm*> FormRegistry::All() const
{
    QList<TForm*> forms;
    for (const auto& entry : m_forms)
        forms.append(entry.second);
    return forms;
}
