// Scripts build and edit a net on the real engine and document: a 2-3-1 net
// built, connected and edited record by record, every step undone to the
// record before it; the connect commands' own link properties; moves,
// names, deletions, copies and the special neurons; the matrix and layer
// insertions with their refusals on the script thread.

#include "ScriptEditSupport.h"

#include "core/NeuronLayer.h"
#include "core/TemporaryLinkDefaults.h"
#include "scripting/ScriptStructureTypes.h"

#include <cmath>
#include <map>

namespace {

using scriptedit::NetRecord;
using scriptedit::ScriptEditTest;

// Each code is worked out at compile time from the command's full script declaration. The tests
// compare it with the codes that reach the GUI thread, to tell a call refused on the script thread
// from one that was posted and refused there.
constexpr int kAddNeuronArray = ScriptApiCode("bool AddNeuronArray(const NeuronArrayDefinition@ def)");
constexpr int kAddNeuronLayer =
    ScriptApiCode("bool AddNeuronLayer(const NeuronLayerDefinition@ def, uint "
                  "maxRandOutLinksPerNeuron, const MatrixConnectSpec@ connectSpec)");
constexpr int kSelectInputNumber =
    ScriptApiCode("bool SelectInput(uint neuronNum, bool addToSelection)");

/// A 2-3-1 net, built by the script's own commands.
constexpr const char *kBuild231 = "  AddInput(1000, 1000, \"in1\");\n"
                                  "  AddInput(1200, 1000, \"in2\");\n"
                                  "  AddHidden(1000, 1300, \"h1\");\n"
                                  "  AddHidden(1200, 1300, \"h2\");\n"
                                  "  AddHidden(1400, 1300, \"h3\");\n"
                                  "  AddOutput(1200, 1600, \"out\");\n"
                                  "  SelectInput(false);\n"
                                  "  ExtraSelection();\n"
                                  "  Select(1000, 1300, false);\n"
                                  "  Select(1200, 1300, true);\n"
                                  "  Select(1400, 1300, true);\n"
                                  "  ConnectFromExtra();\n"
                                  "  ExtraSelection();\n"
                                  "  SelectOutput(false);\n"
                                  "  ConnectFromExtra();\n";

//===----------------------------------------------------------------------===//
// A net built and edited by a script
//===----------------------------------------------------------------------===//

TEST_F(ScriptEditTest, A231NetIsBuiltAndEditedAndEveryStepUndoes) {
  // The user's link defaults are not what the script's connections take.
  CTemporaryLinkDefaults userDefaults(SLinkDefaults{2.0, 3, true, true});
  // Must be set before the run. The undo check at the end reads m_before, whose entries pair a
  // record of the net with the number of undo entries at that moment.
  m_recordNet = true;
  // After the build, the script makes four property changes (the input's record, the output's
  // record, the output's name, one link's record) and one move. To reach a single link it puts h2
  // at (1200, 1300) into the extra selection, selects the output and takes the links between them.
  // The position query after the move matters too: it gives the move a later state to be compared
  // with in the undo check.
  const std::string body = std::string(kBuild231) +
                           "  SelectInput(1, false);\n"
                           "  SNeuronProp p;\n"
                           "  if (!GetSelectedNeuronProp(p)) T(\"no input record\");\n"
                           "  T(\"in1 \" + p.act + \" \" + int(p.actFunc));\n"
                           "  p.act = 0.25; p.displayName = false;\n"
                           "  SetSelectedNeuronProp(p);\n"
                           "  SelectOutput(1, false);\n"
                           "  GetSelectedNeuronProp(p);\n"
                           "  p.actFunc = AF_TAN_H; p.actThres = -0.75;\n"
                           "  SetSelectedNeuronProp(p);\n"
                           "  SetSelectedNeuronName(\"result\");\n"
                           "  ClearExtraSelection();\n"
                           "  Select(1200, 1300, false);\n"
                           "  ExtraSelection();\n"
                           "  SelectOutput(1, false);\n"
                           "  SelectLinksFromExtra();\n"
                           "  SLinkProp l;\n"
                           "  if (!GetSelectedLinkProp(l)) T(\"no link record\");\n"
                           "  T(\"link \" + l.weight + \" \" + l.length);\n"
                           "  l.weight = -1.5; l.length = 4; l.lockWeight = true;\n"
                           "  SetSelectedLinkProp(l);\n"
                           "  SelectHidden(1, 3, false);\n"
                           "  MoveSelectedNeurons(100, -50);\n"
                           "  int16 x, y;\n"
                           "  if (GetSelectedNeuronPos(x, y)) T(\"pos \" + x + \" \" + y);\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  // A fresh input has activation 0 and activation function number 1. The script reads the record
  // before it writes 0.25, so this is the state AddInput left.
  EXPECT_TRUE(Traced("in1 0 1;")) << m_windows.m_trace;
  // The link carries weight 0.5 and length 1, not the 2.0 and 3 of the user's defaults set above.
  EXPECT_TRUE(Traced("link 0.5 1;")) << m_windows.m_trace;
  // h3 was added at (1400, 1300) and moved by (100, -50).
  EXPECT_TRUE(Traced("pos 1500 1250;")) << m_windows.m_trace;

  // The net and its records.
  ASSERT_EQ(Net().GetNeurons().size(), 6u);
  // 2 * 3 links from the inputs to the hidden neurons plus 3 * 1 to the output.
  ASSERT_EQ(Net().GetLinks().size(), 9u);
  CNeuron *in1 = Named("in1");
  CNeuron *out = Named("result");
  CNeuron *h2 = Named("h2");
  // The pointers are dereferenced below, so a neuron that is not found has to end the test here.
  ASSERT_TRUE(in1 && out && h2);
  EXPECT_EQ(in1->m_act, 0.25);
  EXPECT_FALSE(in1->m_displayName);
  EXPECT_EQ(out->m_actFunc, AF_TAN_H);
  EXPECT_DOUBLE_EQ(out->GetThreshold(), -0.75);
  EXPECT_EQ(Named("h3")->GetPosition(), CPoint(1500, 1250));
  // Just the link from h2 to the output was selected when the record was written. The other eight
  // must still have what the connect command gave them, which includes being unlocked although the
  // user's default is locked.
  for (CLink *link : Net().GetLinks()) {
    const bool edited = link->m_sourceNeuron == h2 && link->m_targetNeuron == out;
    EXPECT_EQ(link->GetValue(), edited ? -1.5 : 0.5);
    EXPECT_EQ(link->GetLength(), edited ? 4 : 1);
    EXPECT_EQ(link->m_locked, edited);
    EXPECT_FALSE(link->m_displayWeight);
  }
  // The defaults are shared by the whole program, so the values the connect commands work with
  // must not remain in them after the run.
  const SLinkDefaults &defaults = CLink::GetDefaults();
  EXPECT_EQ(defaults.weight, 2.0);
  EXPECT_EQ(defaults.length, 3);
  EXPECT_TRUE(defaults.locked);

  // Every step that left an undo entry, undone from the last: the record
  // before that step comes back.
  std::vector<std::vector<uint8_t>> stepStarts;
  // A pair of neighbouring entries whose undo count rises by one encloses a command that left an
  // undo entry, and the record of the first is the net before that command. Selections and queries
  // leave the count alone and are skipped. Writing the bound as i + 1 < size() also covers an
  // empty m_before, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < m_before.size(); ++i)
    if (m_before[i + 1].undoCount == m_before[i].undoCount + 1)
      stepStarts.push_back(m_before[i].record);
  // The loop below undoes one entry per record, so the two counts have to agree before it starts.
  // The four property changes are the two neuron records, the name and the link record.
  ASSERT_EQ(stepStarts.size(), 13u) << "6 adds, 2 connections, 4 property changes, 1 move";
  // The undo stack must hold the same 13 entries, otherwise the records and the undo steps would
  // be compared out of line.
  ASSERT_EQ(GetCmdManager().GetCount(), 13);
  // Counts from 12 down to 0. The test comes before the decrement, so the unsigned index is never
  // used after wrapping.
  for (size_t step = stepStarts.size(); step-- > 0;) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    // Asks first whether an undo is available, so that a stack that runs out early ends the test
    // instead of calling OnUndo with nothing to undo.
    ASSERT_TRUE(m_doc->OnUpdateUndo());
    m_doc->OnUndo();
    // Compared inside EXPECT_TRUE, so a mismatch reports the step from SCOPED_TRACE and not two
    // long byte vectors.
    EXPECT_TRUE(NetRecord(Net()) == stepStarts[step]);
  }
  // The first record dates from before the first AddInput, so undoing all 13 steps leads back to
  // the empty net.
  EXPECT_TRUE(Net().GetNeurons().empty());
}

