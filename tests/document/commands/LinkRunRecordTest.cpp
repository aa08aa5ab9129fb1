//===- LinkRunRecordTest.cpp - The run-changed values of many links -------===//
//
// A run record keeps each part of its entries in the smallest form: a value
// once when every entry holds it, a table of the distinct values with an
// index per entry when they are few, each entry's value otherwise. Whatever
// the form, an exchange gives every link back its values bit for bit.
//
//===----------------------------------------------------------------------===//

#include "document/commands/LinkRunRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

/// A link's run-changed values, as bits.
std::vector<uint64_t> RunBits(const CLink &link) {
  auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  const SLinkTransportState state = link.GetTransportState();
  return {bits(state.currentValue),
          bits(state.previousValue),
          uint64_t(uint32_t(state.ringIndex)) << 32 | uint32_t(state.activityCountdown),
          bits(link.GetOwnWeight()),
          bits(link.GetWeightDeltaSum()),
          bits(link.GetLastWeightDelta()),
          bits(link.GetPrevWeightDelta())};
}

std::vector<std::vector<uint64_t>> RunBits(const std::vector<std::unique_ptr<CLink>> &links) {
  std::vector<std::vector<uint64_t>> all;
  for (const auto &link : links)
    all.push_back(RunBits(*link));
  return all;
}

struct SRecordCase {
  const char *name;
  size_t count;
  /// Gives link \p i its values before (\p after false) or after the run.
  std::function<void(CLink &link, size_t i, bool after)> values;
  /// The most bytes the record may hold.
  size_t mostBytes;
};

void PrintTo(const SRecordCase &c, std::ostream *out) { *out << c.name; }

/// Two transports give a link a current and a previous value.
void SetTransport(CLink &link, double previous, double current) {
  link.ClearDelayLine();
  link.Transport(previous);
  link.Transport(current);
}

const SRecordCase kRecordCases[] = {
    // Values in transit are their sources' outputs: few distinct states.
    {"FewTransportStates", 3000,
     [](CLink &link, size_t i, bool after) {
       const double source = double(i % 40) + (after ? 0.5 : 0.0);
       SetTransport(link, source * 0.25, source * 0.125);
     },
     3000 * 1 + 40 * sizeof(SLinkTransportState)},
    {"HundredsOfTransportStates", 3000,
     [](CLink &link, size_t i, bool after) {
       const double source = double(i % 1000) + (after ? 0.5 : 0.0);
       SetTransport(link, source * 0.25, source * 0.125);
     },
     3000 * 2 + 1000 * sizeof(SLinkTransportState)},
    // A teacher's steps take few sizes; the weights themselves are each
    // their own.
    {"WeightStepsAndWeights", 3000,
     [](CLink &link, size_t i, bool after) {
       link.SetOwnWeight(double(i) * (after ? 0.75 : 0.5));
       link.SetLastWeightDelta(double(i % 7) * (after ? -0.01 : 0.01));
       link.SetPrevWeightDelta(double(i % 5) * 0.02);
     },
     3000 * sizeof(double) + 3000 * 1 + 35 * 2 * sizeof(double)},
    {"OneValueForAll", 3000,
     [](CLink &link, size_t, bool after) { link.SetWeightDeltaSum(after ? 0.0 : 0.375); }, 0},
    // Values equal as numbers but not as bits keep their bits.
    {"SignedZerosAndNaNs", 3000,
     [](CLink &link, size_t i, bool after) {
       const double nan = std::numeric_limits<double>::quiet_NaN();
       const double values[] = {0.0, -0.0, nan, -nan,
                                std::bit_cast<double>(std::bit_cast<uint64_t>(nan) | 1)};
       link.SetOwnWeight(values[(i + (after ? 1 : 0)) % 5]);
     },
     3000 * 1 + 5 * sizeof(double)},
    // Beyond the most distinct values a table holds.
    {"MoreDistinctValuesThanATable", 70000,
     [](CLink &link, size_t i, bool after) {
       link.SetLastWeightDelta(double(i) + (after ? 0.5 : 0.0));
     },
     70000 * 2 * sizeof(double)},
};

class LinkRunRecordForms : public testing::TestWithParam<SRecordCase> {};

TEST_P(LinkRunRecordForms, KeepTheSmallestFormAndExchangeEveryBit) {
  const SRecordCase &c = GetParam();
  std::vector<std::unique_ptr<CLink>> links;
  std::vector<CLink *> pointers;
  CLinkRunRecord record;
  unsigned parts = 0;
  for (size_t i = 0; i < c.count; ++i) {
    links.push_back(std::make_unique<CLink>());
    pointers.push_back(links.back().get());
    c.values(*links.back(), i, false);
  }
  const auto before = RunBits(links);
  std::vector<CLink> copies;
  copies.reserve(c.count);
  for (size_t i = 0; i < c.count; ++i) {
    copies.emplace_back(*links[i]);
    c.values(*links[i], i, true);
    parts |= CLinkRunRecord::ChangedParts(*links[i], copies.back());
  }
  const auto after = RunBits(links);
  ASSERT_NE(parts, 0u);
  record.Start(c.count, 0, parts);
  for (const CLink &copy : copies)
    record.Add(copy);
  record.Finish();
  EXPECT_LE(record.GetBytes(), c.mostBytes);

  for (int round = 0; round < 2; ++round) {
    record.Exchange(pointers);
    EXPECT_EQ(RunBits(links), before) << "undone, round " << round;
    record.Exchange(pointers);
    EXPECT_EQ(RunBits(links), after) << "redone, round " << round;
  }
  EXPECT_LE(record.GetBytes(), c.mostBytes) << "after the exchanges";
}

INSTANTIATE_TEST_SUITE_P(Parts, LinkRunRecordForms, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<SRecordCase> &param) {
                           return std::string(param.param.name);
                         });

TEST(LinkRunRecord, AnExchangeWithOtherLinksThanTheEntriesChangesNothing) {
  std::vector<std::unique_ptr<CLink>> links;
  std::vector<CLink *> pointers;
  CLinkRunRecord record;
  record.Start(3, 0, CLinkRunRecord::kOwnWeight);
  for (int i = 0; i < 3; ++i) {
    links.push_back(std::make_unique<CLink>());
    links.back()->SetOwnWeight(i);
    record.Add(*links.back());
    links.back()->SetOwnWeight(i + 10);
    pointers.push_back(links.back().get());
  }
  record.Finish();
  pointers.pop_back();
  record.Exchange(pointers);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(links[i]->GetOwnWeight(), i + 10);
  pointers.push_back(links.back().get());
  record.Exchange(pointers);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(links[i]->GetOwnWeight(), i);
}

} // namespace
