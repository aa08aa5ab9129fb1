//===- InOutSet.cpp - One pattern of a lesson -----------------------------===//

#include "lessons/InOutSet.h"

#include <algorithm>

#include "platform/Archive.h"
#include "platform/Exceptions.h"

#include <mutex>

// Holds the values and texts of one pattern. The value accessors lock for a single call and
// tolerate an index past the end, reading 0.0 or dropping the write, so a caller working with a
// larger column count does no harm. Copy and Serialize hold the lock across all four members, and
// reading a record replaces them only after the whole record has arrived.
KV_IMPLEMENT_SERIAL(CInOutSet, CObject, VERSIONABLE_SCHEMA | CInOutSet::kSchema)

namespace {

// Called before an index is cast to unsigned, where a negative one would look like an index past
// the end and be silently ignored.
void CheckValueIndex(int64_t i) {
  if (i < 0)
    throw CInvalidArgException("negative pattern value index");
}

/// Reads a count followed by that many 4-byte floats, widened to doubles.
void ReadFloatArray(CArchive &ar, std::vector<double> &values) {
  // The values must be read as floats first: reading straight into doubles would take 8 bytes for
  // each 4-byte element and misplace whatever follows in the record.
  std::vector<float> floats;
  ar.ReadArray(floats);
  values.assign(floats.begin(), floats.end());
}

} // namespace

CInOutSet::CInOutSet() : m_name(kDefaultPatternName), m_comment(kDefaultComment) {}

CInOutSet::~CInOutSet() = default;

double CInOutSet::GetInput(int64_t i) const {
  CheckValueIndex(i);
  // The size test and the read share one lock, so a SetInputCount on another thread cannot shrink
  // the array between them.
  std::lock_guard lock(m_lock);
  return uint64_t(i) < m_inputs.size() ? m_inputs[size_t(i)] : 0.0;
}

double CInOutSet::GetOutput(int64_t i) const {
  CheckValueIndex(i);
  std::lock_guard lock(m_lock);
  return uint64_t(i) < m_outputs.size() ? m_outputs[size_t(i)] : 0.0;
}

void CInOutSet::SetInput(int64_t i, double value) {
  CheckValueIndex(i);
  std::lock_guard lock(m_lock);
  if (uint64_t(i) < m_inputs.size())
    m_inputs[size_t(i)] = value;
}

void CInOutSet::SetOutput(int64_t i, double value) {
  CheckValueIndex(i);
  std::lock_guard lock(m_lock);
  if (uint64_t(i) < m_outputs.size())
    m_outputs[size_t(i)] = value;
}

void CInOutSet::AddInput(double value) {
  std::lock_guard lock(m_lock);
  m_inputs.push_back(value);
}

void CInOutSet::AddOutput(double value) {
  std::lock_guard lock(m_lock);
  m_outputs.push_back(value);
}

size_t CInOutSet::GetInputCount() const {
  std::lock_guard lock(m_lock);
  return m_inputs.size();
}

size_t CInOutSet::GetOutputCount() const {
  std::lock_guard lock(m_lock);
  return m_outputs.size();
}

void CInOutSet::SetInputCount(size_t n) {
  std::lock_guard lock(m_lock);
  // Shrinking leaves the capacity as it was, so GetValueBytes does not drop until ShrinkToFit
  // succeeds.
  m_inputs.resize(n, 0.0);
}

void CInOutSet::SetOutputCount(size_t n) {
  std::lock_guard lock(m_lock);
  m_outputs.resize(n, 0.0);
}

void CInOutSet::ReserveInputs(size_t n) {
  std::lock_guard lock(m_lock);
  m_inputs.reserve(n);
}

void CInOutSet::ReserveOutputs(size_t n) {
  std::lock_guard lock(m_lock);
  m_outputs.reserve(n);
}

void CInOutSet::ShrinkToFit() noexcept {
  std::lock_guard lock(m_lock);
  // The standard library keeps the old array when the copy cannot be had.
  m_inputs.shrink_to_fit();
  m_outputs.shrink_to_fit();
}

size_t CInOutSet::GetValueBytes() const {
  std::lock_guard lock(m_lock);
  // Counts capacity, not size: 10 inputs in room for 16 and 2 outputs in room for 2 give 18 * 8 =
  // 144 bytes.
  return (m_inputs.capacity() + m_outputs.capacity()) * sizeof(double);
}

std::vector<double> CInOutSet::GetInputs() const {
  std::lock_guard lock(m_lock);
  return m_inputs;
}

void CInOutSet::CopyInputs(double *out, size_t count, size_t stride) const {
  std::lock_guard lock(m_lock);
  const size_t have = std::min(count, m_inputs.size());
  if (stride == 1) {
    // A row of a block's inputs: one copy.
    std::copy_n(m_inputs.data(), have, out);
    std::fill(out + have, out + count, 0.0);
    return;
  }
  // With 2 inputs, count 3 and stride 4, this writes out[0] and out[4], and the next loop sets
  // out[8] to 0.0. The slots between are left untouched, so several patterns can be interleaved in
  // one buffer, which must reach index (count - 1) * stride.
  for (size_t i = 0; i < have; ++i)
    out[i * stride] = m_inputs[i];
  for (size_t i = have; i < count; ++i)
    out[i * stride] = 0.0;
}

std::vector<double> CInOutSet::GetOutputs() const {
  std::lock_guard lock(m_lock);
  return m_outputs;
}

void CInOutSet::Copy(const CInOutSet &source) {
  if (&source == this)
    return;
  std::lock_guard lock(m_lock);
  m_name = source.m_name;
  m_comment = source.m_comment;
  m_inputs = source.m_inputs;
  m_outputs = source.m_outputs;
}

void CInOutSet::Serialize(CArchive &ar) {
  std::lock_guard lock(m_lock);
  if (ar.IsStoring()) {
    ar << m_name << m_comment;
    ar.WriteArray(m_inputs);
    ar.WriteArray(m_outputs);
    return;
  }

  // The test is for equality, so schemas 2 and 4 would both take the float branch.
  bool asDoubles = ar.GetObjectSchema() == kSchema;
  std::string name = ar.ReadString();
  std::string comment = ar.ReadString();
  // All parts are read into locals, so a failure as late as the outputs leaves the name, comment
  // and both arrays unchanged. The moves at the end allocate nothing.
  std::vector<double> inputs;
  std::vector<double> outputs;
  if (asDoubles) {
    ar.ReadArray(inputs);
    ar.ReadArray(outputs);
  } else {
    ReadFloatArray(ar, inputs);
    ReadFloatArray(ar, outputs);
  }
  m_name = std::move(name);
  m_comment = std::move(comment);
  m_inputs = std::move(inputs);
  m_outputs = std::move(outputs);
}
