//===- RelationNets.h - A net with a relation for sub-net teaching -*- C++ -*-===//
//
// CRelationTeachNet builds a net in which a group relation ties the input
// group to an output group, with a side branch that lies outside the
// relation's sub-net, and prepares the relation's training lesson from a
// document lesson the way a teach start does. Teaching the sub-net must
// change the weights and thresholds of its members and leave the side branch
// alone.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "tests/support/NetBuilder.h"
#include "tests/support/RelationBuilder.h"
#include "training/Teacher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

/// Inputs "in0", "in1" feed \p hidden hidden neurons "h0".. (four by
/// default), which feed \p targets outputs "out0".. (three by default; with
/// no hidden neurons the inputs feed them directly), group "Targets"; the
/// inputs (group "Sources") also feed a side branch of two hidden neurons
/// "s0", "s1" into the output "x". A lesson-outputs relation leads from
/// "Sources" to "Targets", so its sub-net holds the inputs, the hidden
/// neurons and the targets with the links among them, and not the side
/// branch. The document lesson has eight patterns over the two inputs and
/// the targets; for a single target it is XOR of the two inputs (four
/// patterns).
class CRelationTeachNet {
public:
  explicit CRelationTeachNet(int hidden = 4, int targets = 3, uint32_t seed = 5)
      : m_build(m_net) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    auto neuron = [&](uint8_t type, const std::string &name, int x, int y) {
      CNeuron *n = m_build.Neuron(type, name, CPoint(x, y));
      n->m_fireThresLow = n->m_fireThresHi = -3.0e38; // fire whatever the sign
      if (type == NT_INPUT) {
        n->m_actFunc = AF_IDENTICAL;
        n->m_actSustain = 1.0; // an input neuron that keeps no state
      } else {
        n->m_expLogistic = 1.0;
        n->m_actThres = value(random);
      }
      return n;
    };
    for (int i = 0; i < 2; ++i)
      m_inputs.push_back(neuron(NT_INPUT, "in" + std::to_string(i), 100 + 200 * i, 100));
    for (int i = 0; i < hidden; ++i)
      m_hidden.push_back(neuron(NT_HIDDEN, "h" + std::to_string(i), 100 + 200 * i, 1000));
    for (int i = 0; i < targets; ++i)
      m_targets.push_back(neuron(NT_OUTPUT, "out" + std::to_string(i), 100 + 200 * i, 2000));
    for (int i = 0; i < 2; ++i)
      m_side.push_back(neuron(NT_HIDDEN, "s" + std::to_string(i), 1200 + 200 * i, 1000));
    m_sideOutput = neuron(NT_OUTPUT, "x", 1300, 2000);
    for (CNeuron *h : m_hidden)
      for (CNeuron *in : m_inputs)
        m_build.Link(in, h, value(random));
    for (CNeuron *out : m_targets)
      for (CNeuron *h : m_hidden.empty() ? m_inputs : m_hidden)
        m_build.Link(h, out, value(random));
    for (CNeuron *s : m_side) {
      for (CNeuron *in : m_inputs)
        m_build.Link(in, s, value(random));
      m_build.Link(s, m_sideOutput, value(random));
    }
    m_sources = AddGroup(m_net, "Sources", m_inputs);
    m_targetGroup = AddGroup(m_net, "Targets", m_targets);
    m_relation = AddRelation(m_net, m_sources, m_targetGroup, REL_LESSON_OUTPUTS);

