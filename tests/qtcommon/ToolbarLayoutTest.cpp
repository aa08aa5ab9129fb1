//===- ToolbarLayoutTest.cpp - The customisable tool bar layout -----------===//

#include "qtcommon/ToolbarLayout.h"

#include "support/TempFolder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the tool bar layout as plain data, without windows: lists of command numbers in which 0
// is a separator, edited by bar index and position. Edits answer whether they were done, and a
// refused one has to leave the bars as they were. The store tests write a layout to an ini file
// and read it into a fresh TwoBars, which supplies the program's bars and their defaults; stored
// rows then change those bars or add user bars, numbered from the constant below.
constexpr int kFirstUser = 59432;

/// Two program bars: "Standard" (1) with 10, 11, separator, 12 and "View"
/// (2) with 20, 21.
CToolbarLayout TwoBars() {
  // The buttons given here are also the defaults that ResetBar and ResetAll return to.
  return CToolbarLayout({{1, "Standard", {10, 11, 0, 12}, false, false, true}, {2, "View", {20, 21}, false, false, true}},
                        kFirstUser);
}

std::vector<int> Buttons(const CToolbarLayout &layout, size_t bar) { return layout.Bar(bar).buttons; }

class ToolbarLayoutStore : public ::testing::Test {
protected:
  // Every call opens the same file with a new object. In Save(*Settings()) that object dies at the
  // end of the statement and writes the file, so a later Load finds the data.
  std::unique_ptr<QSettings> Settings() const {
    return std::make_unique<QSettings>(QString::fromStdString(m_folder.Path() + "/profile.ini"), QSettings::IniFormat);
  }
  CTempFolder m_folder;
};

} // namespace

