/*
 * Runs a timed link test over a ComPort and turns its figures into a report. LinkTestRun owns the
 * port and a LinkTest. On each timer tick it asks the LinkTest what to do and writes the frame it
 * gets. The first flag after that frame starts a read, and each finished read is passed back, so
 * the LinkTest does the counting. finish is the only way out, reached by Stop, by the test's end,
 * by a lost port or, queued, by a failed open. After a failed open the run records the system's
 * error, whether the name is no terminal, and who holds the port.
 */
#include "serial/LinkTestRun.h"

#include "runtime/Translator.h"
#include "serial/PortHolder.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <cmath>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString deviceOf(const QString& portName)
{
    // QSerialPortInfo turns a short name such as ttyUSB0 into its device path. A name it does not
    // know is used as it stands.
    const QString location = QSerialPortInfo(portName).systemLocation();
    return location.isEmpty() ? portName : location;
}

// A name that opens as something other than a terminal (/dev/null, a file) is no serial
// port, whichever program also has it open. Unknown (false) when it cannot be looked at.
bool isNoSerialPort(const QString& portName)
{
#if defined(__unix__) || defined(__APPLE__)
    const QByteArray device = QFileInfo(deviceOf(portName)).absoluteFilePath().toLocal8Bit();
    struct stat st {};
    if (::stat(device.constData(), &st) != 0)
        return false;
    // Anything but a character device, such as a regular file, is no serial port, and it is not
    // opened.
    if (!S_ISCHR(st.st_mode))
        return true;
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming the controlling terminal. A refused open leaves the answer unknown.
    const int fd = ::open(device.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return !terminal;
#else
    Q_UNUSED(portName);
    return false;
#endif
}

} // namespace

LinkTestRun::LinkTestRun(std::unique_ptr<ComPort> port, const QString& portName, int exchanges,
                         QObject* parent)
    : QObject(parent), m_port(std::move(port)), m_portName(portName), m_test(exchanges)
{
    // The port is owned by m_port alone; a Qt parent would also delete it.
    m_port->setParent(nullptr);
    // The port emits ReadFinished only after GapMs of quiet, so each reply is allowed that tail.
    m_test.SetReplyTailMs(ComPort::GapMs);
    m_timer.setInterval(LinkTest::IntervalMs);
    // A precise timer keeps ticks close to IntervalMs, so the timings are not skewed by a coarse
    // timer.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LinkTestRun::tick);
    connect(m_port.get(), &ComPort::RxFlag, this, &LinkTestRun::onFlag);
    connect(m_port.get(), &ComPort::ReadFinished, this, &LinkTestRun::onReadFinished);
}

LinkTestRun::~LinkTestRun()
{
    // Disconnected first, so nothing the port emits while closing reaches a run being destroyed.
    m_port->disconnect(this);
    m_port->Close();
}

void LinkTestRun::Start()
{
    // Set before the open, so the queued finish below is not stopped by its guard.
    m_running = true;
    m_clock.start();
    m_opened = m_port->Open(m_portName);
    if (!m_opened) {
        m_openError = m_port->LastError();
        if (!m_port->AccessHint().isEmpty())
            m_openError += QLatin1Char('\n') + m_port->AccessHint();
        // The holder is looked up only for a name that may still be a serial port.
        m_notSerial = isNoSerialPort(m_portName);
        if (!m_notSerial)
            m_holder = PortHolder(m_portName);
        // Queued, so finished is emitted only after Start has returned, as after a real test.
        QMetaObject::invokeMethod(this, &LinkTestRun::finish, Qt::QueuedConnection);
        return;
    }
    m_timer.start();
    // The first frame goes out at once rather than one interval later.
    tick();
}

void LinkTestRun::Stop()
{
    if (m_running)
        finish();
}

void LinkTestRun::tick()
{
    // A port that went away (an adapter pulled out) ends the test: nothing more can come.
    if (!m_port->IsOpen()) {
        m_lost = true;
        finish();
        return;
    }
    const LinkTest::Action action = m_test.OnTick(m_clock.elapsed(), m_port->Reading());
    if (action.kind == LinkTest::Action::Finished) {
        finish();
        return;
    }
    if (action.kind != LinkTest::Action::Write)
        return;
    // A write that fails leaves the exchange unanswered; when the device is gone with it,
    // the test ends.
    if (!m_port->Write(action.bytes, int(action.count)) &&
        !QFileInfo::exists(deviceOf(m_portName))) {
        m_lost = true;
        finish();
        return;
    }
    m_test.OnFrameWritten(m_clock.elapsed());
    // Armed only after the write, so a flag that came earlier does not start a read for this
    // frame.
    m_awaitingFlag = true;
    emit progress(m_test.ExchangesDone(), m_test.Exchanges());
}

void LinkTestRun::onFlag()
{
    // Only the first flag after a frame starts a read, as in the program's own link.
    if (!m_awaitingFlag || m_port->Reading())
        return;
    m_awaitingFlag = false;
    // Reads at most one frame area's bytes.
    m_port->StartRead(FRAME_RECORD::FrameAreaSize);
}

void LinkTestRun::onReadFinished(const QByteArray& bytes)
{
    // The elapsed time lets the LinkTest measure the round trip from OnFrameWritten.
    m_test.OnReply(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                   m_clock.elapsed());
}