TEST_F(ScriptEditTest, ConnectionsPutTheLinkDefaultsBackWhenTheyFail) {
  // The values differ from the 0.5 and 1 that the script's connections use, so defaults that were
  // not put back would show.
  CTemporaryLinkDefaults userDefaults(SLinkDefaults{2.0, 3, false, false});
  // A run that succeeds comes first: it builds the net and leaves a selection and an extra
  // selection, so the connection tried below has something to connect.
  ASSERT_EQ(RunBody(std::string(kBuild231) + "  T(\"built\");"), SR_OK);
  ASSERT_TRUE(Traced("built;"));
  // Another action in progress refuses the connection: the script ends with
  // the command's error, and the defaults are the user's again.
  ASSERT_TRUE(m_doc->BeginChangeProperties({}, {}, {}, "other"));
  // The failing command ends the script at once, with its own result code, so the trace on the
  // next script line must not appear.
  EXPECT_EQ(RunBody("  ConnectToExtra();\n  T(\"not reached\");"), SR_COMMAND_ABORT);
  EXPECT_TRUE(Traced("Details: Neuron connect error: Another action is currently in progress!"))
      << m_windows.m_trace;
  EXPECT_FALSE(Traced("not reached"));
  // Closes the action the test itself opened above. It has to stay open during the second run,
  // because it is what makes the connection fail.
  m_doc->EndChangeProperties(true);
  EXPECT_EQ(CLink::GetDefaults().weight, 2.0);
  EXPECT_EQ(CLink::GetDefaults().length, 3);
  // Still the 6 + 3 links of the build: the refused connection added none.
  EXPECT_EQ(Net().GetLinks().size(), 9u);
}

