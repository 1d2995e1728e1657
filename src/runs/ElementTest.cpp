/*
 * Drives the element test node so that each start follows an end. A start sends the end code and
 * arms the caller's timer; StartWaitOver then sends the waiting code, re-arming on a full queue.
 * Tick counts towards the limit, and End or Close cancels the timer and sends the end code.
 */
#include "runs/ElementTest.h"

#include "model/Nodes.h"

ElementTest::Described ElementTest::Describe(int code)
{
    switch (code) {
    case Level5V:
        return {Element::Level5V};
    case Multivalve:
        return {Element::Multivalve};
    case Level12V:
        return {Element::Level12V};
    case Lambda:
        return {Element::Lambda};
    case Switch:
        return {Element::Switch};
    default:
        // Codes 11 to 18 are the injectors: code 13 is injector 3.
        if (code >= FirstInjector && code < FirstInjector + Injectors)
            return {Element::Injector, code - FirstInjector + 1};
        return {};
    }
}

uint8_t ElementTest::InjectorCode(int injector)
{
    return static_cast<uint8_t>(FirstInjector + injector - 1);
}

ElementTest::ElementTest(RunLink& link, Timer timer, int retryMs)
    : m_link(link), m_timer(std::move(timer)), m_retryMs(retryMs)
{
}

void ElementTest::sendCode(uint8_t code)
{
    m_link.Block().TEST_Element = code;
    m_link.SendNode(Nodes::TestElement);
}

void ElementTest::Start(uint8_t code)
{
    m_ticks = 0;
    // The window stays responsive during the wait: nothing here blocks.
    if (m_pending < 0) {
        sendCode(NoTest);
        m_timer(StartDelayMs);
    }
    m_pending = code;
}

void ElementTest::StartWaitOver()
{
    if (m_pending < 0)
        return;
    m_link.Block().TEST_Element = static_cast<uint8_t>(m_pending);
    // A full queue is tried again shortly rather than losing the start.
    if (!m_link.SendNode(Nodes::TestElement)) {
        m_timer(m_retryMs);
        return;
    }
    // Cleared only once the send is accepted, so a refused send keeps the code for the retry.
    m_pending = -1;
}

void ElementTest::End()
{
    m_timer(-1);
    m_pending = -1;
    m_ticks = 0;
    sendCode(NoTest);
}

bool ElementTest::Tick()
{
    // Returns true on the 60th tick since the last start or end.
    if (++m_ticks < LimitTicks)
        return false;
    End();
    return true;
}

void ElementTest::Close()
{
    // A start still waiting would begin a test nobody sees.
    m_timer(-1);
    m_pending = -1;
    // The end code is sent only when the block's test element is not zero.
    if (m_link.Block().TEST_Element != 0)
        End();
}
