#pragma once

#include "link/LinkTest.h"
#include "serial/ComPort.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// A link test run on a port with the program's own reading: opens the port, questions the
// ECU on a timer, and tells its progress and its end. The event loop keeps running, so a
// window stays responsive for the half minute it takes.
class LinkTestRun : public QObject
{
    Q_OBJECT
public:
    LinkTestRun(std::unique_ptr<ComPort> port, const QString& portName,
                int exchanges = LinkTest::DefaultExchanges, QObject* parent = nullptr);
    ~LinkTestRun() override;

    // Opens the port and starts; a port that does not open finishes the run at once (after
    // this call returns).
    void Start();
    // Ends the run now, with what was measured so far.
    void Stop();
    bool Running() const { return m_running; }

    int ExchangesDone() const { return m_test.ExchangesDone(); }
    int Exchanges() const { return m_test.Exchanges(); }
    LinkTestFigures Figures() const;
    LinkVerdict Verdict() const { return JudgeLink(Figures()); }
    // The report an installer reads out to support.
    QString ReportText() const;

signals:
    void progress(int done, int total);
    void finished();

private:
    void tick();
    void onFlag();
    void onReadFinished(const QByteArray& bytes);
    void finish();

    std::unique_ptr<ComPort> m_port;
    QString m_portName;
    LinkTest m_test;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_running = false;
    bool m_opened = false;
    bool m_awaitingFlag = false;
    bool m_lost = false;
    bool m_notSerial = false;
    QString m_openError;
    QString m_holder;
};

// The report of a link test, in the program's language.
QString LinkTestReportText(const QString& portName, const LinkTestFigures& figures,
                           const QString& holder, const QString& openError);
