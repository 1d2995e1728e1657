#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/Nodes.h"
#include "runs/RunLink.h"

#include <cstdint>
#include <functional>

// The element test of the diagnostics screen: one element of the installation (a level
// gauge output, the multivalve, the lambda emulation, the switch, a gas injector) is worked
// by the ECU while node 4.3.0 holds its code. The ECU must hear the end of one test before
// the start of the next, and a test ends by itself after a minute. Plain code over a RunLink;
// the caller supplies the timer for the wait before a start and ticks the limit.
class ElementTest
{
public:
    // Asks to have StartWaitOver called after `ms`; a negative wait cancels the call.
    using Timer = std::function<void(int ms)>;

    // Codes of node 4.3.0.
    static constexpr uint8_t NoTest = Codes::NoTest;
    static constexpr uint8_t Level5V = 1;
    static constexpr uint8_t Multivalve = 2;
    static constexpr uint8_t Level12V = 3;
    static constexpr uint8_t Lambda = 5;
    static constexpr uint8_t FirstInjector = 11;
    static constexpr int Injectors = 8;
    static constexpr uint8_t Switch = 30;

    // Ticks of the diagnostics timer (500 ms) a test runs at most.
    static constexpr int LimitTicks = 60;
    static constexpr int StartDelayMs = 200;

    enum class Element
    {
        None,
        Level5V,
        Multivalve,
        Level12V,
        Lambda,
        Switch,
        Injector,
    };
    struct Described
    {
        Element element = Element::None;
        int injector = 0; // 1 to 8 for Element::Injector
    };
    static Described Describe(int code);
    // The code of gas injector 1 to 8.
    static uint8_t InjectorCode(int injector);

    // `retryMs` is the wait before a start refused by a full queue is tried again.
    ElementTest(RunLink& link, Timer timer, int retryMs);

    // Ends the running test at once and starts `code` after the wait. A start asked for
    // during the wait only replaces the code that follows the end already on its way.
    void Start(uint8_t code);
    // The wait is over: the code waiting goes out, or is tried again a little later when
    // the queue is full.
    void StartWaitOver();
    // Ends the test: a start still waiting is dropped and the end code is sent.
    void End();
    // One tick of the diagnostics timer. True when the limit ended the test.
    bool Tick();
    // The window closes: a waiting start is dropped; a test the ECU may be running ends.
    void Close();

    int Ticks() const { return m_ticks; }
    // The code waiting for its start; -1 when no start is waiting.
    int PendingTest() const { return m_pending; }

private:
    void sendCode(uint8_t code);

    RunLink& m_link;
    Timer m_timer;
    int m_retryMs;
    int m_ticks = 0;
    int m_pending = -1;
};
