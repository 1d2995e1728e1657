#include "history/HistoryRecorder.h"

#include "connection/EcuConnection.h"
#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "live/Errors.h"
#include "model/Nodes.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <algorithm>

namespace {

QByteArray toBytes(const VisitRules::Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QString ecuTypeOf(const CONTROLLER_BLOCK& b)
{
    return b.ECU_Channel_Count == 4 ? QStringLiteral("OX704S") : QStringLiteral("OX708S");
}

QString firmwareOf(const CONTROLLER_BLOCK& b)
{
    return QString::fromStdString(VisitRules::FirmwareText(b));
}

// The block as the ECU holds it. The installer's changes it has not acknowledged yet are left
// out, so each is recorded, with its old value, when the ECU does acknowledge it: their bytes
// come from `acknowledged` (the visit's own record) when given, else from what the ECU last
// said (a write cut off by a lost link may have reached it all the same).
CONTROLLER_BLOCK heldByEcu(EcuConnection& ecu, const CONTROLLER_BLOCK* acknowledged)
{
    CONTROLLER_BLOCK block = ecu.Block();
    const EcuImage& image = ecu.Image();
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    const auto* kept = reinterpret_cast<const uint8_t*>(acknowledged);
    for (size_t b = 0; b < image.Owed().size(); ++b)
        if (image.Owed().test(b) && (kept || image.Known().test(b)))
            bytes[b] = kept ? kept[b] : image.Confirmed()[b];
    return block;
}

QString serverAwayText()
{
    return Translate(QStringLiteral("The history server cannot be reached; visits are kept on "
                                    "this PC and sent when it is back."));
}

QString dateOf(const CONTROLLER_BLOCK& b)
{
    const qsizetype n = std::find(b.ECU_Date, b.ECU_Date + sizeof b.ECU_Date, '\0') - b.ECU_Date;
    return QString::fromLatin1(b.ECU_Date, n).trimmed();
}

} // namespace

void RecordVisitEvent(HistoryRecorder* history, VisitRules::EventKind kind, const QString& detail)
{
    if (!history)
        return;
    if (kind == VisitRules::EventKind::FileLoaded || kind == VisitRules::EventKind::FileSaved)
        history->RecordFile(kind, detail);
    else
        history->Record(kind, detail);
}

HistoryRecorder::HistoryRecorder(EcuConnection& ecu, QObject* parent) : QObject(parent), m_ecu(ecu)
{
    connect(&ecu, &EcuConnection::identityReceived, this, &HistoryRecorder::EcuIdentified);
    connect(&ecu, &EcuConnection::changeAcknowledged, this, &HistoryRecorder::ChangeAcknowledged);
    connect(&ecu, &EcuConnection::disconnected, this, &HistoryRecorder::EcuDisconnected);
    // A read of group 1 or 2 (after autocalibration) shows what the ECU holds now.
    ecu.Replies().Listen(Nodes::Configuration, this, [this] { ConfigurationRead(1); });
    ecu.Replies().Listen(Nodes::Calibration, this, [this] { ConfigurationRead(2); });
    ecu.Replies().Listen(Nodes::ErrorList, this, [this] { ErrorListRead(); });
    connect(&m_writer, &HistoryWriter::failed, this, &HistoryRecorder::sayOnce);
    connect(&m_writer, &HistoryWriter::refused, this, &HistoryRecorder::sayOnce);
    connect(&m_writer, &HistoryWriter::serverUnreachable, this,
            [this] { sayOnce(serverAwayText()); });
    connect(&m_writer, &HistoryWriter::serverReachable, this, &HistoryRecorder::serverFound);
    connect(&m_writer, &HistoryWriter::full, this, [this] { setWaiting(Waiting::DiskFull); });
    connect(&m_writer, &HistoryWriter::busy, this, [this] { setWaiting(Waiting::Busy); });
    connect(&m_writer, &HistoryWriter::written, this, [this] {
        // A file that could not be opened at the start is read now that it opens.
        if (!m_local.Ready()) {
            HistoryLocation local = m_location;
            local.server.clear();
            m_local.Open(local);
        }
        setWaiting(Waiting::No);
    });
    // Kept visits go to the server when it is back.
    m_sendTimer.setInterval(SendIntervalMs);
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { m_writer.SendKept(m_location); });
    m_continueTimer.setSingleShot(true);
    connect(&m_continueTimer, &QTimer::timeout, this, &HistoryRecorder::EndVisit);
    // An ECU that asks for its password has one; it asks before it says who it is, so the
    // visit it opens (or goes on with) records it.
    connect(&ecu, &EcuConnection::passwordRequired, this, [this] { m_passwordAsked = true; });
}