    const bool xorLesson = targets == 1;
    m_document.SetInputCount(2);
    m_document.SetOutputCount(size_t(targets));
    for (size_t i = 0; i < 2; ++i)
      m_document.GetNames().SetInputName(i, m_inputs[i]->m_name);
    for (size_t i = 0; i < m_targets.size(); ++i)
      m_document.GetNames().SetOutputName(i, m_targets[i]->m_name);
    const int patterns = xorLesson ? 4 : 8;
    m_document.SetSize(patterns);
    for (int p = 0; p < patterns; ++p) {
      CInOutSet *pattern = m_document.GetPattern(p);
      pattern->SetInput(0, double(p & 1));
      pattern->SetInput(1, xorLesson ? double(p >> 1) : 0.25 * double(p >> 1));
      for (int o = 0; o < targets; ++o)
        pattern->SetOutput(o, xorLesson ? double((p & 1) ^ (p >> 1)) : ((p + o) % 3) * 0.4 + 0.1);
    }
  }

  CSubNet &Sub() { return m_relation->GetSubNet(); }
  CLesson &Training() { return m_relation->m_teachInfo.m_trainingLesson; }

  /// Builds the relation's training lesson from the document lesson and
  /// binds it to the sub-net by name; fails the test when either fails.
  void PrepareLesson() {
    std::string message;
    ASSERT_TRUE(m_relation->PrepareLessonOutputsLesson(m_net, m_document, Training(), message))
        << message;
    uint32_t flags = 0;
    ASSERT_TRUE(Training().SyncWithNet(&Sub(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  }

  /// Gives \p teacher the sub-net and the relation's training lesson (also
  /// as net-error lesson) with both ranges over the whole lesson.
  void Attach(CTeacher &teacher) {
    PrepareLesson();
    teacher.m_net = &Sub();
    teacher.m_lesson = teacher.m_netErrLesson = &Training();
    teacher.m_viewLesson = nullptr;
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = Training().GetSize() - 1;
  }

  /// Whether \p link lies in the relation's sub-net.
  bool InSubNet(const CLink *link) {
    const std::vector<CLink *> &links = Sub().GetLinks();
    return std::find(links.begin(), links.end(), link) != links.end();
  }

  /// Checks that the net and the sub-net agree: every link of the net joins
  /// two of its neurons that list it; the sub-net's neurons and links are
  /// the net's; its links are exactly the net's links between two of its
  /// neurons; its own input and output lists hold only its neurons; both
  /// structures are valid.
  void ExpectConsistent() {
    const std::vector<CNeuron *> &neurons = m_net.GetNeurons();
    auto inNet = [&](const CNeuron *n) {
      return std::find(neurons.begin(), neurons.end(), n) != neurons.end();
    };
    for (const CLink *link : m_net.GetLinks()) {
      ASSERT_TRUE(link->m_sourceNeuron && inNet(link->m_sourceNeuron));
      ASSERT_TRUE(link->m_targetNeuron && inNet(link->m_targetNeuron));
      const auto &out = link->m_sourceNeuron->m_outputLinks;
      const auto &in = link->m_targetNeuron->m_inputLinks;
      EXPECT_NE(std::find(out.begin(), out.end(), link), out.end());
      EXPECT_NE(std::find(in.begin(), in.end(), link), in.end());
    }
    CSubNet &sub = Sub();
    EXPECT_TRUE(m_net.IsStructureValid());
    EXPECT_TRUE(sub.IsStructureValid());
    const std::vector<CNeuron *> &members = sub.GetNeurons();
    auto inSub = [&](const CNeuron *n) {
      return std::find(members.begin(), members.end(), n) != members.end();
    };
    for (const CNeuron *n : members)
      EXPECT_TRUE(inNet(n)) << n->m_name;
    size_t between = 0;
    for (const CLink *link : m_net.GetLinks()) {
      const bool inside = inSub(link->m_sourceNeuron) && inSub(link->m_targetNeuron);
      between += inside ? 1 : 0;
      EXPECT_EQ(InSubNet(link), inside)
          << link->m_sourceNeuron->m_name << " -> " << link->m_targetNeuron->m_name;
    }
    EXPECT_EQ(sub.GetLinks().size(), between);
    for (CNeuronLayer *list : {&sub.GetInputLayer(), &sub.GetOutputLayer()})
      for (CObject *element : *list)
        EXPECT_TRUE(inSub(static_cast<CNeuron *>(element)));
  }

  CNeuronNet m_net;
  CNetBuilder m_build;
  std::vector<CNeuron *> m_inputs;
  std::vector<CNeuron *> m_hidden;
  std::vector<CNeuron *> m_targets;
  std::vector<CNeuron *> m_side;
  CNeuron *m_sideOutput = nullptr;
  CGroup *m_sources = nullptr;
  CGroup *m_targetGroup = nullptr;
  CRelation *m_relation = nullptr;
  CLesson m_document;
};
