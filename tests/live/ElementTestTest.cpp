/*
 * Checks how an element test starts, runs and ends, using the fixture itself as the link to the
 * ECU. SendNode records the block's TEST_Element each time node 4.3.0 is sent, or refuses while
 * `full` is set. The wait callback records each delay asked for. Start ends any running test with
 * 255 and waits; StartWaitOver then sends the pending code, retrying one frame later if the queue
 * is full. Tick counts towards the time limit, and End and Close cancel a waiting start.
 */
#include "runs/ElementTest.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Records the codes sent as node 4.3.0 (refusing while `full`) and the waits asked for; the
// test never reads a node.
class ElementTestTest : public ::testing::Test, public RunLink
{
protected:
    CONTROLLER_BLOCK& Block() override { return block; }
    bool SendNode(NodePath path) override
    {
        EXPECT_EQ(path, (NodePath{4, 3, 0}));
        if (full)
            return false;
        codes.push_back(block.TEST_Element);
        return true;
    }
    bool RequestNode(NodePath path) override
    {
        ADD_FAILURE() << "read " << path.text();
        return false;
    }
    std::vector<int> takeCodes() { return std::exchange(codes, {}); }

    CONTROLLER_BLOCK block{};
    bool full = false;
    std::vector<int> codes;
    std::vector<int> waits;
    // 150 is the retry delay, the one asked for when the queue refuses a code.
    ElementTest test{*this, [this](int ms) { waits.push_back(ms); }, 150};
};

TEST_F(ElementTestTest, StartEndsTheRunningTestFirstAndSendsTheLastCodeAfterTheWait)
{
    test.Start(ElementTest::Multivalve);
    // 255 ends whatever test may be running before the new one starts.
    EXPECT_EQ(takeCodes(), std::vector<int>{255});
    EXPECT_EQ(waits, std::vector<int>{ElementTest::StartDelayMs});
    // A second element during the wait replaces the code; the end is not sent again.
    test.Start(ElementTest::InjectorCode(3));
    EXPECT_TRUE(takeCodes().empty());
    EXPECT_EQ(waits.size(), 1u);

    // A full queue keeps the start and asks again a frame later.
    full = true;
    test.StartWaitOver();
    // InjectorCode(3) is 13; the table at the end maps 11–18 to injectors 1–8.
    EXPECT_EQ(test.PendingTest(), 13);
    EXPECT_EQ(waits.back(), 150);
    full = false;
    test.StartWaitOver();
    EXPECT_EQ(takeCodes(), std::vector<int>{13});
    EXPECT_EQ(test.PendingTest(), -1);
    test.StartWaitOver();
    EXPECT_TRUE(takeCodes().empty()) << "one code per start";
}

TEST_F(ElementTestTest, TestEndsByItselfAtTheLimitAndEndDropsAWaitingStart)
{
    test.Start(ElementTest::Lambda);
    test.StartWaitOver();
    takeCodes();
    for (int i = 1; i < ElementTest::LimitTicks; ++i)
        ASSERT_FALSE(test.Tick()) << i;
    // Ticks below the limit return false and send nothing; the LimitTicks-th returns true, sends
    // 255 and resets the count.
    EXPECT_TRUE(takeCodes().empty());
    EXPECT_TRUE(test.Tick());
    EXPECT_EQ(takeCodes(), std::vector<int>{255});
    EXPECT_EQ(test.Ticks(), 0);

    test.Start(ElementTest::Switch);
    waits.clear();
    test.End();
    // A wait of -1 cancels the pending start.
    EXPECT_EQ(waits, std::vector<int>{-1}) << "the wait is cancelled";
    EXPECT_EQ(test.PendingTest(), -1);
    test.StartWaitOver();
    // One 255 from Start and one from End; the cancelled start sends nothing.
    EXPECT_EQ(takeCodes(), (std::vector<int>{255, 255}));
}

TEST_F(ElementTestTest, CloseDropsTheWaitingStartAndEndsUnlessTheNodeIsZero)
{
    // With the node at 0, no test is running, so Close has nothing to end.
    block.TEST_Element = 0;
    test.Close();
    EXPECT_TRUE(takeCodes().empty());

    test.Start(ElementTest::Level12V);
    takeCodes();
    test.Close();
    EXPECT_EQ(takeCodes(), std::vector<int>{255});
    test.StartWaitOver();
    EXPECT_TRUE(takeCodes().empty());
}

TEST(ElementTestCodes, EachCodeNamesItsElement)
{
    using E = ElementTest::Element;
    struct Case
    {
        int code;
        E element;
        int injector;
    } cases[] = {{1, E::Level5V, 0}, {2, E::Multivalve, 0}, {3, E::Level12V, 0},  {5, E::Lambda, 0},
                 {30, E::Switch, 0}, {11, E::Injector, 1},  {18, E::Injector, 8}, {19, E::None, 0},
                 {10, E::None, 0},   {4, E::None, 0},       {255, E::None, 0},    {0, E::None, 0}};
    for (const Case& c : cases) {
        const ElementTest::Described d = ElementTest::Describe(c.code);
        EXPECT_EQ(d.element, c.element) << c.code;
        EXPECT_EQ(d.injector, c.injector) << c.code;
    }
}

} // namespace
