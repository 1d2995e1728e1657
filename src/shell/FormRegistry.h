#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TForm;

// The windows created at start-up, by class name, in creation order. Menu entries and the
// language switch find windows here, so a window that does not exist is simply skipped.
class FormRegistry
{
public:
    void Register(const QString& className, TForm* form);
    TForm* Find(const QString& className) const;
    template <class T> T* Get(const QString& className) const
    {
        return qobject_cast<T*>(Find(className));
    }
    QList<TForm*> All() const;

private:
    QList<QPair<QString, TForm*>> m_forms;
};
