/*
 * Tests the undo history of the controller data block. Each change is recorded as a node path plus
 * the block bytes before and after an edit. Undo and Redo write those bytes back into the block
 * and return the node they touched, or nullopt when nothing is left. The tests check byte-exact
 * restoration, that no-op edits and edits outside the node leave no entry, that a new change drops
 * the redo side, and that the history is bounded by Capacity.
 */
#include "model/ChangeStack.h"
#include "model/Controller_data.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Block = std::array<uint8_t, CONTROLLER_DATA::BlockSize>;

// Copies the whole block into a value, so a snapshot can still be compared with EXPECT_EQ after
// later edits change the live bytes.
Block Bytes(const CONTROLLER_DATA& data)
{
    Block b;
    std::memcpy(b.data(), data.Bytes(), b.size());
    return b;
}

// Makes a change in the block the way a window does and records it.
template <class Edit> void Change(CONTROLLER_DATA& data, ChangeStack& stack, NodePath node, Edit edit)
{
    // The snapshot must be taken before the edit. Record compares it with the current bytes to
    // decide whether anything in the node changed.
    const Block before = Bytes(data);
    edit(data.Block());
    stack.Record(node, before.data(), data.Bytes());
}

TEST(ChangeStack, UndoAndRedoPutBackTheBlockByteForByte)
{
    CONTROLLER_DATA data;
    data.Block().ENGINE_No_Cylinders = 4;
    for (auto& cell : data.Block().Map)
        cell = 100;
    const Block start = Bytes(data);
    ChangeStack stack;

    const NodePath cylinders = FieldNode("ENGINE_No_Cylinders");
    Change(data, stack, cylinders, [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 6; });
    const Block afterFirst = Bytes(data);
    Change(data, stack, Nodes::Calibration, [](CONTROLLER_BLOCK& b) {
        for (int i = 0; i < 12; ++i)
            b.Map[i] = uint16_t(80 + i);
    });
    const Block afterSecond = Bytes(data);
    EXPECT_EQ(stack.UndoCount(), 2u);

    // Undo runs last in, first out, and each call returns the node of the change it reversed.
    EXPECT_EQ(stack.Undo(data.Bytes()), Nodes::Calibration);
    EXPECT_EQ(Bytes(data), afterFirst);
    EXPECT_EQ(stack.Undo(data.Bytes()), cylinders);
    EXPECT_EQ(Bytes(data), start);
    EXPECT_EQ(stack.Undo(data.Bytes()), std::nullopt);

    EXPECT_EQ(stack.Redo(data.Bytes()), cylinders);
    EXPECT_EQ(stack.Redo(data.Bytes()), Nodes::Calibration);
    EXPECT_EQ(Bytes(data), afterSecond);
    EXPECT_EQ(stack.Redo(data.Bytes()), std::nullopt);
}

TEST(ChangeStack, ANewChangeAfterAnUndoDropsTheRedoAndNoChangeIsNotRecorded)
{
    CONTROLLER_DATA data;
    ChangeStack stack;
    const NodePath cylinders = FieldNode("ENGINE_No_Cylinders");
    Change(data, stack, cylinders, [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 6; });
    Change(data, stack, cylinders, [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 6; });
    EXPECT_EQ(stack.UndoCount(), 1u) << "writing the same value again is no change";
    // A byte outside the node does not make a change of the node.
    Change(data, stack, cylinders, [](CONTROLLER_BLOCK& b) { b.Map[0] = 7; });
    EXPECT_EQ(stack.UndoCount(), 1u);

    stack.Undo(data.Bytes());
    Change(data, stack, cylinders, [](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = 3; });
    EXPECT_EQ(stack.UndoCount(), 1u);
    EXPECT_EQ(stack.RedoCount(), 0u);
    // The newest change's after-bytes start with the new cylinder count, 3.
    EXPECT_EQ(stack.Changes().back().after.front(), 3);

    // The value alternates between 5 and 4, so every edit is a real change. Even after Capacity +
    // 10 records, only Capacity remain.
    for (size_t i = 0; i < ChangeStack::Capacity + 10; ++i)
        Change(data, stack, cylinders,
               [i](CONTROLLER_BLOCK& b) { b.ENGINE_No_Cylinders = uint8_t(i % 2 ? 4 : 5); });
    EXPECT_EQ(stack.UndoCount(), ChangeStack::Capacity);
}

} // namespace
