//===- NetAveraging.h - Keeping the chunk copies of a net in step -*- C++ -*-===//
//
// Lesson-parallel teaching teaches one copy of a net per lesson chunk, each on
// its own thread. Between passes the copies must agree again: online teachers
// average the trainable values of all copies, batch teachers gather the
// accumulated changes of all copies into the first one and then hand its
// committed values to the others. CNetValueAverager does both.
//
// The nets handed in are copies of one net (the same elements in the same list
// order): values are matched by their position in the element lists, never by
// ID.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <vector>

class CNeuronNet;

/// Averages or gathers the values of copies of one net (see the file
/// comment). The arrays are sized from the first net they meet and reused
/// until Clear.
///
/// Trainable neurons are those neither locked nor bound to a shared weight
/// (value: the own threshold); trainable links likewise (value: the weight);
/// every shared weight counts (value: the shared value). The batch sums cover
/// every unlocked neuron and every unlocked link, shared or not.
///
/// Every operation that meets a net with more elements of a kind than the
/// arrays hold throws CInvalidArgException before it changes anything.
class CNetValueAverager {
public:
  CNetValueAverager() = default;

  /// Frees every array; both sized flags become false.
  void Clear();

  /// Sizes the value arrays from \p net (its trainable neurons, trainable
  /// links and shared weights) and marks them sized.
  void PrepareArrays(const CNeuronNet &net);

  /// Sizes the value arrays from \p net when not yet sized, then copies the
  /// net's trainable thresholds, trainable link weights and shared values
  /// into them.
  void Capture(const CNeuronNet &net);

  /// For each position: value = (the net's value + array value) / \p count,
  /// stored in the array and written into \p net: a threshold limited to
  /// -FLT_MAX..FLT_MAX, a link weight through CLink::SetValue (which limits),
  /// a shared value unchanged. Throws CInvalidArgException when \p count is 0.
  void FinishAverage(CNeuronNet &net, size_t count);

  /// Writes the arrays into \p net. With \p asDelta the thresholds change
  /// through CNeuron::ChangeThreshold and the weights through
  /// CLink::ChangeWeight by (array value - current value), so that the
  /// teachers' last-change records follow; otherwise the thresholds are set
  /// (limited to -FLT_MAX..FLT_MAX) and the weights set through SetValue.
  /// Shared values are set directly in both modes.
  void Apply(CNeuronNet &net, bool asDelta);

  /// Averages the nets of \p nets: nothing for fewer than two. The last net
  /// takes the means of all nets; unless \p keepOthers, every other net takes
  /// them too (set directly, not as a delta). Throws CInvalidArgException
  /// (changing nothing) when a net holds more elements than the arrays.
  void AverageNets(const std::vector<CNeuronNet *> &nets, bool keepOthers);

  /// Gathers the batch accumulators (thresDeltaSum of the unlocked neurons,
  /// weightDeltaSum of the unlocked links) of every net of \p nets into the
  /// first and sets them to 0 in the others. Nothing for fewer than two nets.
  /// Throws CInvalidArgException (changing nothing) when a net holds more
  /// unlocked elements than the sums.
  void SumBatchChanges(const std::vector<CNeuronNet *> &nets);

  /// SumBatchChanges for the thresholds alone: the accumulators of the
  /// unlocked neurons of every net of \p nets go into the first net's, in
  /// net order, and become 0 in the others (the links' are summed where they
  /// are kept, see CFastLayerPlan::CommitWalkedShare). Nothing for fewer
  /// than two nets. Throws CInvalidArgException (changing nothing) when a
  /// net holds more unlocked neurons than the first.
  void SumBatchThresholds(const std::vector<CNeuronNet *> &nets);
  /// Capture and Apply(net, true) for the thresholds alone, in two parts:
  /// CaptureHandedThresholds keeps the thresholds of the first net of
  /// \p nets; then every net after the first, through
  /// HandCapturedThresholdsTo, changes the threshold of each trainable neuron
  /// by (the first net's - its own), the neurons matched by position among
  /// the trainable ones. The second part may run for different nets on
  /// different threads at once. CaptureHandedThresholds throws
  /// CInvalidArgException (changing nothing) when a net of \p nets holds
  /// more trainable neurons than the first.
  void CaptureHandedThresholds(const std::vector<CNeuronNet *> &nets);
  void HandCapturedThresholdsTo(CNeuronNet &copy) const;

  /// The value arrays (for inspection).
  const std::vector<double> &GetThresholds() const { return m_thresholds; }
  const std::vector<double> &GetLinkWeights() const { return m_linkWeights; }
  const std::vector<double> &GetSharedValues() const { return m_sharedValues; }
  bool AreValueArraysSized() const { return m_valueArraysSized; }
  bool AreBatchArraysSized() const { return m_batchArraysSized; }

private:
  /// Throws CInvalidArgException when \p net has more trainable neurons,
  /// trainable links or shared weights than the value arrays hold.
  void CheckValueCounts(const CNeuronNet &net) const;
  /// Throws CInvalidArgException when \p net has more unlocked neurons or
  /// links than the batch sums hold.
  void CheckBatchCounts(const CNeuronNet &net) const;
  /// Adds the net's trainable values to the arrays, position by position.
  void AddValues(const CNeuronNet &net);

  std::vector<double> m_thresholds;
  std::vector<double> m_linkWeights;
  std::vector<double> m_sharedValues;
  std::vector<double> m_batchThresholdSums;
  std::vector<double> m_batchWeightSums;
  /// Scratch of SumBatchThresholds and CaptureHandedThresholds.
  std::vector<double> m_thresholdScratch;
  bool m_valueArraysSized = false;
  bool m_batchArraysSized = false;
};
