//===- KelvanorDocSpecialNeuronsTest.cpp - Decay, delay, differential -----===//

#include "document/DocEditSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdManager.h"

#include <string>
#include <vector>

using namespace doctest;

namespace {

// Runs the document's commands that add decay, delay, integrator and differential neurons against
// a net holding two hand-placed neurons. A test selects the source neurons, calls a command and
// then reads the net, the selection and the undo manager. The serialized bytes taken before a
// command serve as the reference for refusals, and for undo and redo. The commands depend on the
// selection, so it has to be set before they are called.
constexpr uint32_t kSpacing = 20;

class SpecialNeuronTest : public DocEditTest {
protected:
  // Both neurons get the same y and differ by 200 in x, so a is the left one, which decides the
  // order of the differential tests. The selection is refreshed because the neurons were added
  // straight to the net.
  SpecialNeuronTest() {
    a = AddNeuron("a", CPoint(1000, 1000));
    b = AddNeuron("b", CPoint(1200, 1000));
    Doc().UpdateSelection();
  }
  CNeuron *a, *b;
};

// Each row runs on the selection a, b and must produce its neurons per source twice, as one
// command. With the delay defaults, 5 per source, the net grows from 2 to 2 + 2 * 5 = 12 neurons.
TEST_F(SpecialNeuronTest, EachAddRecordsOneCommandThatRoundTrips) {
  struct SCase {
    const char *name;
    std::function<bool(CKelvanorDoc &)> add;
    // Number of neurons made for one selected neuron, not the total of the command.
    size_t perSource;
    const char *undoName;
  };
  const SCase cases[] = {
      {"delay 2..2", [](CKelvanorDoc &doc) { return doc.OnAddDelayNeurons(2, 2, kSpacing); }, 1,
       "Add Delay Neurons"},
      {"delay dialog defaults",
       [](CKelvanorDoc &doc) {
         return doc.OnAddDelayNeurons(CKelvanorDoc::kDelayDialogFrom, CKelvanorDoc::kDelayDialogTo,
                                      kSpacing);
       },
       5, "Add Delay Neurons"},
      {"decay dialog defaults",
       [](CKelvanorDoc &doc) {
         return doc.OnAddDecayNeurons(CKelvanorDoc::kDecayDialogCount, CKelvanorDoc::kDecayDialogMax,
                                      CKelvanorDoc::kDecayDialogMin, kSpacing);
       },
       5, "Add Decay Neurons"},
      {"integrators",
       [](CKelvanorDoc &doc) { return doc.AddIntegratorNeurons(2, 10, 3, kSpacing); }, 3,
       "Add Integrator Neurons"},
  };
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    // Empties the history of the previous row; otherwise the count of exactly one command below
    // would fail from the second row on.
    GetCmdManager().Clear();
    // The add moves the selection to the new neurons, so the sources have to be selected again for
    // each row.
    Select({a, b});
    ASSERT_TRUE(Doc().OnUpdateAddSpecialNeurons());
    const size_t neuronsBefore = Net().GetNeurons().size();
    const std::vector<uint8_t> before = Bytes();
    ASSERT_TRUE(row.add(Doc()));
    EXPECT_EQ(Net().GetNeurons().size(), neuronsBefore + 2 * row.perSource);
    EXPECT_EQ(Doc().m_selectedNeurons.size(), 2 * row.perSource) << "the new neurons are selected";
    EXPECT_FALSE(a->m_selected);
    EXPECT_EQ(GetCmdManager().GetCount(), 1);
    EXPECT_EQ(GetCmdManager().GetUndoName(), row.undoName);
    EXPECT_TRUE(Doc().IsModified());
    ExpectUndoRedoRoundTrip(before);
    // Takes the row's neurons out again, so that the next row starts from a and b alone.
    Doc().OnUndo();
  }
}

