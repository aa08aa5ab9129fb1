//===- EditRecordingTest.cpp - The command in progress and its recordings -===//

#include "document/DocTestSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdDelete.h"

#include <algorithm>

using namespace doctest;

namespace {

/// A command that counts its executions and tells when it is deleted.
class CCountedCmd : public CKelvanorCmd {
public:
  // The name set here is what the undo list gives back from GetUndoName once the command is
  // committed.
  CCountedCmd(int &executes, bool &deleted) : m_executes(executes), m_deleted(deleted) {
    m_name = "COUNTING";
  }
  ~CCountedCmd() override { m_deleted = true; }
  // Execute changes nothing in the document, so a test can read from the count alone whether
  // ending a command or a recording ran it.
  bool Execute() override {
    ++m_executes;
    m_applied = true;
    return true;
  }
  bool Undo() override {
    m_applied = false;
    return true;
  }

private:
  // Both results are references to variables of the test, because the command itself may be gone
  // by the time they are checked. They have to outlive the command, as its destructor still writes
  // to m_deleted.
  int &m_executes;
  bool &m_deleted;
};

class EditRecordingTest : public DocumentTest {
protected:
  // Every command made here reports into the same two fixture fields. A test that makes a second
  // one has to reset the field it checks, or it would read what the first command left there.
  std::unique_ptr<CCountedCmd> MakeCmd() {
    return std::make_unique<CCountedCmd>(m_executes, m_deleted);
  }
  int m_executes = 0;
  bool m_deleted = false;
};

TEST_F(EditRecordingTest, EndCommandWithNothingInProgressChangesNothing) {
  // With no command in progress, committing and dropping must both be harmless: neither may set
  // the modified flag or put an entry on the undo list.
  Doc().EndCommand(true);
  Doc().EndCommand(false);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(EditRecordingTest, EndCommandCommitsOrDeletesAndMarksTheDocumentModified) {
  ASSERT_TRUE(Doc().BeginOneStepCommand(MakeCmd()));
  // The command has already run when it is dropped. EndCommand(false) deletes it and keeps it off
  // the undo list but still sets the modified flag, whereas a cancelled recording leaves that flag
  // alone.
  Doc().GetCmdInProgress()->Execute();
  Doc().EndCommand(false);
  EXPECT_TRUE(m_deleted);
  EXPECT_TRUE(Doc().IsModified()) << "also when not committed";
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);

  // The first command left both flags set. They are cleared so that the checks below show the
  // effect of EndCommand(true) alone.
  m_deleted = false;
  Doc().SetModifiedFlag(false);
  ASSERT_TRUE(Doc().BeginOneStepCommand(MakeCmd()));
  Doc().EndCommand(true);
  EXPECT_FALSE(m_deleted);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(GetCmdManager().GetUndoName(), "COUNTING");
}

TEST_F(EditRecordingTest, WithUndoOffACommittedCommandIsDeleted) {
  // A buffer size of 0 turns undo off. The undo list then has no room for the committed command,
  // so it must be deleted at once, since nobody else owns it.
  GetCmdManager().SetUndoBufferSize(0);
  ASSERT_TRUE(Doc().BeginOneStepCommand(MakeCmd()));
  Doc().EndCommand(true);
  EXPECT_TRUE(m_deleted);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(EditRecordingTest, OneRecordingAtATime) {
  ASSERT_TRUE(Doc().BeginRecording(ERecording::move, MakeCmd()));
  EXPECT_TRUE(Doc().IsRecording(ERecording::move));
  // The cast relies on the command being a CCountedCmd, which derives from CKelvanorCmd. A move
  // recording counts as filled from its start, before any Execute.
  EXPECT_TRUE(static_cast<CKelvanorCmd *>(Doc().GetCmdInProgress())->IsFilled());

  // The second command gets counters of its own, so that its deletion can't be mistaken for that
  // of the move command, which has to stay alive.
  int otherExecutes = 0;
  bool otherDeleted = false;
  // BeginRecording takes over the command even when it refuses it, so a refused command is
  // destroyed by the call and the caller must not count on it afterwards.
  EXPECT_FALSE(Doc().BeginRecording(ERecording::properties,
                                    std::make_unique<CCountedCmd>(otherExecutes, otherDeleted)));
  EXPECT_TRUE(otherDeleted) << "the refused command is not kept";
  EXPECT_FALSE(
      Doc().BeginOneStepCommand(std::make_unique<CCountedCmd>(otherExecutes, otherDeleted)));
  // A recording ends only through the kind it was begun with. Code that ends its own kind after a
  // refused begin therefore can't close somebody else's recording.
  Doc().EndRecording(ERecording::properties, false);
  EXPECT_TRUE(Doc().IsRecording(ERecording::move)) << "the other pair's End does nothing";
  EXPECT_EQ(otherExecutes, 0);

  // Ending a move adds its one undo entry without calling Execute, unlike the kinds in the next
  // test, which run the command once more at the end.
  Doc().EndRecording(ERecording::move, false);
  EXPECT_EQ(m_executes, 0) << "a drag has moved step by step already";
  EXPECT_FALSE(Doc().IsRecording(ERecording::move));
  EXPECT_EQ(GetCmdManager().GetCount(), 1);
}

TEST_F(EditRecordingTest, EndingARecordingCapturesOnceMoreAndCommits) {
  // ERecording::move is left out because its end doesn't execute the command. Each of the seven
  // kinds here is begun and ended on the same document, which works only if each end clears the
  // command in progress. The undo list then holds 7 entries, one for each pass.
  for (ERecording kind : {ERecording::properties, ERecording::coreProperties,
                          ERecording::activation, ERecording::lock, ERecording::scope,
                          ERecording::teach, ERecording::think}) {
    // The count is shared by the commands of all passes; without the reset the second pass would
    // see 2 instead of 1.
    m_executes = 0;
    ASSERT_TRUE(Doc().BeginRecording(kind, MakeCmd()));
    EXPECT_TRUE(Doc().IsRecording(kind));
    Doc().EndRecording(kind, false);
    EXPECT_EQ(m_executes, 1);
    EXPECT_FALSE(Doc().IsRecording(kind));
    EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  }
  EXPECT_EQ(GetCmdManager().GetCount(), 7);
}

TEST_F(EditRecordingTest, ACancelledRecordingLeavesTheDocumentUnmodified) {
  ASSERT_TRUE(Doc().BeginRecording(ERecording::properties, MakeCmd()));
  // The second argument cancels: the command is deleted without the closing Execute, and neither
  // the modified flag nor the undo list shows that there was a recording.
  Doc().EndRecording(ERecording::properties, true);
  EXPECT_TRUE(m_deleted);
  EXPECT_EQ(m_executes, 0);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

//===----------------------------------------------------------------------===//
// Teach-time additions and removals
//===----------------------------------------------------------------------===//

TEST_F(EditRecordingTest, TeachTimeChangesAreListedWhileATeachRunIsRecorded) {
  CNeuron *old = AddNeuron("old", CPoint(1000, 1000));
  // The recording writes into this object through the pointer passed below, so it must stay alive
  // until EndRecording.
  CTeachTimeChanges changes;
  ASSERT_TRUE(Doc().BeginRecording(ERecording::teach, MakeCmd(), &changes));

  auto *grown = new CNeuron;
  grown->m_name = "grown";
  Doc().TeachAddNeurons({grown});
  // The new neuron gets the next ID after the highest one in the net, which here belongs to the
  // only other neuron.
  EXPECT_EQ(grown->GetID(), old->GetID() + 1);
  EXPECT_EQ(grown->m_name, "grown") << "keeps its name";
  EXPECT_EQ(changes.GetAddedNeurons(), std::vector<CNeuron *>{grown});

  // Added and removed again in the same run: in neither list.
  Doc().TeachRemoveNeurons({grown});
  EXPECT_TRUE(changes.GetAddedNeurons().empty());
  EXPECT_TRUE(changes.GetRemovedNeurons().empty());
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
  // TeachRemoveNeurons takes a neuron out of the net without deleting it. As this one is in
  // neither list any more, nothing else refers to it and the test has to free it.
  delete grown;

  // Taken out and put back: back in ID order, in neither list.
  CNeuron *later = AddNeuron("later", CPoint(1200, 1000));
  // The neuron was there before the run, so its removal is a real change and is listed. Adding it
  // again cancels that entry instead of making a second one in the added list.
  Doc().TeachRemoveNeurons({old});
  EXPECT_EQ(changes.GetRemovedNeurons(), std::vector<CNeuron *>{old});
  Doc().TeachAddNeurons({old});
  EXPECT_TRUE(changes.GetRemovedNeurons().empty());
  // The net goes from {old, later} to {later} and back to {old, later}. Plain appending would have
  // given {later, old}.
  EXPECT_EQ(Net().GetNeurons(), (std::vector<CNeuron *>{old, later}));

  auto *link = new CLink;
  // The test attaches the link to both neurons itself before it hands it to the document, and
  // detaches it from both before the removal. Otherwise the neurons would keep pointers to a link
  // that is deleted below.
  old->AddOutputLink(link);
  later->AddInputLink(link);
  Doc().TeachAddLinks({link});
  EXPECT_EQ(changes.GetAddedLinks(), std::vector<CLink *>{link});
  old->RemoveOutputLink(link);
  later->RemoveInputLink(link);
  Doc().TeachRemoveLinks({link});
  EXPECT_TRUE(changes.GetAddedLinks().empty());
  EXPECT_TRUE(Net().GetLinks().empty());
  delete link;

  Doc().EndRecording(ERecording::teach, false);
}

TEST_F(EditRecordingTest, TeachTimeChangesReachTheNetAlsoWithoutARecording) {
  auto *grown = new CNeuron;
  // There is no recording and so no change list, but the neuron must still become part of the net.
  Doc().TeachAddNeurons({grown});
  EXPECT_EQ(Net().GetNeurons(), std::vector<CNeuron *>{grown})
      << "a teacher's neuron is never left outside the net";
}

//===----------------------------------------------------------------------===//
// Links being inserted and the floating neuron
//===----------------------------------------------------------------------===//

TEST_F(EditRecordingTest, InputLinksAreNotInsertedAtInputNeurons) {
  CNeuron *input = AddNeuron("in", CPoint(1000, 1000), NT_INPUT);
  CNeuron *hidden = AddNeuron("h", CPoint(1200, 1000));
  Doc().SetSelection({input, hidden});
  // The first argument false asks for input links, one for each selected neuron that can have
  // them. The input neuron is passed over, so two selected neurons give one pending link, with its
  // loose start at the given point.
  Doc().InsertLinks(false, CPoint(1100, 800));
  ASSERT_EQ(Doc().m_pendingLinks.size(), 1u);
  CLink *pending = Doc().m_pendingLinks[0];
  EXPECT_EQ(pending->m_targetNeuron, hidden);
  EXPECT_EQ(pending->GetLooseStart(), CPoint(1100, 800));
  EXPECT_TRUE(pending->m_selected);
  EXPECT_TRUE(Doc().m_insertingLinks);
  EXPECT_FALSE(Doc().IsInsertingOutputLinks());
  EXPECT_TRUE(Net().GetLinks().empty()) << "pending links are not part of the net";

  // The result is true because links were pending. A pending link is already attached to its
  // neuron although the net doesn't list it, so cancelling has to take it out of m_inputLinks as
  // well.
  EXPECT_TRUE(Doc().CancelInsert());
  EXPECT_TRUE(Doc().m_pendingLinks.empty());
  EXPECT_TRUE(hidden->m_inputLinks.empty());
  EXPECT_FALSE(Doc().m_insertingLinks);
}

TEST_F(EditRecordingTest, InsertionStopsWhenAFixedEndIsDeselected) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1200, 1000));
  Doc().SetSelection({a, b});
  Doc().InsertLinks(true, CPoint(1100, 1300));
  EXPECT_EQ(Doc().m_pendingLinks.size(), 2u);
  EXPECT_TRUE(Doc().IsInsertingOutputLinks());
  EXPECT_EQ(a->m_outputLinks.size(), 1u);
  // Deselecting b takes away the fixed end of one of the two pending links, which stops the whole
  // insertion and not just that link.
  Doc().SetSelection({a});
  EXPECT_FALSE(Doc().m_insertingLinks);
  Doc().CancelInsert();
  EXPECT_TRUE(a->m_outputLinks.empty());
}

