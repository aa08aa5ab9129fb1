//===- RelationBuilder.h - Groups and relations for tests -------*- C++ -*-===//
//
// Adds groups of neurons and relations between them to a net the way the
// editor does: a group with the next free ID owns its members; a relation is
// held by its source group and registered at its target, and the net is
// analysed again, as after every edit, which checks the relation and fills
// its sub-net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/// A group of \p net named \p name with the next free ID holding \p members
/// (each member's owner becomes the group).
inline CGroup *AddGroup(CNeuronNet &net, const std::string &name,
                        const std::vector<CNeuron *> &members) {
  auto *group = new CGroup;
  group->SetID(net.GetNextID(), true);
  group->m_name = name;
  for (CNeuron *member : members) {
    member->SetOwnerGroup(group);
    group->m_members.push_back(member);
  }
  net.AddElement(group, false);
  return group;
}

/// A relation of \p type named \p name from \p source to \p target of
/// \p net (see the file comment); the test fails when a group refuses it.
inline CRelation *AddRelation(CNeuronNet &net, CGroup *source, CGroup *target, int32_t type,
                              const std::string &name = "R") {
  auto relation = std::make_unique<CRelation>();
  relation->m_type = type;
  relation->m_name = name;
  relation->m_targetGroup = target;
  relation->m_targetGroupID = target->m_id;
  EXPECT_TRUE(source->AddRelation(relation.get()));
  CRelation *held = relation.release();
  EXPECT_TRUE(target->AddIncomingRelation(held));
  net.AnalyseStructure(nullptr, false);
  return held;
}
