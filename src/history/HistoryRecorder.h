#pragma once

#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/VisitRules.h"
#include "model/NodePath.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class EcuConnection;

class HistoryRecorder;
// For windows: records the event when the program keeps a history.
void RecordVisitEvent(HistoryRecorder* history, VisitRules::EventKind kind,
                      const QString& detail = {});

// Records each visit of an ECU as it happens: opened when the ECU is identified, every
// acknowledged change and every event the windows report, closed on disconnect or quit.
// Writes go through the writer's thread; the window reads through its own connection.
// A store that cannot be used is said once, and the program goes on without history.
class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int SendIntervalMs = 60000;
    // A link back to the same ECU within this long continues its visit.
    static constexpr int ContinueVisitWithinMs = int(VisitRules::ContinueVisitWithinMs);

    explicit HistoryRecorder(EcuConnection& ecu, QObject* parent = nullptr);
    ~HistoryRecorder() override;

    // Where the history is: Setup.ini's server when set, else the local file. A server whose
    // port is no port number is not used: `problem` says so, with the range.
    static HistoryLocation ConfiguredLocation(QString* problem = nullptr);
    // The local file: the program's data folder (beside the program in a build folder).
    static QString LocalFile();

    void Open(const HistoryLocation& location);
    bool Available() const { return m_local.Ready() || m_server.Ready(); }
    QString Problem() const { return m_local.Problem(); }
    // For reading on the window's thread: the server's history when one is set and answers,
    // else this PC's own. A server that went away is found again by the writer's checks.
    HistoryStore& Reader();
    const HistoryLocation& Location() const { return m_location; }
    // Whether `Reader` reads the server (as it last found it).
    bool ShowsServer() const { return m_location.IsServer() && m_server.Ready(); }
    // Which history the windows show, for the history window; empty without a server.
    QString SourceText() const;
    // What is wrong with the history while it lasts (the disk is full, another program holds
    // the file), for a status line; empty when all is well.
    QString StatusText() const;
    // Writes wait in memory for the disk to have room or the file to be free: they are lost
    // if the program ends.
    bool WritesWaiting() const { return m_waiting != Waiting::No; }
    // What the quit question says of them.
    QString WritesWaitingText() const;
    // How often the server is looked for and writes kept from a full disk are tried again
    // (tests shorten them).
    void SetRetryInterval(int ms);

    // Events only a window knows of; nothing happens without an open visit.
    void Record(VisitRules::EventKind kind, const QString& detail = {});
    // A settings file named the car: the visit takes its name.
    void RecordFile(VisitRules::EventKind kind, const QString& path);
    // Closes the open visit with the configuration as the ECU acknowledged it; a visit whose
    // link is down ends when it was lost.
    void EndVisit();
    // How long a lost link may stay down and still continue the visit (tests shorten it).
    void SetContinueWithin(int ms);
    // Waits for the writes queued so far.
    void Flush() { m_writer.Flush(); }

    bool VisitOpen() const { return m_visitOpen; }
    qint32 Serial() const { return m_serial; }
    // The open visit as it began (its identity, the ECU's serial number, the configuration it
    // found), whether or not it is written yet; nothing without an open visit.
    std::optional<VisitRecord> OpenVisit() const;
    // The open visit's identity; empty without one.
    QString CurrentVisit() const { return m_visitOpen ? m_visit.uuid : QString(); }
    // The main window's history line in the program's language now: "Last seen ...", saying
    // when it comes from this PC's history for want of the server, then the status line
    // while there is one; empty when nothing is known.
    QString LastSeenText() const;
    // What the open visit knows for its report.
    QString Car() const { return m_car; }
    bool ErrorsRead() const { return m_errorsRead; }
    QList<int> ErrorCodes() const { return m_errorCodes; }
    // Every code the visit read, and which were deleted after: the report's list.
    const VisitRules::ErrorCodesSeen& ErrorsSeen() const { return m_errorsSeen; }
    bool PasswordSet() const { return m_passwordSet; }

    // The connection's events, public so that a scenario can drive them.
    void EcuIdentified();
    void ChangeAcknowledged(NodePath node, const QByteArray& bytes);
    void ConfigurationRead(int group);
    void ErrorListRead();
    void EcuDisconnected();

signals:
    void lastSeenChanged(const QString& text);
    // `StatusText` or which history is shown changed.
    void statusChanged(const QString& text);
    // Something is wrong with the history; said once per problem.
    void problem(const QString& text);

private:
    enum class Waiting
    {
        No,
        DiskFull,
        Busy,
    };
    void sayOnce(const QString& text);
    void recordPasswordAsked();
    void setWaiting(Waiting waiting);
    void serverFound(bool reachable);

    EcuConnection& m_ecu;
    mutable HistoryWriter m_writer;
    HistoryStore m_local;  // this PC's history, where every visit is written first
    HistoryStore m_server; // the shared one, when set
    Waiting m_waiting = Waiting::No;
    HistoryLocation m_location;
    QTimer m_sendTimer;
    QTimer m_continueTimer;
    int m_continueWithinMs = ContinueVisitWithinMs;
    // When the link of the open visit was lost; invalid while it is up.
    QDateTime m_lostAt;
    VisitRules::AcknowledgedConfiguration m_acknowledged;
    VisitRecord m_visit; // the open visit as it began
    bool m_visitOpen = false;
    // The ECU asked for its password before it said who it is: the visit it opens records it.
    bool m_passwordAsked = false;
    qint32 m_serial = 0;
    // What the last visit of this ECU was, kept apart from its words so that a change of
    // language words it anew.
    enum class LastSeen
    {
        Unknown,
        FirstVisit,
        Seen,
        Damaged, // what the last visit stored cannot be read as settings
    };
    LastSeen m_lastSeen = LastSeen::Unknown;
    QString m_lastSeenWhen;
    qsizetype m_lastSeenDiffer = 0;
    bool m_lastSeenLocal = false; // read from this PC's history while the server was away
    QString m_car;
    bool m_errorsRead = false;
    QList<int> m_errorCodes;
    VisitRules::ErrorCodesSeen m_errorsSeen;
    QString m_errorsText;
    bool m_passwordSet = false;
    QString m_said;
};