TEST_F(EditRecordingTest, TheFloatingNeuron) {
  AddNeuron("a", CPoint(1000, 1000));
  ASSERT_TRUE(Doc().BeginPlaceNeuron(CPoint(3000, 3000)));
  // Only one neuron can float at a time. The refused call must not move the first one, which is
  // still at (3000, 3000) below.
  EXPECT_FALSE(Doc().BeginPlaceNeuron(CPoint(4000, 4000)));
  const CNeuron *floating = Doc().GetFloatingNeuron();
  ASSERT_NE(floating, nullptr);
  // The floating neuron carries the ID it would get in the net, here 1 + 1 = 2, while the net
  // itself still has one neuron.
  EXPECT_EQ(floating->GetID(), Net().GetHighestID() + 1);
  EXPECT_EQ(floating->GetPosition(), CPoint(3000, 3000));
  ASSERT_FALSE(floating->m_name.empty());
  EXPECT_EQ(floating->m_name.back(), '2') << "the default name with the ID";
  EXPECT_EQ(Net().GetNeurons().size(), 1u);

  // CancelInsert also drops the floating neuron, but its result speaks only of pending links.
  // False therefore doesn't mean that nothing was cancelled.
  EXPECT_FALSE(Doc().CancelInsert()) << "no links were pending";
  EXPECT_EQ(Doc().GetFloatingNeuron(), nullptr);
}