HistoryRecorder::~HistoryRecorder()
{
    EndVisit();
    m_writer.Flush();
}

QString HistoryRecorder::LocalFile()
{
    QString program = ProgramFolder();
    QString folder = program;
    if (IsInstalledLayout(program) || !QFileInfo(program).isWritable())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/ox700s");
    return folder + QStringLiteral("/history.sqlite");
}

HistoryLocation HistoryRecorder::ConfiguredLocation(QString* problem)
{
    HistoryLocation location;
    location.sqliteFile = LocalFile();
    const IniFile ini = IniFile::Load(SetupIniPath().toStdString());
    auto read = [&](const SetupKeys::Key& key) {
        return QString::fromStdString(ini.ReadString(key.section, key.name, "")).trimmed();
    };
    location.server = read(SetupKeys::HistoryServer);
    location.database = read(SetupKeys::HistoryDatabase);
    location.user = read(SetupKeys::HistoryUser);
    const std::optional<long long> port = ini.ReadInteger(
        SetupKeys::HistoryPort.section, SetupKeys::HistoryPort.name, SetupKeys::DefaultHistoryPort,
        SetupKeys::LowestPort, SetupKeys::HighestPort);
    if (port) {
        location.port = int(*port);
    } else if (location.IsServer()) {
        // Cut to fit, 4295022728 would be port 55432 of some other service.
        location.server.clear();
        if (problem)
            *problem = Translate(QStringLiteral("The history server's port in the settings "
                                                "file, %1, is not a port number from %2 to %3; "
                                                "the history is kept on this PC until it is "
                                                "mended in the options."))
                           .arg(read(SetupKeys::HistoryPort))
                           .arg(SetupKeys::LowestPort)
                           .arg(SetupKeys::HighestPort);
    }
    return location;
}

void HistoryRecorder::Open(const HistoryLocation& location)
{
    m_location = location;
    // Visits are always written here first; a server gets each once it has ended. Checked and
    // migrated on this thread first, so the writer never touches a refused file.
    HistoryLocation local = location;
    local.server.clear();
    const HistoryStore::State localState = m_local.Open(local);
    const bool localReady = localState == HistoryStore::State::Ready;
    // A disk full or a file held by another program at the start: what happens is kept in
    // memory by the writer and written once the file opens.
    const bool localWaits =
        localState == HistoryStore::State::Full || localState == HistoryStore::State::Locked;
    if (localWaits)
        setWaiting(localState == HistoryStore::State::Full ? Waiting::DiskFull : Waiting::Busy);
    else if (!localReady)
        sayOnce(m_local.Problem());
    if (location.IsServer()) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            // Nothing to look for until the driver is installed: said once, never again.
            m_location.server.clear();
            if (localReady)
                sayOnce(Translate(QStringLiteral("The PostgreSQL driver of the history server is "
                                                 "not installed; the history is kept on this "
                                                 "PC only.")));
        } else if (m_server.Open(location) != HistoryStore::State::Ready) {
            sayOnce(serverAwayText());
        }
    }
    if (!localReady && !localWaits)
        return;
    m_writer.Open(local);
    if (m_location.IsServer()) {
        m_writer.SendKept(m_location);
        m_sendTimer.start();
    }
}

HistoryStore& HistoryRecorder::Reader()
{
    if (!m_location.IsServer())
        return m_local;
    if (m_server.Ready() && !m_server.Check()) {
        // Dropped by a server that restarted: opened anew at once. One still away is looked
        // for by the writer's checks, never here, so the window never waits for it.
        m_server.Open(m_location);
        if (!m_server.Ready())
            emit statusChanged(StatusText());
    }
    return m_server.Ready() ? m_server : m_local;
}

