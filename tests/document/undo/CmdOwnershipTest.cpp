//===- CmdOwnershipTest.cpp - Commands, relations and the end of the stack -===//
//
// Group relations hold the addresses of their source and target groups, and
// the undo stack keeps groups, copies of groups and whole nets alive after
// the net has let go of them. Whatever order the stack frees them in (newest
// first when it is cleared, oldest first when it is trimmed), no relation
// may read a group that is gone. These tests walk the user's sequences that
// once read freed memory when the stack was cleared, and a long random mix
// of edits; they make their point under AddressSanitizer.
//
//===----------------------------------------------------------------------===//

#include "document/DocEditSupport.h"

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "document/undo/CmdManager.h"
#include "support/RelationBuilder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace doctest;

namespace {

/// Whether \p group is one of \p net's groups.
bool InNet(CNeuronNet &net, const CGroup *group) {
  const auto &groups = net.GetGroups();
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

/// The document with groups S {a, a2} and T {b}, a relation S -> T made
/// through the group's properties, and a free neuron c; the net as it was
/// then is saved for the Open ending.
class CmdOwnershipTest : public DocEditTest {
public:
  CmdOwnershipTest() {
    CNetBuilder build(Net());
    a = build.Neuron(NT_INPUT, "a", CPoint(100, 100));
    a2 = build.Neuron(NT_INPUT, "a2", CPoint(300, 100));
    b = build.Neuron(NT_OUTPUT, "b", CPoint(100, 1000));
    c = build.Neuron(NT_HIDDEN, "c", CPoint(900, 500));
    build.Link(a, b, 0.5);
    build.Link(a2, b, 0.5);
    S = AddGroup(Net(), "S", {a, a2});
    T = AddGroup(Net(), "T", {b});
    Net().AnalyseStructure(nullptr, false);
    Doc().UpdateSelection();
    Relate(S, T);
    m_saved = (m_folder / "saved.kvn").string();
    EXPECT_TRUE(Doc().SaveNet(m_saved));
    m_setUpIndex = GetCmdManager().GetCurrentIndex();
  }

  /// A relation from \p source to \p target through the group's properties:
  /// one recorded property change.
  void Relate(CGroup *source, CGroup *target) {
    ASSERT_TRUE(Doc().BeginChangeProperties({}, {}, {source}, "Edit Group"));
    AddRelation(Net(), source, target, REL_AUTOENCODER, source->m_name + "->" + target->m_name);
    Doc().EndChangeProperties(false);
    Doc().UpdateSelection();
  }
  /// Relate, as the group's properties do it when the group may refuse the
  /// relation (one to the same target, by reference or by ID, is in place):
  /// then the change is cancelled. \returns whether it was made.
  bool TryRelate(CGroup *source, CGroup *target) {
    if (!Doc().BeginChangeProperties({}, {}, {source}, "Edit Group"))
      return false;
    auto relation = std::make_unique<CRelation>();
    relation->m_targetGroup = target;
    relation->m_targetGroupID = target->m_id;
    if (!source->AddRelation(relation.get())) {
      Doc().EndChangeProperties(true);
      return false;
    }
    relation.release()->m_sourceGroup->RegisterRelationsAtTargets(Net().GetGroups());
    Net().AnalyseStructure(nullptr, false);
    Doc().EndChangeProperties(false);
    Doc().UpdateSelection();
    return true;
  }
  /// Renames \p group through its properties: one recorded property change.
  void Rename(CGroup *group, const std::string &name) {
    ASSERT_TRUE(Doc().BeginChangeProperties({}, {}, {group}, "Edit Group"));
    group->m_name = name;
    Doc().EndChangeProperties(false);
  }
  /// Deletes \p elements as the user does: select them, "&Delete".
  void Delete(const CGraphObjList &elements) {
    Doc().SetSelection(elements);
    ASSERT_TRUE(Doc().OnUpdateEditDelete());
    Doc().OnEditDelete();
  }
  /// Loads a net from the stock: one exchange command, whose net has
  /// related groups of its own.
  void LoadFromStock() {
    CNeuronNet stored;
    CNetBuilder build(stored);
    CNeuron *x = build.Neuron(NT_INPUT, "x", CPoint(100, 100));
    CNeuron *x2 = build.Neuron(NT_INPUT, "x2", CPoint(400, 100));
    CNeuron *y = build.Neuron(NT_OUTPUT, "y", CPoint(100, 900));
    CNeuron *h = build.Neuron(NT_HIDDEN, "h", CPoint(600, 600));
    build.Link(x, y, 0.1);
    build.Link(x2, h, 0.1);
    build.Link(h, y, 0.1);
    CGroup *X = AddGroup(stored, "X", {x, x2});
    CGroup *Y = AddGroup(stored, "Y", {y});
    AddRelation(stored, X, Y, REL_AUTOENCODER);
    ASSERT_TRUE(Doc().ExchangeNet(stored, "Load net from stock: stored"));
  }

  /// Undoes every command recorded after the set-up.
  void UndoToSetUp() {
    while (GetCmdManager().GetCurrentIndex() > m_setUpIndex && Doc().OnUpdateUndo())
      Doc().OnUndo();
  }

  CNeuron *a, *a2, *b, *c;
  CGroup *S, *T;
  std::string m_saved;
  int m_setUpIndex = -1;
};

//===----------------------------------------------------------------------===//
// The user's sequences
//===----------------------------------------------------------------------===//

/// The three ways a session clears the undo stack.
enum class EEnding { newNet, open, exit };

struct SSequence {
  const char *name;
  void (*steps)(CmdOwnershipTest &test);
};

class CmdOwnershipSequenceTest : public CmdOwnershipTest,
                                 public ::testing::WithParamInterface<std::tuple<int, EEnding>> {
public:
  static const SSequence kSequences[3];

  void End(EEnding ending) {
    switch (ending) {
    case EEnding::newNet:
      ASSERT_TRUE(Doc().OnNewDocument());
      EXPECT_EQ(GetCmdManager().GetCount(), 0);
      break;
    case EEnding::open:
      ASSERT_TRUE(Doc().OnOpenDocument(m_saved));
      EXPECT_EQ(GetCmdManager().GetCount(), 0);
      EXPECT_EQ(Net().GetGroups().size(), 2u);
      break;
    case EEnding::exit:
      // The document goes first, the process-wide stack at the very end.
      m_doc.reset();
      GetCmdManager().Clear();
      break;
    }
  }
};

const SSequence CmdOwnershipSequenceTest::kSequences[3] = {
    {"DeleteSourceMembersThenTarget",
     [](CmdOwnershipTest &t) {
       t.Delete({t.a, t.a2}); // S is left empty and goes with them
       t.Delete({t.b});       // T likewise
     }},
    {"RenameSourceThenDeleteTarget",
     [](CmdOwnershipTest &t) {
       t.Rename(t.S, "S renamed");
       t.Delete({t.b});
     }},
    {"RenameSourceThenLoadFromStock",
     [](CmdOwnershipTest &t) {
       t.Rename(t.S, "S renamed");
       t.LoadFromStock();
     }},
};

TEST_P(CmdOwnershipSequenceTest, EndingTheSessionFreesEverythingOnce) {
  const auto [index, ending] = GetParam();
  kSequences[index].steps(*this);
  ASSERT_FALSE(HasFatalFailure());

  // Undoing every step brings the relation back, registered at T; redoing
  // them leaves the stack as the user left it.
  UndoToSetUp();
  ASSERT_TRUE(InNet(Net(), S) && InNet(Net(), T));
  ASSERT_EQ(S->GetRelations().size(), 1u);
  EXPECT_EQ(S->GetRelations()[0]->m_targetGroup.Get(), T);
  EXPECT_TRUE(S->GetRelations()[0]->m_registered);
  ASSERT_EQ(T->GetIncomingRelations().size(), 1u);
  EXPECT_EQ(T->GetIncomingRelations()[0], S->GetRelations()[0]);
  while (Doc().OnUpdateRedo())
    Doc().OnRedo();

  End(ending);
}

/// The instance names: the sequence, then the ending.
std::string SequenceName(const ::testing::TestParamInfo<std::tuple<int, EEnding>> &test) {
  static const char *const kEndings[] = {"New", "Open", "Exit"};
  return std::string(CmdOwnershipSequenceTest::kSequences[std::get<0>(test.param)].name) + "_" +
         kEndings[int(std::get<1>(test.param))];
}

INSTANTIATE_TEST_SUITE_P(Sequences, CmdOwnershipSequenceTest,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(EEnding::newNet, EEnding::open,
                                                              EEnding::exit)),
                         SequenceName);

//===----------------------------------------------------------------------===//
// A random mix of edits
//===----------------------------------------------------------------------===//

/// 2000 random edits of the kinds that make, copy, move and free groups and
/// relations (group, ungroup, relate, rename, delete, copy and paste, stock,
/// undo, redo), with a small undo stack so that trimming frees commands
/// too, then New.
TEST_F(CmdOwnershipTest, RandomEditsThenNew) {
  GetCmdManager().SetUndoBufferSize(12);
  std::mt19937 random(47);
  auto pick = [&random](auto &list) {
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
  };
  auto visibleNeurons = [this] {
    std::vector<CNeuron *> neurons;
    for (CNeuron *neuron : Net().GetNeurons())
      if (neuron->IsVisible())
        neurons.push_back(neuron);
    return neurons;
  };
  auto groups = [this] {
    return std::vector<CGroup *>(Net().GetGroups().begin(), Net().GetGroups().end());
  };

  int done[10] = {};
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    std::vector<CNeuron *> neurons = visibleNeurons();
    std::vector<CGroup *> all = groups();
    switch (kind) {
    case 0: // group one to three neurons
      if (neurons.empty())
        continue;
      {
        CGraphObjList chosen;
        for (int i = std::uniform_int_distribution<int>(1, 3)(random); i > 0; --i) {
          CNeuron *neuron = pick(neurons);
          if (std::find(chosen.begin(), chosen.end(), neuron) == chosen.end())
            chosen.push_back(neuron);
        }
        Doc().SetSelection(chosen);
      }
      if (!Doc().OnUpdateGroupElements())
        continue;
      Doc().OnGroupElements();
      break;
    case 1: // relate two groups
      if (all.size() < 2)
        continue;
      {
        CGroup *source = pick(all);
        CGroup *target = pick(all);
        if (source == target)
          continue;
        bool taken = false;
        for (const CRelation *incoming : target->GetIncomingRelations())
          taken |= incoming->m_sourceGroup == source;
        if (taken || !TryRelate(source, target))
          continue;
      }
      break;
    case 2: // rename a group
      if (all.empty())
        continue;
      Rename(pick(all), "G" + std::to_string(step));
      break;
    case 3: // delete a neuron or a group
      if (neurons.empty() && all.empty())
        continue;
      {
        CGraphObj *victim = !all.empty() && (neurons.empty() || random() % 2)
                                ? static_cast<CGraphObj *>(pick(all))
                                : pick(neurons);
        Doc().SetSelection({victim});
        if (!Doc().OnUpdateEditDelete())
          continue;
        Doc().OnEditDelete();
      }
      break;
    case 4: // ungroup an element of a group
      if (neurons.empty())
        continue;
      Doc().SetSelection({pick(neurons)});
      if (!Doc().OnUpdateUngroupElements())
        continue;
      Doc().OnUngroupElements();
      break;
    case 5: // copy a group and what it holds, then paste
      if (all.empty())
        continue;
      Doc().SetSelection({pick(all)});
      Doc().CopyToClipboard();
      if (!Doc().OnUpdatePaste())
        continue;
      Doc().PasteClipboard();
      break;
    case 6: // load a net from the stock (rarely: it replaces the net)
      if (random() % 4 != 0)
        continue;
      LoadFromStock();
      break;
    case 7:
    case 8: // undo
      if (!Doc().OnUpdateUndo())
        continue;
      Doc().OnUndo();
      break;
    case 9: // redo
      if (!Doc().OnUpdateRedo())
        continue;
      Doc().OnRedo();
      break;
    }
    ++done[kind];
    ASSERT_FALSE(HasFatalFailure());
    // Every relation of the net names live groups of the net, and the
    // incoming lists agree with the targets.
    for (CGroup *group : Net().GetGroups()) {
      for (const CRelation *relation : group->GetRelations()) {
        EXPECT_EQ(relation->m_sourceGroup.Get(), group);
        if (relation->m_targetGroup && relation->m_registered) {
          EXPECT_TRUE(InNet(Net(), relation->m_targetGroup));
        }
      }
      for (const CRelation *incoming : group->GetIncomingRelations())
        EXPECT_EQ(incoming->m_targetGroup.Get(), group);
    }
  }
  // Every kind of edit happened often enough to matter.
  for (int kind = 0; kind < 10; ++kind)
    EXPECT_GE(done[kind], 20) << "edit kind " << kind;
  ASSERT_TRUE(Doc().OnNewDocument());
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

} // namespace
