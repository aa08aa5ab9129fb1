// Scripts at the edges of the engine and its add-ons, on the engine the
// program links: many objects and references, and every add-on function a
// script reaches with extreme arguments. Each script runs to its end or ends
// with an exception whose reason is in the run's details; none ends the
// process.

#include "ScriptTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace {

using scripttest::ScriptHostTest;

struct SLimitCase {
  const char *name;
  const char *body;     ///< the statements of main()
  int result;           ///< SR_OK, or SR_EXCEPTION
  const char *expected; ///< the traces joined with '|' (SR_OK), or a part of the details
};

class ScriptAddOnLimitsTest : public ScriptHostTest,
                              public ::testing::WithParamInterface<SLimitCase> {};

TEST_P(ScriptAddOnLimitsTest, RunsOrEndsWithAReason) {
  const SLimitCase &c = GetParam();
  ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  const std::string script = std::string("class Rec { double v; }\n"
                                         "class Node { Node@ next; }\n"
                                         "void main()\n"
                                         "{\n") +
                             c.body + "\n}\n";
  ASSERT_EQ(Run(script), c.result) << m_host->GetMessageText() << m_host->GetDetails();
  if (c.result == SR_OK) {
    std::string traces;
    for (const std::string &trace : m_traces)
      traces += (traces.empty() ? "" : "|") + trace;
    EXPECT_EQ(traces, c.expected);
  } else {
    EXPECT_NE(m_host->GetDetails().find(c.expected), std::string::npos)
        << m_host->GetDetails() << m_host->GetResultText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptAddOnLimitsTest,
    ::testing::Values(
        // More than a million objects of one type, or references to one.
        SLimitCase{"ThreeMillionObjectsOfOneClass",
                   "array<Rec> a(3000000); Trace('' + a.length());", SR_OK, "3000000"},
        SLimitCase{"AMillionHandlesToOneObject",
                   "Rec r; array<Rec@> a(1100000, r); Trace('' + a.length());", SR_OK,
                   "1100000"},
        SLimitCase{"SelfReferencingObjectsMadeAndDropped",
                   "for (int i = 0; i < 1200000; i++) { Node x; @x.next = x; }\n"
                   "Trace('done');",
                   SR_OK, "done"},
        // Numbers as text: the whole number, however long, or a reason.
        SLimitCase{"FormatFloatOfAHugeNumber",
                   "double v = 1e300; string s = formatFloat(v);\n"
                   "Trace('' + s.length() + ' ' + s.substr(0, 4));\n"
                   "Trace('' + formatFloat(-1e308, '', 0, 20).length());\n"
                   "Trace(formatFloat(-1e-300, 'e', 12, 3));",
                   SR_OK, "301 1000|331| -1.000e-300"},
        SLimitCase{"FormatIntWide", "Trace('' + formatInt(7, '0', 1000).length());\n"
                                    "Trace(formatInt(-9223372036854775807 - 1, '+'));\n"
                                    "Trace(formatUInt(18446744073709551615, 'H', 20));",
                   SR_OK, "1000|-9223372036854775808|    FFFFFFFFFFFFFFFF"},
        SLimitCase{"FormatIntWidthOutOfRange", "formatInt(1, '', 4294967295);", SR_EXCEPTION,
                   "Width or precision out of range"},
        SLimitCase{"FormatUIntWidthOutOfRange", "formatUInt(1, 'l', 4294967280);", SR_EXCEPTION,
                   "Width or precision out of range"},
        SLimitCase{"FormatFloatPrecisionOutOfRange", "formatFloat(1, '', 0, 4000000000);",
                   SR_EXCEPTION, "Width or precision out of range"},
        // Whole numbers beyond the range of their type give the nearest
        // limit (their signed overflow was undefined, their unsigned one
        // wrapped round), all their digits counted.
        SLimitCase{"ParseIntAndUIntBeyondTheirRange",
                   "uint n; Trace('' + parseInt('99999999999999999999', 10, n) + ' ' + n);\n"
                   "Trace('' + parseInt('-99999999999999999999'));\n"
                   "Trace('' + parseInt('-9223372036854775808') + ' ' + parseInt('+9223372036854775807'));\n"
                   "Trace('' + parseInt('fffffffffffffffff', 16) + ' ' + parseInt('-8000000000000001', 16));\n"
                   "Trace('' + parseUInt('99999999999999999999', 10, n) + ' ' + n);\n"
                   "Trace('' + parseUInt('18446744073709551615') + ' ' + parseUInt('1ffffffffffffffff', 16));",
                   SR_OK,
                   "9223372036854775807 20|-9223372036854775808|"
                   "-9223372036854775808 9223372036854775807|"
                   "9223372036854775807 -9223372036854775808|"
                   "18446744073709551615 20|18446744073709551615 18446744073709551615"},
        SLimitCase{"ParseFloat",
                   "uint n; Trace('' + parseFloat('2.5e3x', n) + ' ' + n);", SR_OK, "2500 5"},
        SLimitCase{"SplitAtAnEmptyDelimiter",
                   "array<string> @parts = 'a,b'.split('');\n"
                   "Trace('' + parts.length() + ' ' + parts[0] + ' ' + 'a,,b'.split(',').length());",
                   SR_OK, "1 a,b 3"},
        // A ref holds handles to objects only: a value was released as if
        // it were one (freed, then freed again as the script's variable).
        SLimitCase{"ARefOfAStringIsAnException", "string s = 'text'; ref r(s);", SR_EXCEPTION,
                   "A ref holds only a handle to an object, not a value"},
        SLimitCase{"ARefAssignedANumberIsAnException", "int i = 5; ref r; r.opHndlAssign(i);", SR_EXCEPTION,
                   "A ref holds only a handle to an object, not a value"},
        SLimitCase{"ARefHoldsAnObjectAndCastsBack",
                   "Node n; ref@ r = n; ref@ r2 = r; Node@ m = cast<Node>(r2);\n"
                   "Trace(m is n ? 'same' : 'other'); @r = null; Trace(r is null ? 'null' : 'held');",
                   SR_OK, "same|null"},
        // An exception of the library's own code ends the run with its text.
        SLimitCase{"StringInsertPastItsEnd", "string s = 'abc'; s.insert(10, 'x');", SR_EXCEPTION,
                   "EXCEPTION : basic_string::"},
        // A grid whose element count passes 32 bits.
        SLimitCase{"GridLargerThan32Bits", "grid<int> g(65536, 65537); g[65535, 65536] = 1;",
                   SR_EXCEPTION, "Too large grid size"},
        SLimitCase{"GridResizedLargerThan32Bits",
                   "grid<int> g(2, 2); g.resize(65536, 65537); g[65535, 65536] = 1;",
                   SR_EXCEPTION, "Too large grid size"}),
    [](const ::testing::TestParamInfo<SLimitCase> &param) { return std::string(param.param.name); });

/// A long linked list that a script drops is freed in one pass of the
/// garbage collector: each node freed let the next reach the collector's
/// own reference only after the collector's scan had passed it, so the list
/// took a pass over all the objects per node (30,000 nodes took 5 s of
/// processor time, three million would have taken hours at the run's end).
TEST_F(ScriptAddOnLimitsTest, ADroppedLinkedListIsFreedInLinearTime) {
  ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  ASSERT_EQ(Run("class Node { Node@ next; }\n"
                "void main() {\n"
                "  Node@ head;\n"
                "  for (int i = 0; i < 100000; i++) { Node n; @n.next = head; @head = n; }\n"
                "  Node@ first = Node(); Node@ last = first;\n"
                "  for (int i = 0; i < 100000; i++) { Node n; @last.next = n; @last = n; }\n"
                "  Trace('built');\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  timespec before{}, after{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  ASSERT_GE(m_host->GetEngine()->GarbageCollect(AngelScript::asGC_FULL_CYCLE), 0);
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  AngelScript::asUINT left = 0;
  m_host->GetEngine()->GetGCStatistics(&left);
  EXPECT_EQ(left, 0u);
  // About 0.1 s in a release build; a pass per node takes minutes.
  const double seconds = double(after.tv_sec - before.tv_sec) + 1e-9 * double(after.tv_nsec - before.tv_nsec);
  EXPECT_LT(seconds, 10.0);
}

/// A file's time that no calendar date holds (tmpfs keeps any 64-bit
/// time) is an exception of filesystem's date functions, not a crash.
TEST_F(ScriptAddOnLimitsTest, FileTimeWithoutACalendarDateIsAnException) {
  ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  const std::string path = "/dev/shm/kv_far_time_" + std::to_string(::getpid());
  std::ofstream(path) << "x";
  const timespec times[2] = {{int64_t(1) << 60, 0}, {int64_t(1) << 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const int result = Run("void main()\n{\n  filesystem fs;\n  datetime d = fs.getModifyDateTime('" +
                         path + "');\n  Trace('' + d.year);\n}\n");
  std::remove(path.c_str());
  EXPECT_EQ(result, SR_EXCEPTION) << m_traces.size();
  EXPECT_NE(m_host->GetDetails().find("Failed to get file modify date/time"), std::string::npos)
      << m_host->GetDetails();
}

} // namespace
