//===- NetPathsTest.cpp - The think chain between two neuron sets ---------===//

#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A net described by text: neurons "I:name", "H:name", "O:name" and links
/// "a>b", analysed once built. Neurons are looked up by name.
class CPathNet {
public:
  CPathNet(const std::vector<std::string> &neurons, const std::vector<std::string> &links)
      : m_builder(m_net) {
    for (const std::string &text : neurons) {
      // Only the first letter decides the type, and anything other than 'I' or 'O' gives a hidden
      // neuron. The name starts after the two-character prefix, so "H:a" becomes "a".
      uint8_t type = text[0] == 'I' ? NT_INPUT : text[0] == 'O' ? NT_OUTPUT : NT_HIDDEN;
      std::string name = text.substr(2);
      m_byName[name] = m_builder.Neuron(type, name);
    }
    for (const std::string &text : links) {
      size_t arrow = text.find('>');
      // For "a>b" the arrow is at 1, which gives "a" and "b". A link to an undeclared name throws
      // from at() instead of building a different net.
      m_builder.Link(m_byName.at(text.substr(0, arrow)), m_byName.at(text.substr(arrow + 1)));
    }
    // Runs last, since the structure is complete only once the links exist, and the path queries
    // below compare layers.
    m_net.AnalyseStructure(nullptr, true);
  }

  // Unlike the operator of std::map, an unknown name throws here and does not insert a null
  // pointer.
  CNeuron *operator[](const std::string &name) { return m_byName.at(name); }

  // Keeps the order of the names, because the order of the set can show in a result, as in the
  // CollectPredecessors checks.
  std::vector<CNeuron *> Set(const std::vector<std::string> &names) {
    std::vector<CNeuron *> set;
    for (const std::string &name : names)
      set.push_back(m_byName.at(name));
    return set;
  }

  static std::vector<std::string> Names(const std::vector<CNeuron *> &neurons) {
    std::vector<std::string> names;
    for (const CNeuron *neuron : neurons)
      names.push_back(neuron->m_name);
    return names;
  }

  CNeuronNet &Net() { return m_net; }

private:
  // Must stay declared before m_builder: members are constructed in declaration order, and the
  // builder is given this net in the constructor.
  CNeuronNet m_net;
  CNetBuilder m_builder;
  std::map<std::string, CNeuron *> m_byName;
};

class NetPathsTest : public ::testing::Test {
protected:
  // Gives each test the same neuron defaults, whatever ran earlier in the process.
  void SetUp() override { ResetNeuronDefaults(); }
};

// One net with one query. The result is a combination of CNR_ bits, 0 meaning no fault, and the
// chain is compared in order, sources and targets included.
struct SPathCase {
  const char *what;
  std::vector<std::string> neurons;
  std::vector<std::string> links;
  std::vector<std::string> sources;
  std::vector<std::string> targets;
  uint32_t result;
  std::vector<std::string> chain;
};

TEST_F(NetPathsTest, FindConnectingNeuronsCollectsTheChainAndReportsFaults) {
  const std::vector<std::string> line = {"I:i", "H:a", "H:b", "O:o"};
  const std::vector<std::string> lineLinks = {"i>a", "a>b", "b>o"};
  // A fault does not empty the chain in every case: an unfed target c leaves just the source "i",
  // while the stray source x stays listed between a and b. In the case with y and z, z joins as a
  // direct predecessor of o, but y stays out because only j feeds it.
  const std::vector<SPathCase> cases = {
      {"hidden source to output target", line, lineLinks, {"a"}, {"o"}, 0, {"a", "b", "o"}},
      {"input source to output target", line, lineLinks, {"i"}, {"o"}, 0, {"i", "a", "b", "o"}},
      {"source in a later layer than the target", line, lineLinks, {"b"}, {"a"},
       CNR_SOURCES_AFTER_TARGETS, {}},
      {"output source before hidden target", line, lineLinks, {"o"}, {"a"},
       CNR_SOURCES_AFTER_TARGETS, {}},
      {"target without predecessors",
       {"I:i", "H:a", "H:c", "O:o"}, {"i>a", "a>o", "c>o"}, {"i"}, {"c"},
       CNR_NO_SOURCE_FEEDS_TARGETS | CNR_SOURCES_NOT_ALL_ON_CHAIN, {"i"}},
      {"one source off the chain",
       {"I:i", "H:a", "H:x", "H:b", "O:o", "O:p"}, {"i>a", "a>b", "b>o", "i>x", "x>p"},
       {"a", "x"}, {"b"}, CNR_SOURCES_NOT_ALL_ON_CHAIN, {"a", "x", "b"}},
      {"cycle between hidden neurons ends and keeps both",
       {"I:i", "H:a", "H:b", "O:o"}, {"i>a", "a>b", "b>a", "b>o"}, {"i"}, {"o"},
       0, {"i", "a", "b", "o"}},
      {"chain found out of layer order is sorted by layer",
       {"I:i", "H:a", "H:b", "O:o"}, {"i>a", "a>b", "a>o", "b>o"}, {"i"}, {"o"},
       0, {"i", "a", "b", "o"}},
      {"a layer after the sources joins, but only what the sources feed is followed",
       {"I:i", "I:j", "H:a", "H:y", "H:z", "O:o"}, {"i>a", "a>o", "j>y", "y>z", "z>o"},
       {"i"}, {"o"}, 0, {"i", "a", "z", "o"}},
      {"sources feeding the targets directly",
       {"I:i", "I:j", "H:a", "H:b", "O:o"}, {"i>a", "j>a", "i>b", "j>b", "a>o", "b>o"},
       {"i", "j"}, {"a", "b"}, 0, {"i", "j", "a", "b"}},
      {"a target fed by another target joins once",
       line, lineLinks, {"i"}, {"b", "o"}, 0, {"i", "a", "b", "o"}},
  };
  for (const SPathCase &c : cases) {
    SCOPED_TRACE(c.what);
    CPathNet net(c.neurons, c.links);
    // For the first case this puts "i" into the vector beforehand. Appending without clearing
    // would give i, a, b, o instead of the expected a, b, o.
    std::vector<CNeuron *> chain = {net[c.neurons.front().substr(2)]}; // stale content must go
    uint32_t result = CNeuronNet::FindConnectingNeurons(net.Set(c.sources), net.Set(c.targets),
                                                        chain);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(CPathNet::Names(chain), c.chain);
  }
}

