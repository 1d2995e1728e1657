/*
 * Tests how EcuImage records, names and takes back edits of a CONTROLLER_DATA block. The fixture
 * copies a known ECU block in and marks groups 1 and 2 as parsed; that is the baseline edits are
 * compared against. Each test then writes block fields directly and calls Edit with a node path
 * and the window (ChangeSource) that made the edit. Edit records only the bytes that differ as one
 * Change. Undo and Redo keep a separate history for each window, and bytes the ECU rewrote later
 * are left alone unless the change itself touched them.
 */
#include "model/EcuImage.h"

#include <gtest/gtest.h>

namespace {

// Map is the whole of group 2, the same node the fixture parses. Displacement is the one leaf
// through which the ENGINE_Dispacement field is edited.
constexpr NodePath Map{2, 0, 0};
constexpr NodePath Displacement{1, 1, 2};

// An image whose groups 1 and 2 were read from an ECU holding `block`.
struct Fixture
{
    CONTROLLER_DATA data;
    EcuImage image{data};

    // The ECU block is copied in again before each Parsed call, the way a read of that group would
    // fill it, so both groups start from the same known contents.
    explicit Fixture(const CONTROLLER_BLOCK& ecu)
    {
        for (NodePath node : {NodePath{1, 0, 0}, NodePath{2, 0, 0}}) {
            data.Block() = ecu;
            image.Parsed(node);
        }
    }
};

CONTROLLER_BLOCK ecuBlock()
{
    // Value-initialised, so every other field is zero. The only nonzero bytes are the map cells
    // (100), the displacement (1800) and the factor (1024).
    CONTROLLER_BLOCK b{};
    for (uint16_t& cell : b.Map)
        cell = 100;
    b.ENGINE_Dispacement = 1800;
    b.AUTOCALIBRATION_k = 1024;
    return b;
}

} // namespace

TEST(EcuImage, AChangeHoldsOnlyTheBytesItChangedWithItsNameAndWindow)
{
    Fixture f(ecuBlock());
    // Cells 0 to 89 go from 100 to 101. The high byte of each cell is 0 both before and after, so
    // exactly one byte per cell differs: 90 cells and 90 offsets.
    for (int c = 0; c < 90; ++c)
        f.data.Block().Map[c] = 101;
    const std::optional<Change> smooth = f.image.Edit(Map, ChangeSource::MapPage);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->Cells(), 90) << "a whole-map operation is one change of 90 cells";
    EXPECT_EQ(smooth->offsets.size(), 90u) << "only the low byte of each cell changed";

    f.data.Block().ENGINE_Dispacement = 1600;
    const std::optional<Change> displacement =
        f.image.Edit(Displacement, ChangeSource::Configuration);
    ASSERT_TRUE(displacement);
    // Operation numbers grow with each recorded edit, so the later displacement edit gets a larger
    // one than the map edit.
    EXPECT_GT(displacement->operation, smooth->operation);
    // DescribeChange reads the current bytes and turns the change's offsets into named values with
    // before and after text and a unit.
    const std::vector<ChangedValue> named = DescribeChange(*displacement, f.data.Bytes());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].meaning, "engine displacement");
    EXPECT_EQ(named[0].before, "1800");
    EXPECT_EQ(named[0].after, "1600");
    EXPECT_EQ(named[0].unit, "cm³");
    // Without a further write, a second Edit finds no differing byte and returns no change, so
    // nothing empty enters the history.
    EXPECT_FALSE(f.image.Edit(Displacement, ChangeSource::Configuration)) << "nothing differs";
}

TEST(EcuImage, EachWindowTakesBackOnlyItsOwnNewestChange)
{
    Fixture f(ecuBlock());
    f.data.Block().ENGINE_Dispacement = 1600;
    f.image.Edit(Displacement, ChangeSource::Configuration);
    f.data.Block().Map[3] = 110;
    f.image.Edit(Map, ChangeSource::MapPage);

    // The Configuration window's undo skips the newer map edit and takes back its own displacement
    // edit.
    const std::optional<Change> undone = f.image.Undo(ChangeSource::Configuration);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->node, Displacement);
    EXPECT_EQ(f.data.Block().ENGINE_Dispacement, 1800);
    EXPECT_EQ(f.data.Block().Map[3], 110) << "the map page's change stays";
    EXPECT_FALSE(f.image.Undo(ChangeSource::Configuration));
    EXPECT_FALSE(f.image.Redo(ChangeSource::MapPage)) << "nothing of the map page was undone";

    ASSERT_TRUE(f.image.Redo(ChangeSource::Configuration));
    EXPECT_EQ(f.data.Block().ENGINE_Dispacement, 1600);
    // A new change of a window drops what that window could have made again.
    f.image.Undo(ChangeSource::Configuration);
    // Undo put back 1800, and 1400 is then recorded as a fresh edit, which clears that window's
    // redo.
    f.data.Block().ENGINE_Dispacement = 1400;
    f.image.Edit(Displacement, ChangeSource::Configuration);
    EXPECT_FALSE(f.image.Redo(ChangeSource::Configuration));
}

TEST(EcuImage, UndoNamesWhatTheEcuChangedSinceAndLeavesOtherBytesAlone)
{
    Fixture f(ecuBlock());
    f.data.Block().Map[0] = 101;
    // Sending and then Acknowledged mark the change as having reached the ECU before the ECU's own
    // rewrite of group 2 is parsed.
    f.image.Edit(Map, ChangeSource::MapPage);
    f.image.Sending(Map);
    f.image.Acknowledged(Map);
    // The ECU's autocalibration rewrote cells (the changed one among them) and its factor.
    CONTROLLER_BLOCK calibrated = f.data.Block();
    calibrated.Map[0] = 99;
    calibrated.Map[1] = 108;
    calibrated.Map[2] = 94;
    calibrated.AUTOCALIBRATION_k = 973;
    f.data.Block() = calibrated;
    // Parsed takes the ECU's rewritten values as known contents rather than as an edit by any
    // window.
    f.image.Parsed(Map);

    const Change* next = f.image.NextUndo(ChangeSource::MapPage);
    ASSERT_TRUE(next);
    // Overwrites lists the values the next undo would replace. Only cell 0 is listed: the ECU's 99
    // would go back to the 100 it held before the edit. Cells 1 and 2 and the factor were never
    // part of the change.
    const std::vector<ChangedValue> moved = f.image.Overwrites(*next, true);
    ASSERT_EQ(moved.size(), 1u) << "only the cell the change changed is at stake";
    EXPECT_EQ(moved[0].cell, 0);
    EXPECT_EQ(moved[0].before, "99");
    EXPECT_EQ(moved[0].after, "100");

    // Undo writes back only the bytes the change recorded, so the ECU's values in cells 1 and 2
    // and in the factor survive.
    f.image.Undo(ChangeSource::MapPage);
    EXPECT_EQ(f.data.Block().Map[0], 100);
    EXPECT_EQ(f.data.Block().Map[1], 108);
    EXPECT_EQ(f.data.Block().Map[2], 94);
    EXPECT_EQ(f.data.Block().AUTOCALIBRATION_k, 973);
}
