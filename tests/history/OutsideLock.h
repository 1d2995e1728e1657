#pragma once

// Another program holding the history file's write lock as a database browser with edits not
// yet saved holds it: the sqlite3 shell inside a transaction it has not ended.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

class OutsideLock
{
public:
    static bool Available() { return !QStandardPaths::findExecutable("sqlite3").isEmpty(); }

    // True once the shell holds the lock.
    bool Take(const QString& file)
    {
        m_shell.start(QStringLiteral("sqlite3"), {file});
        if (!m_shell.waitForStarted())
            return false;
        m_shell.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        QByteArray out;
        while (!out.contains("held") && m_shell.waitForReadyRead(10000))
            out += m_shell.readAllStandardOutput();
        return out.contains("held");
    }
    void Release()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("ROLLBACK;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(10000);
    }
    ~OutsideLock() { Release(); }

private:
    QProcess m_shell;
};
