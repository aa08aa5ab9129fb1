// A window's command that runs out of memory ends with the box, and tells
// it only once.

#include "tests/app/AppTestSupport.h"

#include "app/common/CommandMemory.h"
#include "platform/MemoryFit.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// Runs commands that throw the different out-of-memory exceptions through RunCommandWithinMemory,
// which turns each into a false result and, unless the user was already told, one error box. A
// refusal with a reason adds it below a blank line.
TEST(CommandMemoryTest, ACommandWithoutItsMemoryEndsWithTheBoxAndItsReason) {
  CScriptedUiService ui;
  bool after = false;
  const struct {
    const char *what;
    std::function<void()> fail;
    const char *box; ///< nullptr: none
  } cases[] = {
      {"an allocation that failed", [] { throw std::bad_alloc(); }, "Insufficient Memory!"},
      {"a size refused before it was allocated",
       [] { throw CMemoryRefusal("This needs 2.0 GB of memory, but the program can get only 128 MB "
                                 "more (the address space limit of the process)."); },
       "Insufficient Memory!\r\n\r\nThis needs 2.0 GB of memory, but the program can get only "
       "128 MB more (the address space limit of the process)."},
      {"an allocation the new-handler has told of", [] { throw CToldOutOfMemory(); }, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // One service records the boxes of the whole loop, so each case compares with the count before
    // it.
    const size_t boxes = ui.GetBoxes().size();
    // An answer is queued just for the cases that show a box, so none is left over for the next
    // one.
    if (c.box)
      ui.QueueAnswer(IDOK);
    after = false;
    EXPECT_FALSE(RunCommandWithinMemory([&] {
      c.fail();
      after = true;
    }));
    EXPECT_FALSE(after);
    ASSERT_EQ(ui.GetBoxes().size(), boxes + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(ui.GetBoxes().back().text, c.box);
      EXPECT_EQ(ui.GetBoxes().back().type, unsigned(MB_OK | MB_ICONERROR));
    }
  }
  EXPECT_TRUE(RunCommandWithinMemory([&] { after = true; }));
  EXPECT_TRUE(after);
}

TEST(MemoryFitTest, SizesAreNamedForMessages) {
  EXPECT_EQ(FormatMemorySize(512), "512 bytes");
  // The cast comes before the shift because 3 << 30 no longer fits a 32-bit int. Sizes of 3 and 82
  // units keep one decimal, 240 has none.
  EXPECT_EQ(FormatMemorySize(uint64_t(82) << 20), "82.0 MB");
  EXPECT_EQ(FormatMemorySize(uint64_t(3) << 30), "3.0 GB");
  EXPECT_EQ(FormatMemorySize(uint64_t(240) << 30), "240 GB");
}

} // namespace