//===----------------------------------------------------------------------===//
// Delete
//===----------------------------------------------------------------------===//

TEST_F(EditRecordingTest, DeleteListsEveryLinkOnceAndUndoBringsItAllBack) {
  Net().m_displayFlags |= CNeuronNet::kShowLinks;
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1200, 1000));
  CNeuron *c = AddNeuron("c", CPoint(1400, 1000));
  CNetBuilder builder(Net());
  CLink *ab = builder.Link(a, b);
  CLink *bc = builder.Link(b, c);
  Doc().SetSelection({a, b});
  EXPECT_TRUE(Doc().OnUpdateEditDelete());

  Doc().OnEditDelete();
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  auto *command = dynamic_cast<CCmdDelete *>(GetCmdManager().GetAt(0));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetName(), "DELETE");
  // The link ab hangs on both deleted neurons and bc on one of them, so a walk over the neurons
  // meets ab twice. It must be listed once, or undo would bring it back twice. Neuron c stays, but
  // loses its link.
  EXPECT_EQ(command->GetLinks(), (std::vector<CLink *>{ab, bc}));
  EXPECT_EQ(Net().GetNeurons(), std::vector<CNeuron *>{c});
  EXPECT_TRUE(Net().GetLinks().empty());
  EXPECT_TRUE(Doc().m_selectedNeurons.empty());
  EXPECT_FALSE(Doc().OnUpdateEditDelete());

  EXPECT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Net().GetNeurons().size(), 3u);
  EXPECT_EQ(Net().GetLinks().size(), 2u);
}

