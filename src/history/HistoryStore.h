#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Where the history lives: a local SQLite file (the default) or a PostgreSQL server.
struct HistoryLocation
{
    QString sqliteFile; // used when `server` is empty
    QString server;     // host name or address; a path starting with '/' is a socket folder
    int port = 5432;
    QString database;
    QString user;
    QString password;

    bool IsServer() const { return !server.isEmpty(); }
};

// One visit of an ECU as stored.
struct VisitRecord
{
    qint64 id = 0; // the row of this store only: another store numbers its rows otherwise
    QString uuid;  // the visit's own identity, the same on this PC and on the server
    qint32 serial = 0;
    QString ecuType;
    QString firmware;
    QString firmwareDate;
    QString car;
    QDateTime started;
    QDateTime ended;          // invalid while the visit is open, or when it was cut short
    bool cut = false;         // cut short by the end of its program: its end is unknown
    QByteArray configuration; // groups 1 and 2 as downloaded
    QByteArray identity;      // group 5 without the password
    QByteArray endConfiguration;
    // A stored configuration of the wrong length (or larger than any, which is not read):
    // nothing may be taken from it as the ECU's settings.
    bool damaged = false;
};

// One thing that happened in a visit.
struct VisitEventRecord
{
    qint64 id = 0;
    QDateTime at;
    QString kind;
    QString node;
    QByteArray oldBytes;
    QByteArray newBytes;
    QString detail;
    QString visitUuid; // the visit it belongs to
};

// An ECU in the list of every ECU: its last visit.
struct EcuRecord
{
    qint32 serial = 0;
    QString ecuType;
    QString car;
    QDateTime lastSeen;
    int visits = 0;
    QDateTime firstSeen; // the start of its earliest visit
};

// The service history database through Qt SQL: schema with a version and migrations, the
// same on SQLite and PostgreSQL. A file that is damaged, belongs to another program, is
// read-only or locked is left exactly as it was: the store refuses it and says why.
// One object per thread (a Qt SQL connection belongs to the thread that opened it).
class HistoryStore
{
public:
    static constexpr int SchemaVersion = 5;
    static constexpr const char* Application = "ox700s-history";
    static constexpr int BusyTimeoutMs = 4000;

    enum class State
    {
        Closed,
        Ready,
        NoDriver,   // Qt's driver for the database is not installed
        CannotOpen, // the folder cannot be written or the server cannot be reached
        Damaged,    // not a database, or a database that fails to read
        Foreign,    // a database of another program
        Newer,      // written by a newer version of this program
        ReadOnly,   // the file or its folder cannot be written
        Locked,     // another program holds the database
        Full,       // the disk is full: the write failed and was undone; reads and later
                    // writes may go on once there is space (`Resume`)
        Busy,       // another program held the file longer than the busy time-out: the write
                    // was undone; later writes may go on once it lets go (`Resume`)
    };

    HistoryStore();
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens, checks and brings the schema up to date. `upToVersion` stops the migrations
    // early (tests make older databases with it).
    State Open(const HistoryLocation& location, int upToVersion = SchemaVersion);
    void Close();
    State Status() const { return m_state; }
    bool Ready() const { return m_state == State::Ready; }
    // What is wrong, for the user (translated); empty when ready.
    QString Problem() const { return m_problem; }
    int Version() const;
    // After the disk was full or the file busy: the connection is still open, writes may be
    // tried again.
    void Resume();
    // Whether a write failed only for want of room or of the file: it may be tried again.
    bool Waiting() const { return m_state == State::Full || m_state == State::Busy; }
    // What a full disk does to the history, in the program's language now.
    static QString DiskFullText();
    // What another program holding the file does to the history.
    static QString BusyText();
    // A new visit's identity.
    static QString NewVisitUuid();
    // Whether the server still answers; a server that went away (or restarted) leaves the
    // store closed, `Problem` saying why. Always true for a file.
    bool Check();

    // Writing; each call is one short transaction. 0 / false when it failed (the state
    // says why). A visit without an identity is given a new one.
    qint64 BeginVisit(const VisitRecord& visit);
    bool AddEvent(qint64 visit, const VisitEventRecord& event);
    bool SetCar(qint64 visit, const QString& car);
    bool EndVisit(qint64 visit, const QDateTime& at, const QByteArray& configuration);
    // The same by the visit's identity (the program's own writes: they never know a row).
    bool AddEvent(const QString& visit, const VisitEventRecord& event);
    bool SetCar(const QString& visit, const QString& car);
    bool EndVisit(const QString& visit, const QDateTime& at, const QByteArray& configuration);
    // A whole visit with its events in one transaction (sending a kept visit to a server).
    // A visit already there by its identity is left as it is and its row returned, so a
    // visit sent twice (a failed mark, two programs) is there once.
    // A visit the server refuses leaves the store ready, `Problem` saying why.
    qint64 CopyVisit(const VisitRecord& visit, const QList<VisitEventRecord>& events);

    // Reading.
    std::optional<VisitRecord> Visit(qint64 id) const;
    // A visit by its identity, only when it is of the ECU `serial`.
    std::optional<VisitRecord> FindVisit(qint32 serial, const QString& uuid) const;
    QList<VisitRecord> Visits(qint32 serial) const;
    // The visit of the ECU written last to this store other than `except` (by the store's
    // own order, not by a clock that may have been set back).
    std::optional<VisitRecord> LastVisit(qint32 serial, const QString& except = {}) const;
    QList<VisitEventRecord> Events(qint64 visit) const;
    // Every ECU by serial number; `search` (when not empty) matches the serial number's
    // digits or part of the car name of its last visit that named one.
    QList<EcuRecord> Ecus(const QString& search = {}) const;
    // Visits that ended (or were cut short) and are not yet marked as sent (kept while a
    // server was away).
    QList<qint64> UnsentVisits() const;
    // Marks the open visits whose program run has ended (a crash, a kill) as cut short, so
    // they are sent with their end unknown; visits of a program still running are left.
    // Returns how many.
    int EndCutVisits();
    bool MarkSent(qint64 visit);

    // How the visit left the ECU: its end configuration, or when it was cut short, the
    // downloaded one with every acknowledged change applied. Empty when what is stored is
    // damaged.
    QByteArray LeftConfiguration(qint64 visit) const;
    QByteArray LeftConfiguration(const VisitRecord& visit) const;

    QString ConnectionName() const { return m_name; }

private:
    // One attempt at opening, after the driver and the file were checked.
    State openOnce(const HistoryLocation& location, int upToVersion);
    bool checkSqliteFile(const QString& path);
    bool checkOwnership();
    qint64 insertVisit(const VisitRecord& visit);
    bool migrate(int upTo);
    bool giveVisitsIdentities();
    qint64 visitRow(const QString& uuid) const;
    bool fail(State state, const QString& problem);
    bool failQuery(const class QSqlQuery& query);
    QString ddl(const char* text) const;

    // Less free space than this, with the file's journal failing, is a full disk.
    static constexpr qint64 MinimumFreeBytes = 64 * 1024;

    QString m_name;
    QString m_file; // the SQLite file; empty for a server
    State m_state = State::Closed;
    QString m_problem;
    bool m_server = false;
};