void HistoryRecorder::serverFound(bool reachable)
{
    if (!reachable || !m_location.IsServer() || m_server.Ready())
        return;
    if (m_server.Open(m_location) == HistoryStore::State::Ready)
        emit statusChanged(StatusText());
}

void HistoryRecorder::SetRetryInterval(int ms)
{
    m_sendTimer.setInterval(ms);
    m_writer.SetRetryInterval(ms);
}

QString HistoryRecorder::SourceText() const
{
    if (!m_location.IsServer())
        return {};
    return ShowsServer() ? Translate(QStringLiteral("Shown: the history on the server."))
                         : Translate(QStringLiteral("Shown: this PC's history, not the server's."));
}

QString HistoryRecorder::StatusText() const
{
    switch (m_waiting) {
    case Waiting::No:
        break;
    case Waiting::DiskFull:
        return HistoryStore::DiskFullText();
    case Waiting::Busy:
        return HistoryStore::BusyText();
    }
    return {};
}

QString HistoryRecorder::WritesWaitingText() const
{
    switch (m_waiting) {
    case Waiting::No:
        break;
    case Waiting::DiskFull:
        return Translate(QStringLiteral("History is not being written: the disk is full.\nWhat "
                                        "waits in memory is lost if the program ends now."));
    case Waiting::Busy:
        return Translate(QStringLiteral("History is not being written: another program holds "
                                        "its file.\nWhat waits in memory is lost if the program "
                                        "ends now."));
    }
    return {};
}

void HistoryRecorder::setWaiting(Waiting waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    emit statusChanged(StatusText());
    emit lastSeenChanged(LastSeenText());
}

void HistoryRecorder::sayOnce(const QString& text)
{
    if (text.isEmpty() || text == m_said)
        return;
    m_said = text;
    emit problem(text);
}

std::optional<VisitRecord> HistoryRecorder::OpenVisit() const
{
    if (!m_visitOpen)
        return std::nullopt;
    return m_visit;
}

