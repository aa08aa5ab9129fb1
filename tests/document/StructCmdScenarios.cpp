//===- StructCmdScenarios.cpp - Structure and property commands on small nets ===//

#include "StructCmdScenarios.h"

namespace {

/// A layer over a row of three sources in \p mode.
void LayerScenario(SStructScenario &s, int32_t mode, int32_t limit = 0) {
  // Kept in the scenario and not in a local, so the vector handed to the command outlives this
  // function.
  s.sources = s.Row(3, 1000);
  CNeuronLayerDefinition &def = s.LayerDef(3, 1, mode);
  // Only the random mode passes a limit other than 0. The last argument is null because these
  // modes have no block plan.
  s.Take(CreateAddNeuronLayerCmd(s.context, def, s.sources, uint32_t(limit), nullptr));
}

/// A neuron group of \p members with an output port for the last one.
CGroup *GroupWithPort(SStructScenario &s, const std::vector<CNeuron *> &members,
                      const std::string &name) {
  // Group and port are made directly, not by a command, so they belong to the starting state.
  CGroup *group = s.groups.Group(CGraphObjList(members.begin(), members.end()), name);
  // The port goes to the last member, so the list must not be empty.
  s.groups.Port(group, members.back(), true);
  return group;
}

} // namespace

// Each case pairs a name with a function that builds the starting net and hands one command to the
// scenario through Take. Where a command records a change made by others, the function also
// captures the state before it and leaves the edit in s.change, to be carried out later. The
// functions capture nothing, so a case depends only on the scenario passed in.
std::vector<SStructScenarioCase> AllStructScenarioCases() {
  return {
      {"AddNeuronMatrixSharedThreshold",
       [](SStructScenario &s) {
         // Two neurons exist beforehand, so the matrix is added to a net that is not empty.
         s.Row(2, 1000);
         // The command gets a plain pointer, so the scenario owns the definition and keeps it
         // alive.
         s.arrayDef = std::make_unique<CNeuronArrayDefinition>();
         // Three by two gives six new neurons, made from a template with threshold 0.3.
         s.arrayDef->m_dimX = 3;
         s.arrayDef->m_dimY = 2;
         s.arrayDef->m_convolutionalThresholds = true;
         s.arrayDef->m_neuronPropTemplate.m_actThres = 0.3;
         s.Take(std::make_unique<CCmdAddNeuronMatrix>(s.context, s.arrayDef.get()));
       }},
      {"AddNeuronLayerFull", [](SStructScenario &s) { LayerScenario(s, MCM_FULL); }},
      {"AddNeuronLayerOneToOne", [](SStructScenario &s) { LayerScenario(s, MCM_1_1); }},
      {"AddNeuronLayerRandom", [](SStructScenario &s) { LayerScenario(s, MCM_RAND, 2); }},
      {"AddNeuronLayerUnconnected",
       [](SStructScenario &s) { LayerScenario(s, CCmdAddAndConnect::kNoConnect); }},
      {"AddNeuronLayerGroupedAuto",
       [](SStructScenario &s) {
         s.sources = s.Grid(6, 6, 1000);
         CNeuronLayerDefinition &def = s.LayerDef(1, 1, MCM_GROUPED, NLCM_AUTO);
         // The plan is a local passed by address and is valid only until this function returns.
         // Its first dimensions, 6 by 6, must match the grid of 36 sources laid out above.
         SMatrixConnection blockPlan{&s.sources, 6, 6, 2, 2, 0, nullptr, 0, 0, 1, 1, 0, true};
         s.Take(CreateAddNeuronLayerCmd(s.context, def, s.sources, 0, &blockPlan));
       }},
      {"AddNeuronLayerGroupedManual",
       [](SStructScenario &s) {
         s.sources = s.Grid(3, 3, 1000);
         CNeuronLayerDefinition &def = s.LayerDef(2, 2, MCM_GROUPED, NLCM_MANUAL);
         // Here the plan describes the grid of 9 sources for a layer of 2 by 2 neurons. Its last
         // flag is false, where the automatic case passes true.
         SMatrixConnection blockPlan{&s.sources, 3, 3, 2, 2, 1, nullptr, 0, 0, 1, 1, 0, false};
         s.Take(CreateAddNeuronLayerCmd(s.context, def, s.sources, 0, &blockPlan));
       }},
      {"AddDecayNeurons",
       [](SStructScenario &s) {
         // The command is given the vector's address, so the row has to be stored in the scenario;
         // a local would be gone when the command is used.
         s.sources = s.Row(2, 1000);
         s.Take(std::make_unique<CCmdAddDecayNeurons>(s.context, 0.2, 0.8, 4, 60))
             .SetSources(&s.sources);
       }},
      {"AddDelayNeurons",
       [](SStructScenario &s) {
         s.sources = s.Row(2, 1000);
         s.Take(std::make_unique<CCmdAddDelayNeurons>(s.context, 2, 4, 60)).SetSources(&s.sources);
       }},
      {"AddIntegratorNeurons",
       [](SStructScenario &s) {
         s.sources = s.Row(1, 1000);
         s.Take(std::make_unique<CCmdAddIntegratorNeurons>(s.context, 1, 10, 10, 60))
             .SetSources(&s.sources);
       }},
      {"AddToGroupEmptiesFormerOwner",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(4, 1000);
         // The link crosses from one group to the other at first, and has both ends in "target"
         // once row 2 has moved there.
         s.build.Link(row[0], row[2]);
         CGroup *target = GroupWithPort(s, {row[0], row[1]}, "target");
         // Row 2 is the only member and also carries the port, so taking it away leaves this group
         // with nothing.
         CGroup *former = GroupWithPort(s, {row[2]}, "former");
         auto &add = s.Take(std::make_unique<CCmdAddToGroup>(s.context, target));
         // One neuron comes out of another group, the other, row 3, belongs to none.
         add.AddNeurons({row[2], row[3]});
         s.marked = {target, former};
       }},
      {"AddGroupToGroup",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         CGroup *target = s.groups.Group({row[0]}, "target");
         // Both groups are collapsed before the command is made, so a collapsed group is put into
         // another collapsed one.
         target->SetCollapsed(true, false);
         CGroup *inner = GroupWithPort(s, {row[1], row[2]}, "inner");
         inner->SetCollapsed(true, false);
         s.Take(std::make_unique<CCmdAddToGroup>(s.context, target)).AddGroups({inner});
       }},
      {"ChangeActivity",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         // Set before the capture, so the old state holds one activation that differs from its
         // neighbours'.
         row[0]->m_act = 0.25;
         auto &cmd = s.Take(std::make_unique<CCmdChangeActivity>(s.context));
         cmd.AddNeurons(row);
         // Must follow AddNeurons, which says what to capture, and precede the change, or the old
         // values would be lost.
         cmd.CaptureBefore();
         // The row is captured by copy because the local vector is gone when the change runs. Row
         // 1 stays as it was, so the command also holds an unchanged neuron.
         s.change = [row] {
           row[0]->SetActivation(0.75, false);
           row[2]->SetActivation(-0.5, false);
         };
       }},
      {"ChangeCoreProperties",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         CLink *a = s.build.Link(row[0], row[2], 0.1);
         CLink *b = s.build.Link(row[1], row[2], 0.2);
         CSharedWeight *shared = s.build.Shared(0.6);
         // Both links now share the weight 0.6, whatever values they were built with.
         shared->AddSharer(a);
         shared->AddSharer(b);
         row[1]->m_actThres = 0.4;
         auto &cmd = s.Take(std::make_unique<CCmdChangeCoreProperties>(s.context));
         cmd.AddLinks({a, b});
         cmd.AddNeurons(row);
         cmd.CaptureBefore();
         s.change = [a, row] {
           // This link shares its weight with the other one, so the new value concerns both.
           a->SetValue(-0.9);
           row[1]->SetValue(0.1);
         };
       }},
      {"ChangeLock",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         CLink *link = s.build.Link(row[0], row[1]);
         auto &cmd = s.Take(std::make_unique<CCmdChangeLock>(s.context));
         cmd.AddLinks({link});
         cmd.AddNeurons(row);
         cmd.CaptureBefore();
         // Row 0 is in the command but stays unlocked, so changed and unchanged elements are
         // recorded together.
         s.change = [link, row] {
           link->m_locked = true;
           row[1]->m_locked = true;
         };
       }},
      {"ChangeScope",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         auto &cmd = s.Take(std::make_unique<CCmdChangeScope>(s.context));
         cmd.AddNeurons(row);
         cmd.CaptureBefore();
         // Only row 1 is published; row 0 keeps its scope.
         s.change = [row] { row[1]->SetPublished(true); };
       }},
      {"ChangeProperties",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(4, 1000);
         CLink *link = s.build.Link(row[0], row[1], 0.3);
         CLink *other = s.build.Link(row[2], row[1], 0.3);
         CSharedWeight *shared = s.build.Shared(0.5);
         shared->AddSharer(link);
         shared->AddSharer(other);
         CGroup *group = GroupWithPort(s, {row[2], row[3]}, "before");
         CGroup *peer = s.groups.Group({row[0]}, "peer");
         auto *relation = new CRelation;
         // The relation names its target both by pointer and by id, and the two have to agree.
         relation->m_targetGroup = group;
         relation->m_targetGroupID = group->m_id;
         peer->AddRelation(relation);
         // The same relation is entered at both ends, as outgoing at "peer" and as incoming at
         // "before".
         group->AddIncomingRelation(relation);
         group->SetCollapsed(true, false);
         auto &cmd = s.Take(std::make_unique<CCmdChangeProperties>(s.context));
         // Only one of the two sharers is given to the command, although the change of the shared
         // weight concerns the other one too.
         cmd.AddLinks({link});
         cmd.AddNeurons(row);
         cmd.AddGroups({group, peer});
         cmd.CaptureBefore();
         // Copies the pointers and the row, since all of them are locals of this function.
         s.change = [=] {
           link->SetLength(3);
           link->SetValue(-0.25); // the shared weight
           row[1]->m_name = "renamed";
           row[1]->m_width = 60;
           group->m_name = "after";
           group->m_size = 140;
         };
         s.marked = {group, peer, link, other, shared};
       }},
      {"MoveNeuronsWithCollapsedGroup",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         s.build.Link(row[0], row[1]);
         CGroup *group = GroupWithPort(s, {row[1], row[2]}, "moved");
         group->SetCollapsed(true, true);
         auto &move = s.Take(std::make_unique<CCmdMoveNeurons>(s.context));
         // Row 0 is moved by itself, while rows 1 and 2 belong to the collapsed group. The link
         // from row 0 to row 1 thus joins the two kinds of move.
         move.AddNeurons({row[0]});
         move.AddGroups({group});
         move.SetStepOffset(CSize(40, -30));
       }},
      {"MoveProxyPorts",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         CGroup *group = s.groups.Group({row[0], row[1]});
         CProxyPort *port = s.groups.Port(group, row[1], true);
         group->SetCollapsed(true, true);
         auto &move = s.Take(std::make_unique<CCmdMoveNeurons>(s.context));
         // Only the port is given to the command, neither its group nor the neuron it stands for.
         move.AddProxyPorts({port});
         move.SetStepOffset(CSize(7, 3));
       }},
      {"MoveIndividuallyOneRefused",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         // Close to the right edge: the offset of 50 given to this neuron below would take it to x
         // 30040.
         row[2]->m_position = CPoint(29990, 1000);
         CGroup *group = s.groups.Group({row[1]}, "aligned");
         group->m_position = CPoint(1100, 1000);
         group->SetCollapsed(true, false);
         auto &move = s.Take(std::make_unique<CCmdMoveNeuronsIndividual>(s.context));
         move.AddNeurons({row[0], row[2]});
         move.AddGroups({group});
         // Offsets pair up with the elements in the order neurons, then groups: row 0 gets (10,
         // 20), row 2 gets (50, 0) and the group gets (-30, 60).
         move.AddOffset(CSize(10, 20));
         move.AddOffset(CSize(50, 0)); // refused: beyond the canvas
         move.AddOffset(CSize(-30, 60));
         s.marked = {row[0], row[1], row[2], group};
       }},
      {"MoveInputLinksOneRefused",
       [](SStructScenario &s) {
         std::vector<CNeuron *> from = s.Row(2, 1000);
         std::vector<CNeuron *> to = s.Row(2, 2000);
         std::vector<CNeuron *> feeders = s.Row(3, 500);
         // The first target is to receive two links and the second one link, so the refused link
         // stands beside two that can move.
         s.build.Link(feeders[0], from[0]);
         s.build.Link(feeders[1], from[0]);
         s.build.Link(feeders[2], from[1]);
         s.build.Link(feeders[2], to[1]); // to[1] refuses a second one from feeders[2]
         // True moves the links that enter the neurons; the next case passes false for those that
         // leave them.
         auto &move = s.Take(std::make_unique<CCmdMoveLinks>(s.context, true));
         // The two lists pair up by index, so links of from[0] go to to[0] and those of from[1] to
         // to[1].
         move.AddFromNeurons(from);
         move.AddToNeurons(to);
       }},
      {"MoveOutputLinks",
       [](SStructScenario &s) {
         std::vector<CNeuron *> from = s.Row(1, 1000);
         std::vector<CNeuron *> to = s.Row(1, 2000);
         std::vector<CNeuron *> fed = s.Row(2, 3000);
         // The new source feeds neither of these neurons yet, so no link is there to stand in the
         // way of the move.
         s.build.Link(from[0], fed[0]);
         s.build.Link(from[0], fed[1]);
         auto &move = s.Take(std::make_unique<CCmdMoveLinks>(s.context, false));
         move.AddFromNeurons(from);
         move.AddToNeurons(to);
       }},
      {"GroupTwoOfAGroupAndASubGroup",
       [](SStructScenario &s) {
         // Set before the command is created, as the command is given this context.
         s.context.m_gridSpacing = 60;
         std::vector<CNeuron *> row = s.Row(5, 1000);
         s.build.Link(row[0], row[1]);
         CGroup *old = GroupWithPort(s, {row[0], row[1], row[2]}, "old");
         CGroup *sub = s.groups.Group({row[3]}, "sub");
         auto &group = s.Take(std::make_unique<CCmdGroup>(s.context));
         // Rows 1 and 2 leave "old", which keeps only row 0 and loses the member that carries its
         // port. Row 4 comes from no group, and "sub" joins as a whole.
         group.AddNeurons({row[1], row[2], row[4]});
         group.AddGroups({sub});
         s.marked = {old, sub};
       }},
      {"GroupOnlyMembersRemovesOwner",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         CGroup *old = GroupWithPort(s, {row[0], row[1]}, "old");
         // The new group takes every member of "old", so nothing is left in it.
         s.Take(std::make_unique<CCmdGroup>(s.context)).AddNeurons(row);
         s.marked = {old};
       }},
      {"CollapseGroups",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(4, 1000);
         s.build.Link(row[0], row[2]);
         CGroup *first = s.groups.Group({row[0], row[1]}, "first");
         CGroup *second = s.groups.Group({row[2], row[3]}, "second");
         auto &collapse = s.Take(std::make_unique<CCmdCollapseGroups>(s.context));
         // The groups are named through their members: two neurons stand for "first", but only one
         // of two for "second".
         collapse.AddNeurons({row[0], row[1], row[2]});
         s.marked = {first, second};
       }},
      {"ConnectLinksToNeuron",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         s.build.Link(row[0], row[2]);
         auto &connect = s.Take(std::make_unique<CCmdConnectLinksToNeuron>(s.context));
         connect.SetNeuron(row[2]);
         // The links being drawn, dropped on row 2: from row 0 (refused, a
         // link from row 0 is there already), from row 1, and one hanging
         // at row 0's input, which row 2 then feeds.
         s.change = [row, &connect] {
           auto *fromFirst = new CLink;
           row[0]->AddOutputLink(fromFirst);
           auto *fromSecond = new CLink;
           row[1]->AddOutputLink(fromSecond);
           auto *intoFirst = new CLink;
           row[0]->AddInputLink(intoFirst);
           connect.AddLinks({fromFirst, fromSecond, intoFirst});
         };
       }},
      {"ConnectNeuronsByPlan",
       [](SStructScenario &s) {
         std::vector<CNeuron *> input = s.Row(2, 1000, NT_INPUT);
         std::vector<CNeuron *> hidden = s.Row(3, 2000);
         std::vector<CNeuron *> output = s.Row(2, 3000, NT_OUTPUT);
         s.sources = input;
         s.targets = output;
         // Sources, targets, layers and rows are stored in the scenario because the command is
         // given their addresses.
         s.layers = {hidden};
         s.rows = {input, hidden, output};
         s.plan = {{-3, 0, 0, 0}, {0, 0, -1, 0}, {-4, 0, -1, 0}};
         auto &connect = s.Take(std::make_unique<CCmdConnectNeuronsByPlan>(s.context));
         // Static, since its address goes to the command and a local vector would end with this
         // function.
         static const std::vector<CNeuron *> noContext;
         connect.SetPlan(&s.plan, {&s.rows, &s.sources, &noContext, &s.targets, &s.layers});
       }},
      {"ExchangeNet",
       [](SStructScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         s.build.Link(row[0], row[1]);
         s.net.m_name = "current";
         // The scenario owns the second net, as the command gets only a plain pointer to it.
         s.otherNet = std::make_unique<CNeuronNet>();
         CNetBuilder stock(*s.otherNet);
         CNeuron *a = stock.Neuron(NT_INPUT, "a", CPoint(500, 500));
         CNeuron *b = stock.Neuron(NT_OUTPUT, "b", CPoint(500, 700));
         // A weight of 0.125 is exact in binary, so it can be compared without rounding.
         stock.Link(a, b, 0.125);
         // The two nets bear different names, which makes it visible which one is in place after
         // an exchange.
         s.otherNet->m_name = "stock";
         s.Take(std::make_unique<CCmdExchangeNet>(s.context)).SetSourceNet(s.otherNet.get());
       }},
  };
}
