//===- NeuronListSortTest.cpp - Reading order of neuron lists -------------===//

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronList.h"
#include "core/ProxyPort.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// A list of neurons at given positions (list order = position order).
class CPlacedNeurons {
public:
  // Sets the position field directly. The list receives the raw pointer before ownership moves
  // into m_neurons; the move doesn't change the neuron's address.
  explicit CPlacedNeurons(const std::vector<CPoint> &positions) {
    for (CPoint position : positions) {
      auto neuron = std::make_unique<CNeuron>();
      neuron->m_position = position;
      m_list.AddTail(neuron.get());
      m_neurons.push_back(std::move(neuron));
    }
  }

  CNeuronList &List() { return m_list; }
  CNeuron *At(size_t index) { return m_neurons[index].get(); }

  /// The list indices of \p neurons.
  std::vector<size_t> IndicesOf(const std::vector<CNeuron *> &neurons) const {
    // A pointer that isn't one of these neurons, null included, adds no index, so the result can
    // be shorter than the input.
    std::vector<size_t> indices;
    for (const CNeuron *neuron : neurons)
      for (size_t i = 0; i < m_neurons.size(); ++i)
        if (m_neurons[i].get() == neuron)
          indices.push_back(i);
    return indices;
  }

private:
  // Owns the neurons, while m_list refers to the same ones in the same order. Being declared
  // first, it is destroyed last, so the list doesn't outlive its neurons.
  std::vector<std::unique_ptr<CNeuron>> m_neurons;
  CNeuronList m_list;
};

class NeuronListSortTest : public ::testing::Test {
protected:
  void SetUp() override { ResetNeuronDefaults(); }
};

// The order holds list indices in the expected reading sequence. The last three fields describe
// the rows: whether they have equal lengths, how many neurons the longest holds and how many rows
// there are.
struct SGridCase {
  const char *what;
  std::vector<CPoint> positions;
  std::vector<size_t> order;
  bool allRowsEqual;
  size_t widestRow;
  size_t rowCount;
};

TEST_F(NeuronListSortTest, SortIntoGridReadsRowsTopToBottomAndLeftToRight) {
  // In the second case the row opens at y = 100 and takes y up to 111, so 112 starts a new one.
  // Within the row x decides: 20, 30, 40 are the indices 2, 1, 0, followed by 3.
  const std::vector<SGridCase> cases = {
      {"empty list", {}, {}, true, 0, 0},
      {"within 11 of the top (inclusive) shares its row",
       {{40, 100}, {30, 105}, {20, 111}, {10, 112}}, {2, 1, 0, 3}, false, 3, 2},
      {"the smallest y opens the row, not the first listed",
       {{0, 50}, {0, 10}, {5, 60}}, {1, 0, 2}, false, 2, 2},
      {"equal x keeps list order", {{10, 0}, {10, 3}, {5, 1}}, {2, 0, 1}, true, 3, 1},
      {"tolerance counts from the row's top, not its last neuron",
       {{0, 0}, {0, 10}, {0, 20}}, {0, 1, 2}, false, 2, 2},
      {"rectangular grid", {{20, 0}, {10, 0}, {20, 50}, {10, 52}}, {1, 0, 3, 2}, true, 2, 2},
      {"negative coordinates, exactly 11 apart", {{5, -20}, {0, -9}}, {1, 0}, true, 2, 1},
      {"negative coordinates, 12 apart", {{5, -20}, {0, -8}}, {0, 1}, true, 1, 2},
      {"later rows longer than the first", {{0, 0}, {0, 100}, {5, 100}}, {0, 1, 2}, false, 2, 2},
  };
  for (const SGridCase &c : cases) {
    SCOPED_TRACE(c.what);
    CPlacedNeurons placed(c.positions);
    std::vector<CNeuron *> ordered = {nullptr}; // stale content must go
    // The results start with wrong values, so one that isn't written fails the comparison, for the
    // empty list too.
    bool allRowsEqual = !c.allRowsEqual;
    size_t widestRow = 99;
    size_t rowCount = 99;
    placed.List().SortIntoGrid(ordered, &allRowsEqual, &widestRow, &rowCount, false);
    EXPECT_EQ(placed.IndicesOf(ordered), c.order);
    // Needed besides the index comparison, because IndicesOf skips a leftover null pointer.
    EXPECT_EQ(ordered.size(), c.order.size());
    EXPECT_EQ(allRowsEqual, c.allRowsEqual);
    EXPECT_EQ(widestRow, c.widestRow);
    EXPECT_EQ(rowCount, c.rowCount);
  }
}

TEST_F(NeuronListSortTest, SortIntoGridOutsAreOptional) {
  CPlacedNeurons placed({{10, 0}, {0, 0}});
  std::vector<CNeuron *> ordered;
  placed.List().SortIntoGrid(ordered);
  EXPECT_EQ(placed.IndicesOf(ordered), (std::vector<size_t>{1, 0}));
}