TEST_F(EditRecordingTest, AHiddenSelectedLinkGoesWithItsNeuron) {
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  CNeuron *b = AddNeuron("b", CPoint(1200, 1000));
  CLink *ab = CNetBuilder(Net()).Link(a, b);
  ab->m_selected = true; // selected while links were shown, then hidden
  Doc().SetSelection({a});
  // The link is selected itself and also belongs to a selected neuron. It must go even though it
  // is hidden, and also leave the input list of b, which stays in the net.
  Doc().OnEditDelete();
  EXPECT_EQ(Net().GetNeurons(), std::vector<CNeuron *>{b});
  EXPECT_TRUE(Net().GetLinks().empty());
  EXPECT_TRUE(b->m_inputLinks.empty());
}

TEST_F(EditRecordingTest, DeleteIsRefusedWhileAnotherCommandIsRecorded) {
  CTestView view;
  CAbortLog aborts;
  CNeuron *a = AddNeuron("a", CPoint(1000, 1000));
  Doc().SetSelection({a});
  ASSERT_TRUE(Doc().BeginRecording(ERecording::properties, MakeCmd()));

  // The answer is queued before the call that shows the message box, so it is ready when the box
  // asks for it.
  m_ui.QueueAnswer(IDOK);
  Doc().OnEditDelete();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Another action is currently in progress!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Neuron Delete Error");
  {
    // While this object lives, the same refusal goes to the abort log with a text of its own
    // instead of to a message box.
    CScriptRunning script;
    Doc().OnEditDelete();
  }
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].second,
            "Neuron delete error: Another action is currently in progress!");
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_TRUE(Doc().IsRecording(ERecording::properties));
  // The refused deletes left the recording running, so it is cancelled here and the test doesn't
  // end with a command in progress.
  Doc().EndRecording(ERecording::properties, true);
}

TEST_F(EditRecordingTest, DeletingNothingSelectedChangesNothing) {
  AddNeuron("a", CPoint(1000, 1000));
  // The flag is set by hand to show that the delete command ends the placing of a paste even when
  // there is nothing to delete.
  Doc().m_placingPaste = true;
  Doc().OnEditDelete();
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_FALSE(Doc().m_placingPaste);
}

} // namespace