TEST_F(SpecialNeuronTest, DelayFromTwoToTwoMakesOneNeuronWithLinkLengthTwo) {
  Select({a});
  ASSERT_TRUE(Doc().OnAddDelayNeurons(2, 2, kSpacing));
  ASSERT_EQ(a->m_outputLinks.size(), 1u);
  EXPECT_EQ(a->m_outputLinks[0]->GetLength(), 2);
  // The single link must lead to the same neuron that the command left selected, which ties the
  // link check to the new neuron.
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{a->m_outputLinks[0]->m_targetNeuron}));
}

TEST_F(SpecialNeuronTest, OneDecayNeuronUsesTheLargestFactorAlone) {
  // The dialog does not check the smallest factor for one neuron.
  Select({a});
  // The arguments are count, largest, smallest. The smallest factor 0.9 lies above the largest
  // 0.5, a pair that is refused for a count of 3 in the next test, but is accepted here because
  // one neuron takes 0.5 directly.
  ASSERT_TRUE(Doc().OnAddDecayNeurons(1, 0.5, 0.9, kSpacing));
  ASSERT_EQ(a->m_outputLinks.size(), 1u);
  EXPECT_EQ(a->m_outputLinks[0]->m_targetNeuron->m_actSustain, 0.5);
}

TEST_F(SpecialNeuronTest, RefusedCommandsChangeNothing) {
  struct SCase {
    const char *name;
    std::function<bool(CKelvanorDoc &)> add;
  };
  // The Add functions take the smallest factor first and the count last, while the dialog handlers
  // take the count first and the largest factor before the smallest. The rows cover both entry
  // points, since each must refuse by itself.
  const SCase cases[] = {
      {"decay smallest above largest",
       [](CKelvanorDoc &doc) { return doc.AddDecayNeurons(0.9, 0.5, 3, kSpacing); }},
      {"decay count 0", [](CKelvanorDoc &doc) { return doc.AddDecayNeurons(0.1, 0.5, 0, kSpacing); }},
      {"delay length 1", [](CKelvanorDoc &doc) { return doc.AddDelayNeurons(1, 3, kSpacing); }},
      {"integrator uneven steps",
       [](CKelvanorDoc &doc) { return doc.AddIntegratorNeurons(1, 10, 3, kSpacing); }},
      {"decay dialog refuses", [](CKelvanorDoc &doc) { return doc.OnAddDecayNeurons(3, 1.5, 0.1, kSpacing); }},
      {"delay dialog refuses", [](CKelvanorDoc &doc) { return doc.OnAddDelayNeurons(6, 2, kSpacing); }},
  };
  Select({a, b});
  // One snapshot serves the whole loop: a refused row leaves nothing to undo, so a change by one
  // row would also show up in the rows after it.
  const std::vector<uint8_t> before = Bytes();
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.add(Doc()));
    EXPECT_TRUE(Bytes() == before);
    EXPECT_EQ(GetCmdManager().GetCount(), 0) << "no empty undo step";
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
    EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{a, b}));
  }
}

