/*
 * Runs a throwaway PostgreSQL server for the history tests. Start finds the installed binaries,
 * runs initdb into a folder inside a temporary directory, then starts the server listening only on
 * a unix socket in that folder. Every tool call goes through run, which switches to the user
 * nobody when the process is root. Location gives tests what they need to connect, and Stop,
 * Restart and the destructor reuse the same data folder.
 */
#pragma once

// A real PostgreSQL server for tests, started in a temporary folder by an unprivileged user
// and reached through a unix socket in that folder.

#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <pwd.h>
#include <unistd.h>

// Lists the folders under the PostgreSQL library folder in name order and returns the bin path of
// the last one that has bin/initdb, so with complete folders 15 and 16 it picks 16. Returns an
// empty string when no folder qualifies, which Start reports as missing binaries.
inline QString postgresBin()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (QFile::exists(root.filePath(*it + QStringLiteral("/bin/initdb"))))
            return root.filePath(*it + QStringLiteral("/bin"));
    return {};
}

// A server of our own: initdb, pg_ctl start, and stop at the end. As root it runs as the
// system user `nobody`, which owns only its data folder.
class TestServer
{
public:
    bool Start(QString* error)
    {
        const QString bin = postgresBin();
        if (bin.isEmpty()) {
            *error = QStringLiteral("PostgreSQL binaries are missing");
            return false;
        }
        m_bin = bin;
        m_folder = m_dir.filePath(QStringLiteral("pg"));
        QDir().mkpath(m_folder);
        // The temporary directory is made readable and searchable by others, so that nobody, once
        // the data folder below it is theirs, can reach that folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        // initdb refuses to run as root, so a root run hands the data folder to nobody and sends
        // every later tool through runuser.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody ||
                ::chown(m_folder.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                *error = QStringLiteral("cannot hand the data folder to the user nobody");
                return false;
            }
            m_asUser = true;
        }
        if (!run(QStringLiteral("initdb"),
                 {"-D", m_folder + "/data", "-A", "trust", "-U", "ox", "--no-sync", "-E", "UTF8"},
                 error))
            return false;
        // -k puts the socket in the test folder, the empty listen_addresses turns off TCP, and the
        // port only names the socket file. Restart builds the same options so that Location stays
        // right.
        const QString options = QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off")
                                    .arg(m_folder)
                                    .arg(Port);
        if (!run(QStringLiteral("pg_ctl"),
                 {"-D", m_folder + "/data", "-o", options, "-l", m_folder + "/log", "-w", "start"},
                 error))
            return false;
        m_running = true;
        return true;
    }
    // Stops in immediate mode only after a successful start; the result is ignored because a
    // destructor cannot report it.
    ~TestServer()
    {
        if (m_running) {
            QString ignored;
            run(QStringLiteral("pg_ctl"),
                {"-D", m_folder + "/data", "-m", "immediate", "-w", "stop"}, &ignored);
        }
    }
    void Stop()
    {
        QString ignored;
        run(QStringLiteral("pg_ctl"), {"-D", m_folder + "/data", "-m", "fast", "-w", "stop"},
            &ignored);
        m_running = false;
    }
    bool Restart(QString* error)
    {
        const QString options = QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off")
                                    .arg(m_folder)
                                    .arg(Port);
        // m_running follows the start's outcome, so after a failed restart the destructor does not
        // try to stop anything.
        m_running =
            run(QStringLiteral("pg_ctl"),
                {"-D", m_folder + "/data", "-o", options, "-l", m_folder + "/log", "-w", "start"},
                error);
        return m_running;
    }

    HistoryLocation Location() const
    {
        HistoryLocation l;
        l.server = m_folder; // a socket folder
        l.port = Port;
        l.database = QStringLiteral("postgres");
        // Matches the -U given to initdb; trust authentication needs no password.
        l.user = QStringLiteral("ox");
        return l;
    }

    static constexpr int Port = 54329;

private:
    bool run(const QString& tool, const QStringList& args, QString* error)
    {
        QProcess p;
        if (m_asUser)
            p.start(QStringLiteral("runuser"),
                    QStringList{"-u", "nobody", "--", m_bin + "/" + tool} + args);
        else
            p.start(m_bin + "/" + tool, args);
        // Waits up to 120000 ms, two minutes. A timeout or a non-zero exit puts the tool name and
        // its standard error into error.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            *error = tool + ": " + QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_bin;
    bool m_asUser = false;
    bool m_running = false;
};