/// A stand-alone neuron of \p type with stored layer index \p layer.
std::unique_ptr<CNeuron> NeuronAt(uint8_t type, LayerIndex layer) {
  // Sets the fields directly, without a net or an analysis, so that a type can be paired with a
  // layer that does not match it, such as an output neuron in layer 5.
  auto neuron = std::make_unique<CNeuron>();
  neuron->m_neuronType = type;
  neuron->m_layerIndex = layer;
  return neuron;
}

struct SFirstLayerCase {
  const char *what;
  std::vector<std::pair<uint8_t, LayerIndex>> neurons;
  LayerIndex first;
};

TEST_F(NetPathsTest, FirstLayerOfFollowsTheProcessingOrder) {
  // Together the cases fix the order input, context, hidden layers by rising number, output, then
  // isolated. For input and output neurons the type counts and not the stored index, so the output
  // neuron with 5 gives LI_OUTPUT.
  const std::vector<SFirstLayerCase> cases = {
      {"empty set", {}, LI_NOT_ASSIGNED},
      {"only unassigned and isolated neurons",
       {{NT_HIDDEN, LI_NOT_ASSIGNED}, {NT_HIDDEN, LI_ISOLATED}}, LI_ISOLATED},
      {"only output neurons", {{NT_OUTPUT, 5}}, LI_OUTPUT},
      {"output before hidden", {{NT_OUTPUT, LI_OUTPUT}, {NT_HIDDEN, 2}}, 2},
      {"hidden before output", {{NT_HIDDEN, 2}, {NT_OUTPUT, LI_OUTPUT}}, 2},
      {"smallest hidden layer", {{NT_HIDDEN, 3}, {NT_HIDDEN, 1}}, 1},
      {"context before hidden", {{NT_HIDDEN, 0}, {NT_HIDDEN, LI_CONTEXT}}, LI_CONTEXT},
      {"an input neuron counts as input whatever it stores",
       {{NT_HIDDEN, 1}, {NT_INPUT, 4}, {NT_HIDDEN, LI_CONTEXT}}, LI_INPUT},
  };
  for (const SFirstLayerCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Owns the neurons while the set holds plain pointers. Growth of this vector moves the
    // unique_ptrs but not the neurons, so those pointers stay valid.
    std::vector<std::unique_ptr<CNeuron>> owned;
    std::vector<CNeuron *> set;
    for (auto [type, layer] : c.neurons) {
      owned.push_back(NeuronAt(type, layer));
      set.push_back(owned.back().get());
    }
    EXPECT_EQ(CNeuronNet::FirstLayerOf(set), c.first);
  }
}

TEST_F(NetPathsTest, PredecessorsAndReachabilityLeaveOutSelfLinks) {
  CPathNet net({"I:i", "H:a", "H:b", "H:s", "O:o"},
               {"i>a", "a>a", "a>b", "i>b", "b>o", "s>s", "s>o"});
  // Neuron i feeds both a and b but is listed once. Neuron a is listed because it feeds b, not
  // because of its self-link.
  EXPECT_EQ(CPathNet::Names(CNeuronNet::CollectPredecessors(net.Set({"a", "b"}))),
            (std::vector<std::string>{"i", "a"}));
  // With b first, its incoming links are taken in the order they were made, a>b before i>b, so the
  // result turns round.
  EXPECT_EQ(CPathNet::Names(CNeuronNet::CollectPredecessors(net.Set({"b", "a"}))),
            (std::vector<std::string>{"a", "i"}));

  EXPECT_TRUE(CNeuronNet::IsReachableFrom(net["b"], net.Set({"i"})));
  EXPECT_TRUE(CNeuronNet::IsReachableFrom(net["o"], net.Set({"i"})));
  // A neuron does not reach itself over its own self-link.
  EXPECT_FALSE(CNeuronNet::IsReachableFrom(net["a"], net.Set({"a"})));
  EXPECT_FALSE(CNeuronNet::IsReachableFrom(net["s"], net.Set({"s"})));
  // Reachability follows the link direction only: i feeds a and b, but nothing leads back to i.
  EXPECT_FALSE(CNeuronNet::IsReachableFrom(net["i"], net.Set({"a", "b"})));
}

} // namespace