TEST_F(SpecialNeuronTest, NothingHappensWhileAnotherCommandIsRecorded) {
  Select({a, b});
  // Opens a recording and leaves it open, so the four adds below meet a command in progress
  // although their selection is suitable.
  ASSERT_TRUE(Doc().BeginChangeProperties({a}, {}, {}, "P"));
  CCmd *recording = Doc().GetCmdInProgress();
  const std::vector<uint8_t> before = Bytes();
  EXPECT_FALSE(Doc().AddDecayNeurons(0.1, 0.9, 3, kSpacing));
  EXPECT_FALSE(Doc().AddDelayNeurons(2, 4, kSpacing));
  EXPECT_FALSE(Doc().AddIntegratorNeurons(1, 3, 3, kSpacing));
  EXPECT_FALSE(Doc().OnAddDifferentialNeuron(kSpacing));
  EXPECT_TRUE(Bytes() == before);
  EXPECT_EQ(Doc().GetCmdInProgress(), recording) << "the open recording stays";
  Doc().EndChangeProperties(true);
  // Ending the recording adds no step either, as no property was changed between begin and end.
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

//===----------------------------------------------------------------------===//
// Differential neuron
//===----------------------------------------------------------------------===//

TEST_F(SpecialNeuronTest, DifferentialNeuronFeedsHalfTheDifference) {
  Select({b, a}); // the selection lists in net order: a, b
  ASSERT_TRUE(Doc().OnUpdateAddDifferentialNeuron());
  const std::vector<uint8_t> before = Bytes();
  ASSERT_TRUE(Doc().OnAddDifferentialNeuron(kSpacing));
  ASSERT_EQ(Doc().m_selectedNeurons.size(), 1u);
  CNeuron *neuron = Doc().m_selectedNeurons[0];
  EXPECT_EQ(neuron->m_name, "(a - b)/2");
  // The neuron sits at the x of the left source and two spacings below: 1000 + 2 * 20 = 1040.
  EXPECT_EQ(neuron->m_position, CPoint(1000, 1000 + 2 * int(kSpacing)));
  EXPECT_EQ(neuron->m_actFunc, AF_IDENTICAL);
  EXPECT_EQ(neuron->m_actSustain, 0.0);
  EXPECT_TRUE(neuron->m_locked);
  ASSERT_EQ(neuron->m_inputLinks.size(), 2u);
  // The order of the links matters: the first carries +0.5 from a and the second -0.5 from b,
  // which gives 0.5a - 0.5b, the (a - b)/2 of the name.
  EXPECT_EQ(neuron->m_inputLinks[0]->m_sourceNeuron, a);
  EXPECT_EQ(neuron->m_inputLinks[0]->GetValue(), 0.5);
  EXPECT_EQ(neuron->m_inputLinks[1]->m_sourceNeuron, b);
  EXPECT_EQ(neuron->m_inputLinks[1]->GetValue(), -0.5);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Add Differential Neuron");

  ExpectUndoRedoRoundTrip(before);
  Doc().OnUndo();
  EXPECT_EQ(Net().GetNeurons().size(), 2u);
  EXPECT_TRUE(Net().GetLinks().empty());
  EXPECT_TRUE(a->m_outputLinks.empty());
}

TEST_F(SpecialNeuronTest, DifferentialNeuronPlacement) {
  struct SCase {
    const char *name;
    CPoint first;
    CPoint second;
    const char *expectedName;
    CPoint position;
  };
  // The left source is the minuend and gives the x; the y is the larger of the two plus 40. In the
  // first row b is left and lowest, so 1000 + 40 = 1040. In the second the y comes from b, 1100 +
  // 40 = 1140. In the third 29990 + 40 = 30030 is cut to 30000.
  const SCase cases[] = {
      {"right one first", {1200, 900}, {1000, 1000}, "(b - a)/2", {1000, 1040}},
      {"same x: the first of the list is left", {1000, 1000}, {1000, 1100}, "(a - b)/2", {1000, 1140}},
      {"near the bottom", {1000, 29990}, {1300, 29900}, "(a - b)/2", {1000, 30000}},
  };
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.name);
    // The positions are written directly and not as a command, so the undo at the end of the row
    // takes back just the added neuron.
    a->m_position = row.first;
    b->m_position = row.second;
    Select({a, b});
    ASSERT_TRUE(Doc().OnAddDifferentialNeuron(kSpacing));
    EXPECT_EQ(Doc().m_selectedNeurons[0]->m_name, row.expectedName);
    EXPECT_EQ(Doc().m_selectedNeurons[0]->m_position, row.position);
    Doc().OnUndo();
  }
}

TEST_F(SpecialNeuronTest, DifferentialNeuronNeedsExactlyTwoNeurons) {
  // A third neuron allows a test on both sides of the limit: three selected and one selected are
  // both refused.
  CNeuron *c = AddNeuron("c", CPoint(1400, 1000));
  Select({a, b, c});
  EXPECT_FALSE(Doc().OnUpdateAddDifferentialNeuron());
  EXPECT_FALSE(Doc().OnAddDifferentialNeuron(kSpacing));
  Select({a});
  EXPECT_FALSE(Doc().OnAddDifferentialNeuron(kSpacing));
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

} // namespace