void LinkTestRun::finish()
{
    // Stop, tick and the queued call may all reach here; the guard makes it run once.
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    // Any read in progress is cancelled before the port closes.
    m_port->CancelRead();
    m_port->Close();
    emit finished();
}

LinkTestFigures LinkTestRun::Figures() const
{
    // Before Start the clock is invalid, and the figures are taken at time 0.
    LinkTestFigures f = m_test.Figures(m_clock.isValid() ? m_clock.elapsed() : 0);
    f.portOpened = m_opened;
    // These open-failure flags count only when the open failed.
    f.portHeld = !m_opened && !m_holder.isEmpty();
    f.notSerial = !m_opened && m_notSerial;
    f.portLost = m_lost;
    return f;
}

QString LinkTestRun::ReportText() const
{
    return LinkTestReportText(m_portName, Figures(), m_holder, m_openError);
}

namespace {

QString percentOf(int part, int whole)
{
    // 3 of 40 gives "7.5%", 12 of 40 gives "30%", and a whole of 0 gives "0%".
    const double share = whole > 0 ? 100.0 * part / whole : 0.0;
    // One decimal below ten per cent, where a single exchange shows.
    return QString::number(share, 'f', share > 0 && share < 10 ? 1 : 0) + QLatin1Char('%');
}

QString verdictText(LinkVerdict verdict, const QString& portName, const QString& holder)
{
    switch (verdict) {
    case LinkVerdict::Healthy:
        return Translate(QStringLiteral("The link is healthy."));
    case LinkVerdict::PortMissing:
        return Translate(
                   QStringLiteral(
                       "The port %1 cannot be opened. Check the port name (Options), that the "
                       "USB-serial adapter is plugged in, and that you may use the port."))
            .arg(portName);
    case LinkVerdict::PortBusy:
        return Translate(QStringLiteral("Another program holds the port: %1. Close it, then "
                                        "test again."))
            .arg(holder);
    case LinkVerdict::NotSerial:
        return Translate(QStringLiteral("%1 is not a serial port. Choose the port of the "
                                        "USB-serial adapter (Options), then test again."))
            .arg(portName);
    case LinkVerdict::PortLost:
        return Translate(QStringLiteral("The port went away during the test: the USB-serial "
                                        "adapter was pulled out or lost its power. Plug it in, "
                                        "then test again."));
    case LinkVerdict::Silent:
        return Translate(QStringLiteral(
            "No reply at all. Check that this is the ECU's port, that the ECU has power "
            "(ignition on) and that the cable is plugged in at both ends."));
    case LinkVerdict::Damaged:
        return Translate(QStringLiteral(
            "Replies arrive damaged. Check for interference (keep the cable away from the "
            "ignition leads), the ECU's ground connection, and try another USB-serial "
            "adapter."));
    case LinkVerdict::Late:
        return Translate(QStringLiteral(
            "Replies come late or in bursts. Set the USB-serial adapter's latency lower (for "
            "example 1 ms, in the adapter's driver settings) or try another adapter."));
    case LinkVerdict::Missing:
        return Translate(QStringLiteral(
            "Some replies never come. Check the plugs and the cable for a loose contact and "
            "the ECU's power supply."));
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace

QString LinkTestReportText(const QString& portName, const LinkTestFigures& f, const QString& holder,
                           const QString& openError)
{
    // The verdict comes from the figures alone; the port name and holder only fill in its text.
    const LinkVerdict verdict = JudgeLink(f);
    QStringList lines;
    lines << Translate(QStringLiteral("Link test on port %1")).arg(portName);
    // Counts are listed only when the port opened. Otherwise the system's error is shown, if there
    // is one.
    if (f.portOpened) {
        lines << Translate(QStringLiteral("Exchanges: %1")).arg(f.exchanges)
              << Translate(QStringLiteral("Replies: %1 (%2)"))
                     .arg(f.accepted)
                     .arg(percentOf(f.accepted, f.exchanges))
              << Translate(QStringLiteral("Damaged replies: %1 (%2)"))
                     .arg(f.damaged)
                     .arg(percentOf(f.damaged, f.exchanges))
              << Translate(QStringLiteral("Missing replies: %1 (%2)"))
                     .arg(f.missing)
                     .arg(percentOf(f.missing, f.exchanges))
              << Translate(QStringLiteral("Late replies: %1 (%2)"))
                     .arg(f.late)
                     .arg(percentOf(f.late, f.exchanges));
        // A negative median means no round trip was measured.
        if (f.roundTripMedianMs >= 0)
            lines << Translate(QStringLiteral("Round trip: median %1 ms, 95th percentile %2 ms"))
                         .arg(f.roundTripMedianMs)
                         .arg(f.roundTripP95Ms);
        else
            lines << Translate(QStringLiteral("Round trip: no reply to measure"));
    } else if (!openError.isEmpty()) {
        lines << Translate(QStringLiteral("The system says: %1")).arg(openError);
    }
    // An empty line sets the verdict apart from the figures.
    lines << QString()
          << Translate(QStringLiteral("Verdict: %1")).arg(verdictText(verdict, portName, holder));
    return lines.join(QLatin1Char('\n'));
}