TEST_F(NeuronListSortTest, SortIntoGridPlacesHiddenNeuronsAtTheVisiblePortOfTheChosenSide) {
  CGroup group;
  group.m_id = 7;
  auto *port = new CProxyPort;
  port->m_name = "in";
  port->m_isOutput = false;
  group.AddProxyPort(port);
  group.SetCollapsed(true, false);
  // The port has to be visible for the sort to use it, which the collapsed group provides.
  ASSERT_NE(port->FindVisiblePort(), nullptr);
  const CPoint portPosition = port->GetPosition();

  // Neuron 0 stands far below the port on its own, but is shown at the port
  // on its input side; neuron 1 stands in the port's row, left of it.
  CPlacedNeurons placed({{portPosition.x + 5, portPosition.y + 1000},
                         {portPosition.x - 5, portPosition.y}});
  placed.At(0)->m_inputProxyPort = port;

  std::vector<CNeuron *> ordered;
  size_t rowCount = 0;
  // The last argument chooses the side: false takes the input ports, true the output ports.
  placed.List().SortIntoGrid(ordered, nullptr, nullptr, &rowCount, false);
  EXPECT_EQ(placed.IndicesOf(ordered), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(rowCount, 1u);

  // The output side has no port: both neurons stand where they are.
  placed.List().SortIntoGrid(ordered, nullptr, nullptr, &rowCount, true);
  // The order is the same as before, since neuron 1 is also the higher one. The row count is what
  // tells the two placements apart.
  EXPECT_EQ(placed.IndicesOf(ordered), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(rowCount, 2u);

  // An expanded group shows its members: the own position holds again.
  group.SetCollapsed(false, false);
  placed.List().SortIntoGrid(ordered, nullptr, nullptr, &rowCount, false);
  EXPECT_EQ(rowCount, 2u);
  // Drops the pointer while the port still exists; the group is declared before the neurons and so
  // destroyed after them.
  placed.At(0)->m_inputProxyPort = nullptr;
}

// The rows hold list indices from left to right. A row's position is its smallest y, which needn't
// belong to its leftmost neuron: in the last case below, row 0 starts with the neuron at y = 4.
struct SRowCase {
  const char *what;
  std::vector<CPoint> positions;
  std::vector<std::vector<size_t>> rows;
  std::vector<int> rowPositions;
};

TEST_F(NeuronListSortTest, SortTopToBottomSplitsIntoRowListsWithTheirTopY) {
  const std::vector<SRowCase> cases = {
      {"empty list", {}, {}, {}},
      {"four neurons, two rows", {{40, 100}, {30, 105}, {20, 111}, {10, 112}},
       {{2, 1, 0}, {3}}, {100, 112}},
      {"rows top to bottom whatever the list order", {{0, 300}, {7, 0}, {3, 4}},
       {{2, 1}, {0}}, {0, 300}},
  };
  for (const SRowCase &c : cases) {
    SCOPED_TRACE(c.what);
    CPlacedNeurons placed(c.positions);
    std::vector<std::unique_ptr<CNeuronLayer>> rows;
    rows.push_back(std::make_unique<CNeuronLayer>()); // stale content must go
    std::vector<int> rowPositions = {-1};
    placed.List().SortTopToBottom(rows, rowPositions);
    // Fatal, because the loop uses the same index for the expected rows.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<CNeuron *> row;
      for (size_t i = 0; i < rows[r]->GetCount(); ++i)
        row.push_back(rows[r]->GetNeuron(i));
      EXPECT_EQ(placed.IndicesOf(row), c.rows[r]) << "row " << r;
    }
    EXPECT_EQ(rowPositions, c.rowPositions);
  }
}

// Works on bare positions and creates no neurons, so it does without the fixture. The result lists
// indices into the input: for y values 300, 100 and 105 the last two share a row and come first,
// giving 1, 2, 0.
TEST(NeuronListReadingOrder, OrdersPositionsAsSortIntoGridOrdersNeurons) {
  struct SCase {
    const char *what;
    std::vector<CPoint> positions;
    std::vector<size_t> order;
  };
  const SCase cases[] = {
      {"empty", {}, {}},
      {"three in two rows", {{50, 300}, {10, 100}, {200, 105}}, {1, 2, 0}},
      {"11 below the top joins its row, 12 does not",
       {{300, 100}, {100, 111}, {200, 112}},
       {1, 0, 2}},
      {"equal places keep their list order", {{5, 5}, {5, 5}, {1, 5}}, {2, 0, 1}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CNeuronList::ReadingOrder(c.positions), c.order);
  }
}

} // namespace