//===----------------------------------------------------------------------===//
// Records of more than one or no element
//===----------------------------------------------------------------------===//

TEST_F(ScriptEditTest, RecordsNeedExactlyOneElementAndLinkLengthsAreLimited) {
  // The width 77 and the numbers 7 and 8 are put in before the failing calls, so that the zeros
  // traced afterwards prove the variables were overwritten. The second half selects the three
  // links from the hidden layer to the output and writes a length of 0 to them.
  const std::string body = std::string(kBuild231) +
                           "  SelectInput(false);\n"
                           "  SNeuronProp p;\n"
                           "  p.width = 77;\n"
                           "  if (GetSelectedNeuronProp(p)) T(\"two neurons gave a record\");\n"
                           "  int16 x = 7, y = 8;\n"
                           "  if (GetSelectedNeuronPos(x, y)) T(\"two neurons gave a place\");\n"
                           "  T(\"kept \" + p.width + \" \" + x + \" \" + y);\n"
                           "  ClearSelection();\n"
                           "  SLinkProp l;\n"
                           "  if (GetSelectedLinkProp(l)) T(\"no link gave a record\");\n"
                           "  SelectOutput(1, false);\n"
                           "  ClearExtraSelection();\n"
                           "  SelectHidden(1, false);\n"
                           "  ExtraSelection();\n"
                           "  SelectOutput(false);\n"
                           "  SelectLinksFromExtra();\n"
                           "  l.weight = 1; l.length = 0;\n"
                           "  SetSelectedLinkProp(l);\n"
                           "  T(\"links set\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  // The three traces that report a wrongly successful call all contain this word, so one search
  // covers them.
  EXPECT_FALSE(Traced("gave")) << m_windows.m_trace;
  // The engine writes outputs back whatever the function does: without a
  // result they read zeros, not stray bytes.
  EXPECT_TRUE(Traced("kept 0 0 0;")) << ScriptTrace();
  ASSERT_TRUE(Traced("links set;"));
  // The length 0 was raised to the minimum of 1, while the weight 1 was taken as it is.
  for (CLink *link : Named("out")->m_inputLinks) {
    EXPECT_EQ(link->GetLength(), 1);
    EXPECT_EQ(link->GetValue(), 1.0);
  }
  // 6 + 2 + 1: changing three links with one call leaves a single undo entry.
  EXPECT_EQ(GetCmdManager().GetCount(), 9) << "6 adds, 2 connections, the three links at once";
  // This run selects nothing itself and relies on the links still being selected from the run
  // before.
  ASSERT_EQ(RunBody("  SLinkProp l;\n  l.length = 20000;\n  SetSelectedLinkProp(l);"), SR_OK);
  // 20000 is cut to the upper limit of 10000 and the call does not fail.
  for (CLink *link : Named("out")->m_inputLinks)
    EXPECT_EQ(link->GetLength(), 10000);
}