TEST(ToolbarLayout, EditsButtons) {
  struct SCase {
    const char *name;
    std::function<bool(CToolbarLayout &)> edit;
    // What the edit returns. The two lists after it are compared in either case, so a refused edit
    // that still changed a bar fails.
    bool done;
    std::vector<int> standard;
    std::vector<int> view;
  };
  // A move's target position is counted after the button was taken out: moving index 0 to 3 in 10,
  // 11, 0, 12 leaves 11, 0, 12 first and then puts 10 at the end. In the case that inserts before
  // it moves, only the move is refused, so the inserted 10 stays on "View".
  const SCase cases[] = {
      {"insert at front", [](CToolbarLayout &l) { return l.InsertButton(0, 0, 30); }, true, {30, 10, 11, 0, 12}, {20, 21}},
      {"insert past the end appends", [](CToolbarLayout &l) { return l.InsertButton(1, 99, 30); }, true, {10, 11, 0, 12}, {20, 21, 30}},
      {"insert a separator", [](CToolbarLayout &l) { return l.InsertButton(1, 1, 0); }, true, {10, 11, 0, 12}, {20, 0, 21}},
      {"insert into no bar", [](CToolbarLayout &l) { return l.InsertButton(5, 0, 30); }, false, {10, 11, 0, 12}, {20, 21}},
      {"a command twice on a bar", [](CToolbarLayout &l) { return l.InsertButton(0, 0, 12); }, false, {10, 11, 0, 12}, {20, 21}},
      {"a second separator", [](CToolbarLayout &l) { return l.InsertButton(0, 0, 0); }, true, {0, 10, 11, 0, 12}, {20, 21}},
      {"move onto a bar that has it", [](CToolbarLayout &l) { return l.InsertButton(1, 0, 10) && l.MoveButton(0, 0, 1, 0); }, false, {10, 11, 0, 12}, {10, 20, 21}},
      {"negative command", [](CToolbarLayout &l) { return l.InsertButton(0, 0, -3); }, false, {10, 11, 0, 12}, {20, 21}},
      {"remove", [](CToolbarLayout &l) { return l.RemoveButton(0, 1); }, true, {10, 0, 12}, {20, 21}},
      {"remove past the end", [](CToolbarLayout &l) { return l.RemoveButton(1, 2); }, false, {10, 11, 0, 12}, {20, 21}},
      {"move forward in its bar", [](CToolbarLayout &l) { return l.MoveButton(0, 0, 0, 3); }, true, {11, 0, 12, 10}, {20, 21}},
      {"move backward in its bar", [](CToolbarLayout &l) { return l.MoveButton(0, 3, 0, 0); }, true, {12, 10, 11, 0}, {20, 21}},
      {"move to another bar", [](CToolbarLayout &l) { return l.MoveButton(0, 1, 1, 1); }, true, {10, 0, 12}, {20, 11, 21}},
      {"move from past the end", [](CToolbarLayout &l) { return l.MoveButton(1, 5, 0, 0); }, false, {10, 11, 0, 12}, {20, 21}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh layout for each case, so the order of the cases does not matter.
    CToolbarLayout layout = TwoBars();
    EXPECT_EQ(c.edit(layout), c.done);
    EXPECT_EQ(Buttons(layout, 0), c.standard);
    EXPECT_EQ(Buttons(layout, 1), c.view);
  }
}

TEST(ToolbarLayout, ABarHoldsAtMostItsLimit) {
  CToolbarLayout layout = TwoBars();
  // Runs until the bar refuses a button. The number has to grow each time, since a command already
  // on the bar would be refused before the bar is full.
  for (int command = 1000; layout.InsertButton(1, 0, command); ++command) {
  }
  EXPECT_EQ(layout.Bar(1).buttons.size(), size_t(CToolbarLayout::kMaxButtons));
  // A move to a full bar must fail before the button leaves its own bar, or it would be lost.
  EXPECT_FALSE(layout.MoveButton(0, 0, 1, 0));
  EXPECT_EQ(Buttons(layout, 0), (std::vector<int>{10, 11, 0, 12}));
}

TEST(ToolbarLayout, UserBarsAreMadeRenamedAndDeletedUpToTen) {
  CToolbarLayout layout = TwoBars();
  for (int i = 0; i < CToolbarLayout::kMaxUserBars; ++i) {
    const int index = layout.CreateUserBar("");
    // User bars come after the two program bars, so the first one has index 2.
    ASSERT_EQ(index, 2 + i);
    EXPECT_EQ(layout.Bar(size_t(index)).id, kFirstUser + i);
    EXPECT_EQ(layout.Bar(size_t(index)).title, "Custom " + std::to_string(i + 1));
    EXPECT_TRUE(layout.Bar(size_t(index)).user);
  }
  EXPECT_EQ(layout.CreateUserBar("Eleventh"), -1);

  // A deleted bar's number is free again; its title too.
  EXPECT_TRUE(layout.DeleteBar(4)); // "Custom 3", 59434
  // Index 4 was the third user bar, after indexes 2 and 3, so the gap is filled before any higher
  // number is used.
  EXPECT_EQ(layout.NextUserTitle(), "Custom 3");
  const int again = layout.CreateUserBar("Mine");
  EXPECT_EQ(layout.Bar(size_t(again)).id, kFirstUser + 2);

  EXPECT_TRUE(layout.RenameBar(size_t(again), "Renamed"));
  EXPECT_EQ(layout.Bar(size_t(again)).title, "Renamed");
  EXPECT_FALSE(layout.RenameBar(size_t(again), ""));
  // The program's bars stay.
  EXPECT_FALSE(layout.RenameBar(0, "Other"));
  EXPECT_FALSE(layout.DeleteBar(1));
  EXPECT_EQ(layout.Bar(0).title, "Standard");
  // IndexOf takes a bar's number, not its position: "View" has number 2 and index 1.
  EXPECT_EQ(layout.IndexOf(2), 1);
}

TEST(ToolbarLayout, ResetRestoresTheProgramBarsAndKeepsUserBars) {
  CToolbarLayout layout = TwoBars();
  layout.RemoveButton(0, 0);
  layout.InsertButton(1, 0, 11);
  layout.SetTextLabels(1, true);
  layout.SetVisible(1, false);
  const int user = layout.CreateUserBar("Mine");
  layout.InsertButton(size_t(user), 0, 12);

  // Only this bar is reset; "View" keeps the 11 that was added to it.
  EXPECT_TRUE(layout.ResetBar(0));
  EXPECT_EQ(Buttons(layout, 0), (std::vector<int>{10, 11, 0, 12}));
  EXPECT_EQ(Buttons(layout, 1), (std::vector<int>{11, 20, 21}));
  // A user bar has no defaults, so there is nothing to reset it to.
  EXPECT_FALSE(layout.ResetBar(size_t(user)));

  layout.ResetAll();
  EXPECT_EQ(Buttons(layout, 1), (std::vector<int>{20, 21}));
  EXPECT_FALSE(layout.Bar(1).textLabels);
  // Reset changes what a bar holds, not whether it is shown.
  EXPECT_FALSE(layout.Bar(1).visible);
  ASSERT_EQ(layout.Count(), 3u);
  EXPECT_EQ(Buttons(layout, 2), (std::vector<int>{12}));
}

TEST_F(ToolbarLayoutStore, KeepsTheLayoutInTheSettings) {
  CToolbarLayout layout = TwoBars();
  // Appends 10 to "View", so both program bars differ from their defaults when they are saved.
  layout.MoveButton(0, 0, 1, 2);
  layout.SetTextLabels(0, true);
  layout.SetVisible(1, false);
  const int user = layout.CreateUserBar("Mine");
  layout.InsertButton(size_t(user), 0, 21);
  layout.InsertButton(size_t(user), 1, 0);
  layout.SetOptions({true, false, false, true});
  layout.SetUserImage(21, 3);
  layout.Save(*Settings());

  CToolbarLayout read = TwoBars();
  // Load returns true only if a layout was stored, and the checks below mean nothing without one.
  ASSERT_TRUE(read.Load(*Settings()));
  ASSERT_EQ(read.Count(), 3u);
  for (size_t bar = 0; bar < 3; ++bar) {
    SCOPED_TRACE(bar);
    EXPECT_EQ(read.Bar(bar).id, layout.Bar(bar).id);
    EXPECT_EQ(read.Bar(bar).title, layout.Bar(bar).title);
    EXPECT_EQ(read.Bar(bar).buttons, layout.Bar(bar).buttons);
    EXPECT_EQ(read.Bar(bar).textLabels, layout.Bar(bar).textLabels);
    EXPECT_EQ(read.Bar(bar).visible, layout.Bar(bar).visible);
    EXPECT_EQ(read.Bar(bar).user, layout.Bar(bar).user);
  }
  EXPECT_EQ(read.Options(), layout.Options());
  EXPECT_EQ(read.UserImage(21), 3);
  // -1 says that the command has no user image, since 0 is a valid image index.
  EXPECT_EQ(read.UserImage(20), -1);
  // Reset still knows the program's defaults after a read.
  read.ResetAll();
  EXPECT_EQ(Buttons(read, 0), (std::vector<int>{10, 11, 0, 12}));
}

TEST_F(ToolbarLayoutStore, SkipsWhatIsDamaged) {
  {
    std::unique_ptr<QSettings> settings = Settings();
    settings->beginGroup("Toolbars");
    settings->setValue("Version", 1);
    settings->beginWriteArray("Bar");
    // Number, title and buttons of each stored bar. User numbers run from 59432 to 59441 for ten
    // bars, so 59442 is the first one past them.
    const char *const rows[][3] = {
        {"1", "Renamed program bar", "10,x,-4,12,,99999999999,10,0,0"}, // bad numbers and twins skipped, title kept
        {"abc", "No number", "10"},                                // no bar
        {"59432", "", "20"},                                       // user bar without a title
        {"59432", "Twice", "21"},                                  // a number taken
        {"7", "Out of range", "21"},                               // neither program nor user bar
        {"59442", "Past the user range", "21"},
    };
    for (int i = 0; i < 6; ++i) {
      settings->setArrayIndex(i);
      settings->setValue("Id", rows[i][0]);
      settings->setValue("Title", rows[i][1]);
      settings->setValue("Buttons", rows[i][2]);
    }
    settings->endArray();
    settings->setValue("UserImages", "5:1,junk,6:-2,7:x,8:4");
    settings->endGroup();
  }
  CToolbarLayout layout = TwoBars();
  ASSERT_TRUE(layout.Load(*Settings()));
  ASSERT_EQ(layout.Count(), 3u);
  EXPECT_EQ(layout.Bar(0).title, "Standard");
  // From "10,x,-4,12,,99999999999,10,0,0" the numbers 10 and 12 are kept. The letter, the
  // negative, the empty and the too large entry are dropped, and so is the second 10, but both
  // separators stay because 0 may repeat.
  EXPECT_EQ(Buttons(layout, 0), (std::vector<int>{10, 12, 0, 0}));
  // No stored row names bar 2, so it keeps its defaults.
  EXPECT_EQ(Buttons(layout, 1), (std::vector<int>{20, 21}));
  EXPECT_EQ(layout.Bar(2).id, kFirstUser);
  // The first row with a number wins, so the later "Twice" is ignored, and the empty title is
  // replaced by a generated one.
  EXPECT_EQ(layout.Bar(2).title, "Custom 1");
  EXPECT_EQ(Buttons(layout, 2), (std::vector<int>{20}));
  EXPECT_EQ(layout.UserImage(5), 1);
  // A negative index is dropped like an unreadable pair, and the good pair after it is still read.
  EXPECT_EQ(layout.UserImage(6), -1);
  EXPECT_EQ(layout.UserImage(8), 4);
}

TEST_F(ToolbarLayoutStore, WithoutAStoredLayoutTheDefaultsStay) {
  CToolbarLayout layout = TwoBars();
  // The folder is new and holds no profile, so Load reports false and must not clear the bars it
  // was called on.
  EXPECT_FALSE(layout.Load(*Settings()));
  EXPECT_EQ(layout.Count(), 2u);
  EXPECT_EQ(Buttons(layout, 0), (std::vector<int>{10, 11, 0, 12}));
}