QString HistoryRecorder::LastSeenText() const
{
    QString text;
    switch (m_lastSeen) {
    case LastSeen::Unknown:
        break;
    case LastSeen::FirstVisit:
        text = Translate(QStringLiteral("First visit of this ECU."));
        break;
    case LastSeen::Seen:
        text =
            Translate(QStringLiteral("Last seen %1.")).arg(m_lastSeenWhen) + QLatin1Char(' ') +
            (m_lastSeenDiffer == 0 ? Translate(QStringLiteral("Settings as that visit left them."))
             : m_lastSeenDiffer == 1
                 ? Translate(QStringLiteral("One setting differs from how that visit left it."))
                 : Translate(QStringLiteral("%1 settings differ from how that visit left them."))
                       .arg(m_lastSeenDiffer));
        break;
    case LastSeen::Damaged:
        text = Translate(QStringLiteral("Last seen %1.")).arg(m_lastSeenWhen) + QLatin1Char(' ') +
               Translate(QStringLiteral("The settings stored for that visit are damaged; they "
                                        "are not compared."));
        break;
    }
    if (!text.isEmpty() && m_lastSeenLocal)
        text += QLatin1Char(' ') + Translate(QStringLiteral("(From this PC's history, not the "
                                                            "server's.)"));
    const QString status = StatusText();
    if (!status.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + status;
    return text;
}

void HistoryRecorder::EcuIdentified()
{
    const bool sameEcu = m_acknowledged.Valid() && m_ecu.Block().ECU_Serial_Number == m_serial;
    // Changes made for this ECU and still owed to it keep the old values the visit knows.
    const CONTROLLER_BLOCK previous = m_acknowledged.Block();
    const CONTROLLER_BLOCK acknowledged = heldByEcu(m_ecu, sameEcu ? &previous : nullptr);
    // The same ECU answering again, on the same link or after a short loss (a link test, a
    // restart after a store), is the same visit.
    if (m_visitOpen && sameEcu &&
        (!m_lostAt.isValid() ||
         m_lostAt.msecsTo(QDateTime::currentDateTimeUtc()) <= m_continueWithinMs)) {
        m_lostAt = QDateTime();
        m_continueTimer.stop();
        m_acknowledged.Reset(acknowledged);
        recordPasswordAsked();
        return;
    }
    EndVisit();
    const CONTROLLER_BLOCK block = heldByEcu(m_ecu, nullptr);
    m_serial = block.ECU_Serial_Number;
    m_car.clear();
    m_errorsRead = false;
    m_errorCodes.clear();
    m_errorsSeen = {};
    m_errorsText.clear();
    m_acknowledged.Reset(acknowledged);
    const VisitRules::Bytes configuration = VisitRules::ConfigurationOf(block);

    m_lastSeen = LastSeen::Unknown;
    HistoryStore& reader = Reader();
    m_lastSeenLocal = m_location.IsServer() && &reader == &m_local;
    if (reader.Ready()) {
        if (const std::optional<VisitRecord> last = reader.LastVisit(m_serial)) {
            const QByteArray left = reader.LeftConfiguration(*last);
            m_lastSeenWhen =
                last->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            // A stored configuration of the wrong length says nothing of what differs.
            if (left.size() != qsizetype(VisitRules::ConfigurationSize)) {
                m_lastSeen = LastSeen::Damaged;
            } else {
                m_lastSeenDiffer =
                    qsizetype(VisitRules::CompareConfigurations(
                                  VisitRules::Bytes(left.begin(), left.end()), configuration)
                                  .size());
                m_lastSeen = LastSeen::Seen;
            }
        } else {
            m_lastSeen = LastSeen::FirstVisit;
        }
    }
    emit lastSeenChanged(LastSeenText());

    VisitRecord visit;
    visit.serial = m_serial;
    visit.ecuType = ecuTypeOf(block);
    visit.firmware = firmwareOf(block);
    visit.firmwareDate = dateOf(block);
    visit.started = QDateTime::currentDateTimeUtc();
    visit.configuration = toBytes(configuration);
    visit.identity = toBytes(VisitRules::IdentityOf(block));
    // Its identity from its first moment: every write of it, and every look-up of "this
    // visit" in any store, goes by it.
    visit.uuid = HistoryStore::NewVisitUuid();
    m_visit = visit;
    m_visitOpen = true;
    m_passwordSet = false;
    m_writer.Post([visit](HistoryStore& store) { store.BeginVisit(visit); });
    recordPasswordAsked();
}

void HistoryRecorder::recordPasswordAsked()
{
    if (!m_passwordAsked)
        return;
    m_passwordAsked = false;
    m_passwordSet = true;
    Record(VisitRules::EventKind::PasswordAsked);
}

void HistoryRecorder::ChangeAcknowledged(NodePath node, const QByteArray& bytes)
{
    if (!m_visitOpen)
        return;
    // Commands are recorded by what they did, never by their bytes (5.10 is a password).
    switch (VisitRules::CommandOf(node, bytes.isEmpty() ? 0 : uint8_t(bytes[0]))) {
    case VisitRules::Command::None:
        break;
    case VisitRules::Command::Store:
        Record(VisitRules::EventKind::Stored);
        return;
    case VisitRules::Command::Factory:
        Record(VisitRules::EventKind::FactorySettings);
        return;
    case VisitRules::Command::Password:
        Record(VisitRules::EventKind::PasswordSet);
        return;
    case VisitRules::Command::DeleteErrors:
        Record(VisitRules::EventKind::ErrorsDeleted);
        return;
    case VisitRules::Command::Other:
        return;
    }
    const VisitRules::Bytes old = m_acknowledged.Acknowledge(
        node, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    const VisitRules::Bytes now(bytes.begin(), bytes.end());
    if (VisitRules::CompareNodeBytes(node, old, now).empty())
        return;
    VisitEventRecord event;
    event.at = QDateTime::currentDateTimeUtc();
    event.kind = QLatin1String(VisitRules::EventKindText(VisitRules::EventKind::Change));
    event.node = QString::fromStdString(node.text());
    event.oldBytes = toBytes(old);
    event.newBytes = bytes;
    m_writer.Post([event, id = m_visit.uuid](HistoryStore& store) { store.AddEvent(id, event); });
}

void HistoryRecorder::ConfigurationRead(int group)
{
    // While the link is down the next reply may come from another ECU: its identity decides.
    if (!m_visitOpen || m_lostAt.isValid())
        return;
    // The block's group has just been filled from the ECU: that is what the ECU holds.
    CONTROLLER_BLOCK block = m_acknowledged.Block();
    const CONTROLLER_BLOCK read = heldByEcu(m_ecu, &block);
    const size_t from = group == 1 ? 0 : offsetof(CONTROLLER_BLOCK, CHANGE_OVER_RPM_ON);
    const size_t to =
        group == 1 ? offsetof(CONTROLLER_BLOCK, CHANGE_OVER_RPM_ON) : VisitRules::ConfigurationSize;
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + from,
                reinterpret_cast<const uint8_t*>(&read) + from, to - from);
    m_acknowledged.Reset(block);
}

void HistoryRecorder::ErrorListRead()
{
    // The diagnostics window reads the list over and over: only a new list is news.
    QStringList codes;
    for (uint8_t code : ERRORS::ListedCodes(m_ecu.Block().ERROR_List))
        codes.append(QString::number(code));
    const QString text = codes.join(QLatin1Char(' '));
    if (m_visitOpen && (!m_errorsRead || text != m_errorsText)) {
        m_errorsText = text;
        Record(VisitRules::EventKind::ErrorsRead, text);
    }
}

void HistoryRecorder::Record(VisitRules::EventKind kind, const QString& detail)
{
    if (!m_visitOpen)
        return;
    if (kind == VisitRules::EventKind::ErrorsRead) {
        m_errorsRead = true;
        m_errorCodes.clear();
        for (const QString& code : detail.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            m_errorCodes.append(code.toInt());
        m_errorsSeen.Read(VisitRules::ErrorCodesOfDetail(detail.toStdString()));
    } else if (kind == VisitRules::EventKind::ErrorsDeleted) {
        m_errorCodes.clear();
        m_errorsSeen.Deleted();
    } else if (kind == VisitRules::EventKind::PasswordSet) {
        m_passwordSet = true;
    }
    VisitEventRecord event;
    event.at = QDateTime::currentDateTimeUtc();
    event.kind = QLatin1String(VisitRules::EventKindText(kind));
    event.detail = detail;
    m_writer.Post([event, id = m_visit.uuid](HistoryStore& store) { store.AddEvent(id, event); });
}

void HistoryRecorder::RecordFile(VisitRules::EventKind kind, const QString& path)
{
    if (!m_visitOpen)
        return;
    Record(kind, path);
    const QString car = QFileInfo(path).completeBaseName();
    m_car = car;
    m_writer.Post([car, id = m_visit.uuid](HistoryStore& store) { store.SetCar(id, car); });
}

void HistoryRecorder::EcuDisconnected()
{
    // The visit waits for the ECU to come back; it ends when the link was lost, if it does not.
    if (!m_visitOpen || m_lostAt.isValid())
        return;
    m_lostAt = QDateTime::currentDateTimeUtc();
    m_continueTimer.start(m_continueWithinMs);
}

void HistoryRecorder::SetContinueWithin(int ms)
{
    m_continueWithinMs = ms;
}

void HistoryRecorder::EndVisit()
{
    m_continueTimer.stop();
    if (!m_visitOpen)
        return;
    m_visitOpen = false;
    m_passwordSet = false;
    const QByteArray configuration = toBytes(m_acknowledged.Configuration());
    const QDateTime at = m_lostAt.isValid() ? m_lostAt : QDateTime::currentDateTimeUtc();
    m_lostAt = QDateTime();
    m_writer.Post([configuration, at, id = m_visit.uuid](HistoryStore& store) {
        store.EndVisit(id, at, configuration);
    });
    if (m_location.IsServer())
        m_writer.SendKept(m_location);
}