/// Whether every field of a neuron or link record is zero (script helpers).
constexpr const char *kRecordIsZero =
    "bool Zero(const SNeuronProp &in p)\n{\n"
    "  return p.act == 0 && p.inputFunc == 0 && p.actFunc == 0 && p.actThres == 0 &&\n"
    "         !p.lockActThres && p.actSustain == 0 && p.outputFireLevel == 0 &&\n"
    "         p.outputRecovTime == 0 && p.fireThresLow == 0 && p.fireThresHi == 0 &&\n"
    "         !p.useNormalization && p.normRangeLow == 0 && p.normRangeHigh == 0 &&\n"
    "         !p.useActIgnoreVal && p.actIgnoreVal == 0 && p.expLogistic == 0 &&\n"
    "         p.parmTanHyp == 0 && p.leakage == 0 && p.binDiffSlope == 0 && p.alphaElu == 0 &&\n"
    "         !p.allowTeacherOutputConnect && !p.displayName && !p.displayAct && !p.isPixel &&\n"
    "         p.width == 0;\n}\n"
    "bool Zero(const SLinkProp &in l)\n{\n"
    "  return l.weight == 0 && !l.lockWeight && l.length == 0 && !l.displayWeight;\n}\n";

// An output parameter reaches the function as a temporary that the engine
// copies into the caller's variable after the call, whatever happened: the
// records (plain data, no constructor) and the numbers arrive uninitialised,
// here holding what the same call gave just before. A failed call gives
// zeros, never those stray values.
TEST_F(ScriptEditTest, AFailedRecordOrPlaceCallGivesZerosNotWhatItsTemporaryHeld) {
  // This is a whole script, not a body, because the Zero helpers have to stand outside main; it
  // therefore brings its own T. The calls that succeed come first, with one neuron and one link
  // selected, so that the same calls have real values to leave behind. Then two inputs and no link
  // are selected and each call is made again, this time to fail.
  const std::string text = std::string("void T(const string &in s) { Trace(s + \";\"); }\n") +
                           kRecordIsZero + "void main()\n{\n" + kBuild231 +
                           "  Select(1000, 1300, false);\n"
                           "  SNeuronProp p;\n"
                           "  int16 x = 0, y = 0;\n"
                           "  if (!GetSelectedNeuronProp(p)) T(\"one neuron gave no record\");\n"
                           "  if (!GetSelectedNeuronPos(x, y)) T(\"one neuron gave no place\");\n"
                           "  ExtraSelection();\n"
                           "  SelectOutput(false);\n"
                           "  SelectLinksFromExtra();\n"
                           "  SLinkProp l;\n"
                           "  if (!GetSelectedLinkProp(l)) T(\"one link gave no record\");\n"
                           "  T(\"one \" + p.width + \" \" + x + \" \" + y + \" \" + l.length);\n"
                           "  ClearSelection();\n"
                           "  SelectInput(false);\n"
                           "  if (GetSelectedNeuronProp(p)) T(\"two neurons gave a record\");\n"
                           "  if (GetSelectedNeuronPos(x, y)) T(\"two neurons gave a place\");\n"
                           "  if (GetSelectedLinkProp(l)) T(\"no link gave a record\");\n"
                           "  T(\"zero \" + Zero(p) + \" \" + x + \" \" + y + \" \" + Zero(l));\n"
                           "}\n";
  ASSERT_EQ(Run(text), SR_OK) << m_engine->GetDetails();
  // Both kinds of wrong outcome contain this text: a single element that gave no record, and
  // several or none that gave one.
  EXPECT_FALSE(Traced(" gave ")) << ScriptTrace();
  // Width 45, h1's place (1000, 1300) and length 1 are all different from zero. Without that, the
  // zeros expected next would prove nothing.
  EXPECT_TRUE(Traced("one 45 1000 1300 1;")) << ScriptTrace();
  // Zero() looks at the fields of each record one by one, so a single value left from the
  // successful call would turn its true into false.
  EXPECT_TRUE(Traced("zero true 0 0 true;")) << ScriptTrace();
}

