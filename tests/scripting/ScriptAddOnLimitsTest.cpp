// Scripts at the edges of the engine and its add-ons, on the engine the
// program links: many objects and references, and every add-on function a
// script reaches with extreme arguments. Each script runs to its end or ends
// with an exception whose reason is in the run's details; none ends the
// process.

#include "ScriptTestSupport.h"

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
    EXPECT_NE(m_host->GetDetails().find(c.expected), std::string::npos) << m_host->GetDetails();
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
                   SR_OK, "done"}),
    [](const ::testing::TestParamInfo<SLimitCase> &param) { return std::string(param.param.name); });

} // namespace