TEST_F(ScriptEditTest, ARefusedMoveLeavesNoStepAndNamesAreOneStep) {
  ASSERT_EQ(RunBody(std::string(kBuild231)), SR_OK);
  // The build's own steps are taken as the base, so the check below counts just what the second
  // script adds.
  const int steps = GetCmdManager().GetCount();
  // The inputs stand at x 1000 and 1200. A move by -1001 would put the first at -1 and is refused,
  // while -1000 brings it exactly to 0, the smallest place allowed. The refusal does not end the
  // script, so the later lines still run.
  ASSERT_EQ(RunBody("  SelectInput(false);\n"
                    "  MoveSelectedNeurons(-1001, 0);\n"
                    "  MoveSelectedNeurons(-1000, 5);\n"
                    "  SetSelectedNeuronName(\"x\");\n"),
            SR_OK);
  EXPECT_EQ(GetCmdManager().GetCount(), steps + 2) << "one move, one renaming";
  std::vector<std::pair<int, int>> renamed;
  // Both inputs were selected for the renaming, so the new name finds exactly the neurons that
  // were moved.
  for (CNeuron *neuron : Net().GetNeurons())
    if (neuron->m_name == "x")
      renamed.emplace_back(neuron->GetPosition().x, neuron->GetPosition().y);
  // Sorted so that the comparison does not depend on the order in which the net keeps its neurons.
  std::sort(renamed.begin(), renamed.end());
  // 1000 - 1000 = 0 and 1200 - 1000 = 200, with y 1000 + 5. Had the refused move shifted anything,
  // the places would differ.
  EXPECT_EQ(renamed, (std::vector<std::pair<int, int>>{{0, 1005}, {200, 1005}}));
}

//===----------------------------------------------------------------------===//
// Deleting, copying and the special neurons
//===----------------------------------------------------------------------===//

TEST_F(ScriptEditTest, DeletionRenumbersAndPastedCopiesStayWhereTheyAre) {
  // With the first input deleted, in2 moves up to number 1. Selecting input 2 must therefore fail,
  // and selecting input 1 must succeed and supply the neuron to copy.
  const std::string body = std::string(kBuild231) +
                           "  SelectInput(1, false);\n"
                           "  DeleteSelectedObjects();\n"
                           "  if (SelectInput(2, false)) T(\"an input too many\");\n"
                           "  if (!SelectInput(1, false)) T(\"no input left\");\n"
                           "  CopyToClipboard();\n"
                           "  PasteClipboard();\n"
                           "  T(\"pasted\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  EXPECT_TRUE(Traced("pasted;"));
  EXPECT_FALSE(Traced("an input too many")) << m_windows.m_trace;
  EXPECT_FALSE(Traced("no input left")) << m_windows.m_trace;
  EXPECT_EQ(Net().GetNeurons().size(), 6u) << "one deleted, one pasted";
  // The pasted neuron is a copy of in2, so the deleted name must not come back with it.
  EXPECT_EQ(Named("in1"), nullptr);
  EXPECT_FALSE(m_doc->m_placingPaste) << "a script's paste does not follow the mouse";
  // CopySelection of the recording windows notes "copy" and then runs the callback it is given, so
  // this counts the copies made.
  EXPECT_EQ(std::count(m_commandWindows.m_calls.begin(), m_commandWindows.m_calls.end(), "copy"),
            1)
      << "the copy goes through the program's clipboard with its picture";

  // The clipboard still holds the neuron from the first script. With true as the argument the
  // pasted neuron waits to be placed, and it is already in the net, which makes seven.
  ASSERT_EQ(RunBody("  PasteClipboard(true);"), SR_OK);
  EXPECT_TRUE(m_doc->m_placingPaste);
  EXPECT_EQ(Net().GetNeurons().size(), 7u);
}

TEST_F(ScriptEditTest, SpecialNeuronsHangBelowTheSelection) {
  // The output is selected again before each command, so the three insertions start from the same
  // neuron. A refused one leaves a trace of its name.
  const std::string body = std::string(kBuild231) +
                           "  SelectOutput(false);\n"
                           "  if (!AddDelayNeurons(2, 4)) T(\"delay\");\n"
                           "  SelectOutput(false);\n"
                           "  if (!AddDecayNeurons(0.2, 0.8, 3)) T(\"decay\");\n"
                           "  SelectOutput(false);\n"
                           "  if (!AddIntegratorNeurons(2, 5, 2)) T(\"integrator\");\n"
                           "  T(\"done\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  // Compares the whole trace, so a refusal of any of the three commands would show up in front of
  // "done;".
  EXPECT_EQ(ScriptTrace(), "done;");
  EXPECT_GT(Net().GetNeurons().size(), 6u + 3u);
  // The build takes 8 steps, 6 additions and 2 connections, and each insertion adds one however
  // many neurons it creates.
  EXPECT_EQ(GetCmdManager().GetCount(), 8 + 3);
}

//===----------------------------------------------------------------------===//
// Matrices and layers
//===----------------------------------------------------------------------===//

TEST_F(ScriptEditTest, RefusedDefinitionsGiveFalseWithoutPosting) {
  // Each try breaks one rule and the next line repairs it: dimX goes back to 5 before dimY becomes
  // 0, and distX to 60 before dimX becomes 0. So a refusal can be traced to the one value named in
  // the text. The same holds for the layer, which gets a valid mode before the null handles are
  // tried.
  const std::string body = "  NeuronArrayDefinition a;\n"
                           "  a.dimX = 100001;\n"
                           "  if (AddNeuronArray(a)) T(\"dimX 100001\");\n"
                           "  a.dimX = 5; a.dimY = 0;\n"
                           "  if (AddNeuronArray(a)) T(\"dimY 0\");\n"
                           "  a.dimY = 5; a.distX = 10001;\n"
                           "  if (AddNeuronArray(a)) T(\"distX 10001\");\n"
                           "  a.distX = 60; a.dimX = 0;\n"
                           "  if (AddNeuronArray(a)) T(\"dimX 0\");\n"
                           "  a.dimX = 5; a.neuronType = ENeuronType(3);\n"
                           "  if (AddNeuronArray(a)) T(\"kind 3\");\n"
                           "  NeuronArrayDefinition@ none;\n"
                           "  if (AddNeuronArray(none)) T(\"null array\");\n"
                           "  NeuronLayerDefinition l;\n"
                           "  MatrixConnectSpec s;\n"
                           "  if (AddNeuronLayer(l, 0, s)) T(\"MCM_1_1 manual\");\n"
                           "  l.createMode = NLCM_AUTO; l.connectMode = EMatrixConnectMode(4);\n"
                           "  if (AddNeuronLayer(l, 0, s)) T(\"mode 4\");\n"
                           "  l.connectMode = MCM_FULL;\n"
                           "  NeuronLayerDefinition@ noLayer;\n"
                           "  MatrixConnectSpec@ noMatrix;\n"
                           "  if (AddNeuronLayer(noLayer, 0, s)) T(\"null layer\");\n"
                           "  if (AddNeuronLayer(l, 0, noMatrix)) T(\"null matrix\");\n"
                           "  T(\"end\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  // A call that returned true would have added its text, so the bare "end;" shows that all of them
  // gave false and that none ended the script.
  EXPECT_EQ(ScriptTrace(), "end;");
  // The refusals happen on the script thread, before a message is sent, so the dispatcher never
  // sees these commands.
  EXPECT_FALSE(Posted(kAddNeuronArray));
  EXPECT_FALSE(Posted(kAddNeuronLayer));
  EXPECT_TRUE(Net().GetNeurons().empty());
  EXPECT_EQ(GetCmdManager().GetCount(), 0);

  // 100000 is within the type's limits: posted, and the canvas refuses it.
  ASSERT_EQ(RunBody("  NeuronArrayDefinition a;\n"
                    "  a.dimX = 100000;\n"
                    "  if (!AddNeuronArray(a)) T(\"refused\");"),
            SR_OK);
  // The first script posted no such command, so this one comes from the second. The same false
  // thus has two sources: 100001 fails the check on the script thread, 100000 passes it and is
  // refused on the GUI thread.
  EXPECT_TRUE(Posted(kAddNeuronArray));
  EXPECT_TRUE(Traced("refused;"));
  EXPECT_TRUE(Net().GetNeurons().empty());
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(ScriptEditTest, AnArrayTakesItsDefinitionAndStaysWhereItIsPut) {
  // Values that differ from each other are used for the two dimensions and distances, so that
  // mixing up x and y would show. Selecting input 6 succeeds only if the new neurons have been
  // numbered, 3 * 2 = 6.
  const std::string body = "  NeuronArrayDefinition a;\n"
                           "  a.dimX = 3; a.dimY = 2; a.distX = 100; a.distY = 50;\n"
                           "  a.neuronType = NT_INPUT;\n"
                           "  a.convolutionalThresholds = true;\n"
                           "  a.neuronPropTemplate.useNormalization = true;\n"
                           "  a.neuronPropTemplate.normRangeLow = -4;\n"
                           "  a.neuronPropTemplate.actFunc = AF_IDENTICAL_M11;\n"
                           "  a.neuronPropTemplate.width = 60;\n"
                           "  if (!AddNeuronArray(a)) T(\"refused\");\n"
                           "  if (!SelectInput(6, false)) T(\"not renumbered\");\n";
  // The script traces only on failure, so the empty trace checked next means that both calls
  // succeeded.
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  EXPECT_EQ(ScriptTrace(), "");
  ASSERT_EQ(Net().GetNeurons().size(), 6u);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Add Neuron Matrix");
  EXPECT_FALSE(m_doc->m_placingPaste);
  int maxX = 0;
  int maxY = 0;
  for (CNeuron *neuron : Net().GetNeurons()) {
    EXPECT_EQ(neuron->m_neuronType, NT_INPUT);
    EXPECT_EQ(neuron->m_actFunc, AF_IDENTICAL_M11);
    EXPECT_TRUE(neuron->m_useNormalization) << "the template takes an input's rules";
    EXPECT_EQ(neuron->m_normRangeLow, -4.0);
    EXPECT_EQ(neuron->m_width, 60);
    // The script asked for convolutional thresholds, but the command does not hand this on, so no
    // neuron has a shared weight.
    EXPECT_EQ(neuron->GetSharedWeight(), nullptr) << "convolutional thresholds are not passed on";
    maxX = std::max(maxX, neuron->GetPosition().x);
    maxY = std::max(maxY, neuron->GetPosition().y);
  }
  // Three columns 100 apart end at 2 * 100 = 200, and two rows 50 apart at 1 * 50 = 50, counted
  // from a first neuron at the origin.
  EXPECT_EQ(maxX, 200);
  EXPECT_EQ(maxY, 50);
}

/// Three neurons in two rows of different lengths, selected.
constexpr const char *kUnequalRows = "  AddHidden(1000, 1000, \"a\");\n"
                                     "  AddHidden(1100, 1000, \"b\");\n"
                                     "  AddHidden(1000, 1200, \"c\");\n"
                                     "  Select(900, 900, 1200, 1300, false);\n";

// One connect mode and what it must lead to. The mode is script source that is pasted into the
// body, so it has to be a name the script knows.
struct SLayerCase {
  const char *mode;
  bool added;
  // Totals after the run, so the three source neurons are included; a refused case keeps 3 neurons
  // and 0 links.
  size_t neurons;
  size_t links;
};

// The fixture carries the parameter, so each case gets a document and an engine of its own.
class UnequalRowsTest : public ScriptEditTest,
                        public ::testing::WithParamInterface<SLayerCase> {};

TEST_P(UnequalRowsTest, OnlyFullAndRandomConnectionsTakeThem) {
  const SLayerCase &c = GetParam();
  // The 1 passed as the second argument limits the random mode to one outgoing link per source
  // neuron.
  const std::string body = std::string(kUnequalRows) +
                           "  NeuronLayerDefinition l;\n"
                           "  l.createMode = NLCM_AUTO;\n"
                           "  l.connectMode = " + c.mode + ";\n"
                           "  MatrixConnectSpec s;\n"
                           "  T(AddNeuronLayer(l, 1, s) ? \"added\" : \"refused\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  EXPECT_TRUE(Traced(c.added ? "added;" : "refused;")) << m_windows.m_trace;
  // Holds for the refused modes too: the definition itself is valid, and only on the GUI thread
  // does it turn out that the selected rows, of two and one neurons, do not fit.
  EXPECT_TRUE(Posted(kAddNeuronLayer));
  EXPECT_EQ(Net().GetNeurons().size(), c.neurons);
  EXPECT_EQ(Net().GetLinks().size(), c.links);
}

// The two added layers have 7 - 3 = 4 neurons. The full connection gives 3 * 4 = 12 links, the
// random one 3 * 1 = 3.
INSTANTIATE_TEST_SUITE_P(Modes, UnequalRowsTest,
                         ::testing::Values(SLayerCase{"MCM_1_1", false, 3, 0},
                                           SLayerCase{"MCM_GROUPED", false, 3, 0},
                                           SLayerCase{"MCM_FULL", true, 7, 12},
                                           SLayerCase{"MCM_RAND", true, 7, 3}));

TEST_F(ScriptEditTest, AGroupedLayerGetsTheSourceGridOnlyForTheCommand) {
  // Four neurons in two rows of two: a 2 x 2 layer of 1 x 1 groups, one to one.
  const std::string body = "  AddHidden(1000, 1000, \"a\");\n"
                           "  AddHidden(1100, 1000, \"b\");\n"
                           "  AddHidden(1000, 1200, \"c\");\n"
                           "  AddHidden(1100, 1200, \"d\");\n"
                           "  Select(900, 900, 1200, 1300, false);\n"
                           "  NeuronLayerDefinition l;\n"
                           "  l.createMode = NLCM_AUTO;\n"
                           "  l.connectMode = MCM_GROUPED;\n"
                           "  l.linkPropTemplate.length = 0;\n"
                           "  l.linkPropTemplate.weight = 0.25;\n"
                           "  MatrixConnectSpec s;\n"
                           "  bool added = AddNeuronLayer(l, 0, s);\n"
                           "  ShowTraceWin(true);\n"
                           "  T(added ? \"added\" : \"refused\");\n";
  SMatrixConnectSpec *matrix = nullptr;
  bool checked = false;
  // The hook runs on each command before it is carried out. At the insertion it notes where the
  // script's matrix lies; at the next command, which ShowTraceWin supplies while the script's
  // variable is still alive, it looks at what the insertion left there.
  m_beforeCommand = [this, &matrix, &checked](int code) {
    if (code == kAddNeuronLayer) {
      uint64_t value = 0;
      // Arguments count from 0, so 2 is connectSpec, the third parameter. The slot holds the
      // object's address as a number.
      m_engine->GetUInt64Arg(2, value);
      matrix = reinterpret_cast<SMatrixConnectSpec *>(uintptr_t(value));
      return;
    }
    // The command after the insertion: the script still holds its matrix.
    if (!matrix || checked)
      return;
    // Checks once only. Later commands must not follow the pointer again, since it is good only
    // while the script holds the matrix.
    checked = true;
    // The grid was there for the command alone, so the script's matrix must not keep a pointer to
    // it.
    EXPECT_EQ(matrix->connection.sourceGrid, nullptr);
    // The source dimensions, in contrast, do reach the script's matrix: the four selected neurons
    // form two columns and two rows.
    EXPECT_EQ(matrix->connection.sDimX, 2u);
    EXPECT_EQ(matrix->connection.sDimY, 2u);
    EXPECT_EQ(matrix->connection.tDimX, 0u) << "the command fills its own copy";
  };
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  // Without this the test would pass even if the hook never saw a second command and so compared
  // nothing.
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Traced("added;")) << m_windows.m_trace;
  // Four source neurons and a new layer of 2 * 2, joined one to one by 4 links.
  ASSERT_EQ(Net().GetNeurons().size(), 8u);
  ASSERT_EQ(Net().GetLinks().size(), 4u);
  for (CLink *link : Net().GetLinks()) {
    // The template's length 0 is raised to 1, as with a link record, while its weight 0.25 is
    // kept.
    EXPECT_EQ(link->GetLength(), 1);
    EXPECT_EQ(link->GetValue(), 0.25);
  }
  EXPECT_FALSE(m_doc->m_placingPaste);
}

} // namespace
