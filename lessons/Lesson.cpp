//===- Lesson.cpp - A named list of patterns ------------------------------===//

#include "lessons/Lesson.h"

#include "core/FastLayerPlan.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "lessons/PictureToPattern.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/FreeMemory.h"
#include "platform/MemoryFit.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

KV_IMPLEMENT_SERIAL(CLesson, CObject, VERSIONABLE_SCHEMA | CLesson::kSchema)

namespace {

void CheckIndex(int64_t index, const char *what) {
  if (index < 0)
    throw CInvalidArgException(what);
}

/// The structure flags of \p net: a fresh analysis when its structure is not
/// valid, else the stored flags (analysed again to fill \p list when it is
/// given and there is something to report).
NetStructureFlags StructureFlagsOf(CNeuronNet &net, CGraphObjList *list) {
  if (!net.IsStructureValid())
    return net.AnalyseStructure(list, true);
  NetStructureFlags flags = net.GetStructureFlags();
  if (list && flags != 0)
    flags = net.AnalyseStructure(list, true);
  return flags;
}

/// Whether every name of \p names finds its own neuron of exactly that name
/// among \p neurons.
bool EveryNameHasANeuron(const std::vector<std::string> &names, const CNeuronList &neurons) {
  std::vector<bool> used(neurons.GetCount(), false);
  for (const std::string &name : names) {
    bool found = false;
    for (size_t i = 0; i < neurons.GetCount() && !found; ++i) {
      if (!used[i] && neurons.GetNeuron(i)->m_name == name) {
        used[i] = true;
        found = true;
      }
    }
    if (!found)
      return false;
  }
  return true;
}

/// The neurons bound to \p names: for each name the first neuron of that
/// name in \p neurons (list order) not bound before.
std::vector<CNeuron *> BindByName(const std::vector<std::string> &names,
                                  const CNeuronList &neurons) {
  std::vector<CNeuron *> working;
  working.reserve(neurons.GetCount());
  for (size_t i = 0; i < neurons.GetCount(); ++i)
    working.push_back(neurons.GetNeuron(i));
  std::vector<CNeuron *> bound;
  bound.reserve(names.size());
  for (const std::string &name : names) {
    auto it = std::find_if(working.begin(), working.end(),
                           [&](const CNeuron *neuron) { return neuron->m_name == name; });
    if (it == working.end())
      break; // CheckNetNames has made sure this cannot happen
    bound.push_back(*it);
    working.erase(it);
  }
  return bound;
}

/// A neuron's activation as a user value.
double UserActivation(const CNeuron &neuron) { return neuron.DenormalizeValue(neuron.m_act); }

/// What the allocator adds to every block it hands out.
constexpr uint64_t kBlockBytes = 16;
/// What one column name takes beside its value arrays (a short name lives
/// inside the string).
constexpr uint64_t kNameBytes = sizeof(std::string);

using SetList = std::vector<std::shared_ptr<CInOutSet>>;
using ReserveValues = void (CInOutSet::*)(size_t);

/// Gives every set of \p first and \p second room for \p n values
/// (\p reserve: ReserveInputs or ReserveOutputs). When one set cannot get
/// it, the room given so far goes again and the failure passes on: no value
/// has changed.
void ReserveRoom(const SetList &first, const SetList &second, size_t n, ReserveValues reserve) {
  size_t done = 0;
  const size_t total = first.size() + second.size();
  auto at = [&](size_t i) -> CInOutSet & {
    return i < first.size() ? *first[i] : *second[i - first.size()];
  };
  try {
    for (; done < total; ++done)
      (at(done).*reserve)(n);
  } catch (const std::bad_alloc &) {
    for (size_t i = 0; i < done; ++i)
      at(i).ShrinkToFit();
    ReturnFreeMemory();
    throw;
  }
}

/// Gives back the room of the sets of \p first and \p second beyond their
/// values, when that makes \p freedBytes or more.
void GiveBackRoom(const SetList &first, const SetList &second, uint64_t freedBytes) {
  if (freedBytes < kReturnedMemoryBytes)
    return;
  for (const SetList *sets : {&first, &second})
    for (const auto &set : *sets)
      set->ShrinkToFit();
  ReturnFreeMemory();
}

} // namespace

CLesson::CLesson() : m_name(kDefaultLessonName), m_comment(kDefaultComment) {}

CLesson::~CLesson() {
  std::lock_guard lock(m_lock);
  Unsync();
  Clear();
}

//===----------------------------------------------------------------------===//
// Size and patterns
//===----------------------------------------------------------------------===//

int64_t CLesson::GetSize() const {
  std::lock_guard lock(m_lock);
  return int64_t(m_patterns.size());
}

CInOutSet *CLesson::GetPattern(int64_t index) const {
  CheckIndex(index, "negative pattern index");
  std::lock_guard lock(m_lock);
  return uint64_t(index) < m_patterns.size() ? m_patterns[size_t(index)].get() : nullptr;
}

CInOutSet *CLesson::GetCurrentOutputSet(int64_t index) const {
  CheckIndex(index, "negative pattern index");
  std::lock_guard lock(m_lock);
  return uint64_t(index) < m_currentOutputs.size() ? m_currentOutputs[size_t(index)].get()
                                                   : nullptr;
}

void CLesson::Reserve(size_t n) {
  size_t capacity = m_patterns.capacity();
  if (n <= capacity)
    return;
  size_t target = std::max({n, capacity + kGrowStep, capacity + capacity / 2});
  m_patterns.reserve(target);
  m_currentOutputs.reserve(target);
}

uint64_t CLesson::PatternBytes(size_t inputs, size_t outputs) {
  // A pattern and its current-output set: each object with its shared
  // count, its two value arrays, and its pointer in the lesson's arrays.
  constexpr uint64_t kSetBytes = sizeof(CInOutSet) + 16 + kBlockBytes;
  constexpr uint64_t kPointerBytes = sizeof(PatternPtr);
  return 2 * (kSetBytes + kPointerBytes) + 3 * kBlockBytes +
         (uint64_t(inputs) + 2 * uint64_t(outputs)) * sizeof(double);
}

uint64_t CLesson::HeldPatternBytes(size_t count) const {
  if (m_sharesPatterns)
    return 0; // the patterns belong to the lesson they were shared from
  return uint64_t(count) * PatternBytes(m_names.GetInputNameCount(), m_names.GetOutputNameCount());
}

CLesson::PatternPtr CLesson::MakeCurrentOutputSet(size_t outputs) {
  auto set = std::make_shared<CInOutSet>();
  set->SetOutputCount(outputs);
  return set;
}

CLesson::PatternPtr CLesson::MakeCurrentOutputSet() const {
  return MakeCurrentOutputSet(m_names.GetOutputNameCount());
}

CLesson::PatternPtr CLesson::MakePattern() const {
  auto pattern = std::make_shared<CInOutSet>();
  pattern->SetInputCount(m_names.GetInputNameCount());
  pattern->SetOutputCount(m_names.GetOutputNameCount());
  return pattern;
}

void CLesson::PushPattern(PatternPtr pattern) {
  // What allocates comes first: a failure leaves both arrays as they were.
  PatternPtr set = MakeCurrentOutputSet();
  Reserve(m_patterns.size() + 1);
  m_patterns.push_back(std::move(pattern));
  m_currentOutputs.push_back(std::move(set));
}

void CLesson::AppendPatterns(std::vector<PatternPtr> &&patterns) {
  // The current-output sets and the room in both arrays come first; the
  // appends that follow allocate nothing.
  std::vector<PatternPtr> sets;
  sets.reserve(patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i)
    sets.push_back(MakeCurrentOutputSet());
  Reserve(m_patterns.size() + patterns.size());
  m_patterns.insert(m_patterns.end(), std::make_move_iterator(patterns.begin()),
                    std::make_move_iterator(patterns.end()));
  m_currentOutputs.insert(m_currentOutputs.end(), std::make_move_iterator(sets.begin()),
                          std::make_move_iterator(sets.end()));
  patterns.clear();
}

void CLesson::FitArrays() noexcept {
  const size_t capacity = m_patterns.capacity();
  if (capacity - m_patterns.size() <= kGrowStep || m_patterns.size() > capacity / 2)
    return;
  // The standard library keeps the old arrays when the copies cannot be had.
  m_patterns.shrink_to_fit();
  m_currentOutputs.shrink_to_fit();
}

void CLesson::ClampCurrentPattern() {
  if (m_patterns.empty())
    m_currentPattern = -1;
  else if (m_currentPattern >= int64_t(m_patterns.size()))
    m_currentPattern = int64_t(m_patterns.size()) - 1;
}

void CLesson::SetSize(int64_t n) {
  CheckIndex(n, "negative lesson size");
  std::lock_guard lock(m_lock);
  int64_t size = int64_t(m_patterns.size());
  if (n < size) {
    DeletePatterns(n, size - n);
    return;
  }
  if (n == size)
    return;
  // The whole growth is checked before the first pattern is made, and the
  // new patterns are made aside: a failure leaves the lesson as it was.
  const size_t added = size_t(n - size);
  RequireFitsInMemory(added,
                      PatternBytes(m_names.GetInputNameCount(), m_names.GetOutputNameCount()));
  std::vector<PatternPtr> patterns;
  patterns.reserve(added);
  for (size_t i = 0; i < added; ++i)
    patterns.push_back(MakePattern());
  AppendPatterns(std::move(patterns));
}

void CLesson::NewCurrentOutputSet(int64_t index) {
  std::lock_guard lock(m_lock);
  if (index == -1) {
    Reserve(m_currentOutputs.size() + 1);
    m_currentOutputs.push_back(MakeCurrentOutputSet());
    return;
  }
  if (index < 0 || uint64_t(index) >= m_currentOutputs.size())
    throw CInvalidArgException("current-output set index out of range");
  m_currentOutputs[size_t(index)] = MakeCurrentOutputSet();
}

bool CLesson::AppendPattern(std::unique_ptr<CInOutSet> &pattern) {
  std::lock_guard lock(m_lock);
  if (!pattern || pattern->GetInputCount() != m_names.GetInputNameCount() ||
      pattern->GetOutputCount() != m_names.GetOutputNameCount())
    return false;
  PushPattern(PatternPtr(std::move(pattern)));
  return true;
}

bool CLesson::ReplacePattern(int64_t index, std::unique_ptr<CInOutSet> &pattern) {
  CheckIndex(index, "negative pattern index");
  std::lock_guard lock(m_lock);
  if (!pattern || uint64_t(index) >= m_patterns.size() ||
      pattern->GetInputCount() != m_names.GetInputNameCount() ||
      pattern->GetOutputCount() != m_names.GetOutputNameCount())
    return false;
  m_patterns[size_t(index)] = PatternPtr(std::move(pattern));
  return true;
}

bool CLesson::DeletePatterns(int64_t start, int64_t count) {
  std::lock_guard lock(m_lock);
  int64_t size = int64_t(m_patterns.size());
  bool valid = start >= 0 && count > 0 && count <= size && start <= size - count;
  if (valid) {
    const uint64_t freed = HeldPatternBytes(size_t(count));
    m_patterns.erase(m_patterns.begin() + start, m_patterns.begin() + start + count);
    m_currentOutputs.erase(m_currentOutputs.begin() + start,
                           m_currentOutputs.begin() + start + count);
    FitArrays();
    ReturnFreeMemoryAfter(freed);
  }
  ClampCurrentPattern();
  return valid;
}

void CLesson::DeletePatternsWhere(const std::vector<bool> &flagged) noexcept {
  std::lock_guard lock(m_lock);
  size_t kept = 0;
  for (size_t i = 0; i < m_patterns.size(); ++i) {
    if (i < flagged.size() && flagged[i])
      continue;
    if (kept != i) {
      m_patterns[kept] = std::move(m_patterns[i]);
      m_currentOutputs[kept] = std::move(m_currentOutputs[i]);
    }
    ++kept;
  }
  const uint64_t freed = HeldPatternBytes(m_patterns.size() - kept);
  m_patterns.erase(m_patterns.begin() + ptrdiff_t(kept), m_patterns.end());
  m_currentOutputs.erase(m_currentOutputs.begin() + ptrdiff_t(kept), m_currentOutputs.end());
  FitArrays();
  ClampCurrentPattern();
  ReturnFreeMemoryAfter(freed);
}

void CLesson::Clear() {
  std::lock_guard lock(m_lock);
  const uint64_t freed = HeldPatternBytes(m_patterns.size());
  // Swapped out, so that the arrays' room goes too.
  std::vector<PatternPtr>().swap(m_patterns);
  std::vector<PatternPtr>().swap(m_currentOutputs);
  m_currentPattern = -1;
  ReturnFreeMemoryAfter(freed);
}

int64_t CLesson::GetCurrentPattern() const {
  std::lock_guard lock(m_lock);
  return m_currentPattern;
}

void CLesson::SetCurrentPattern(int64_t index) {
  std::lock_guard lock(m_lock);
  m_currentPattern = index < 0 ? -1 : index;
}

bool CLesson::SharesPatterns() const {
  std::lock_guard lock(m_lock);
  return m_sharesPatterns;
}

//===----------------------------------------------------------------------===//
// Columns
//===----------------------------------------------------------------------===//

size_t CLesson::GetInputCount() const {
  std::lock_guard lock(m_lock);
  return m_names.GetInputNameCount();
}

size_t CLesson::GetOutputCount() const {
  std::lock_guard lock(m_lock);
  return m_names.GetOutputNameCount();
}

CLesson::SCountChange CLesson::PrepareCount(bool outputs, size_t n,
                                            const std::vector<std::string> *names) {
  const size_t have = outputs ? m_names.GetOutputNameCount() : m_names.GetInputNameCount();
  const SetList none;
  const SetList &second = outputs ? m_currentOutputs : none;
  SCountChange change{outputs, n, {}};
  if (n > have)
    RequireFitsInMemory(n - have, sizeof(double) * (m_patterns.size() + second.size()) +
                                      kNameBytes);
  if (names)
    change.names = *names;
  else if (outputs)
    change.names = m_names.ResizedOutputNames(n, kOutputNamePrefix);
  else
    change.names = m_names.ResizedInputNames(n, kInputNamePrefix);
  if (n > have)
    ReserveRoom(m_patterns, second, n,
                outputs ? &CInOutSet::ReserveOutputs : &CInOutSet::ReserveInputs);
  return change;
}

void CLesson::CommitCount(SCountChange &change) noexcept {
  const size_t have =
      change.outputs ? m_names.GetOutputNameCount() : m_names.GetInputNameCount();
  Unsync();
  for (const PatternPtr &pattern : m_patterns)
    change.outputs ? pattern->SetOutputCount(change.count) : pattern->SetInputCount(change.count);
  if (change.outputs) {
    for (const PatternPtr &set : m_currentOutputs)
      set->SetOutputCount(change.count);
    m_names.SetOutputNames(std::move(change.names));
  } else {
    m_names.SetInputNames(std::move(change.names));
  }
  if (change.count < have) {
    const SetList none;
    const size_t sets = m_patterns.size() + (change.outputs ? m_currentOutputs.size() : 0);
    GiveBackRoom(m_patterns, change.outputs ? m_currentOutputs : none,
                 uint64_t(have - change.count) * sizeof(double) * sets);
  }
}

void CLesson::CancelCount(const SCountChange &change) noexcept {
  const size_t have =
      change.outputs ? m_names.GetOutputNameCount() : m_names.GetInputNameCount();
  if (change.count <= have)
    return;
  const SetList none;
  GiveBackRoom(m_patterns, change.outputs ? m_currentOutputs : none, kReturnedMemoryBytes);
}

void CLesson::SetInputCount(size_t n) {
  std::lock_guard lock(m_lock);
  if (n == m_names.GetInputNameCount())
    return;
  // The names and the room for every value come first; the change itself
  // then allocates nothing, so it happens whole or not at all.
  SCountChange change = PrepareCount(false, n, nullptr);
  CommitCount(change);
}

void CLesson::SetOutputCount(size_t n) {
  std::lock_guard lock(m_lock);
  if (n == m_names.GetOutputNameCount())
    return;
  SCountChange change = PrepareCount(true, n, nullptr);
  CommitCount(change);
}

namespace {
/// Holds the locks of two lessons (or twice the lock of one), the lock at the
/// lower address first, so that no two operations between the same two
/// lessons ever take their locks in opposite orders.
class CLessonPairLock {
public:
  CLessonPairLock(CCriticalSection &a, CCriticalSection &b)
      : m_first(&a < &b ? a : b), m_second(&a < &b ? b : a) {
    m_first.Lock();
    m_second.Lock();
  }
  ~CLessonPairLock() {
    m_second.Unlock();
    m_first.Unlock();
  }
  CLessonPairLock(const CLessonPairLock &) = delete;
  CLessonPairLock &operator=(const CLessonPairLock &) = delete;

private:
  CCriticalSection &m_first;
  CCriticalSection &m_second;
};
} // namespace

void CLesson::CopyHeader(const CLesson &source) {
  if (&source == this)
    return;
  CLessonPairLock lock(m_lock, source.m_lock);
  // The columns may now name other neurons, even with the counts unchanged.
  Unsync();
  m_name = source.m_name;
  m_comment = source.m_comment;
  m_outDataDisabled.store(source.IsOutDataDisabled());
  SetInputCount(source.GetInputCount());
  SetOutputCount(source.GetOutputCount());
  m_names.Copy(source.m_names);
}

//===----------------------------------------------------------------------===//
// Copying between lessons
//===----------------------------------------------------------------------===//

bool CLesson::ReadInputsFromImageFile(const std::string &path, uint32_t columns, uint32_t rows,
                                      int64_t patternIndex, uint32_t inputStart, double dark,
                                      double bright) {
  if (patternIndex < 0 || patternIndex >= GetSize())
    return false;
  // Values beyond the reader's 32-bit fields wrap negative and are refused there.
  CPicReader reader;
  reader.SetFilePath(path);
  reader.SetColumns(int32_t(columns));
  reader.SetRows(int32_t(rows));
  return reader.ReadToPattern(this, int32_t(patternIndex), int32_t(inputStart), dark, bright);
}

bool CLesson::Append(const CLesson &source) {
  CLessonPairLock lock(m_lock, source.m_lock);
  if (source.GetInputCount() != GetInputCount() || source.GetOutputCount() != GetOutputCount())
    return false;
  // The copies are made aside (the source may be this lesson) and appended
  // only when all of them exist.
  std::vector<PatternPtr> copies = CopiesOf(source, 0, source.GetSize());
  AppendPatterns(std::move(copies));
  return true;
}

std::vector<CLesson::PatternPtr> CLesson::CopiesOf(const CLesson &source, int64_t start,
                                                   int64_t count) const {
  RequireFitsInMemory(uint64_t(count), PatternBytes(m_names.GetInputNameCount(),
                                                    m_names.GetOutputNameCount()));
  std::vector<PatternPtr> copies;
  copies.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i)
    copies.push_back(PatternPtr(CopyToColumns(*source.GetPattern(start + i))));
  return copies;
}

std::unique_ptr<CInOutSet> CLesson::CopyToColumns(const CInOutSet &pattern) const {
  std::lock_guard lock(m_lock);
  auto copy = std::make_unique<CInOutSet>();
  copy->Copy(pattern);
  copy->SetInputCount(m_names.GetInputNameCount());
  copy->SetOutputCount(m_names.GetOutputNameCount());
  return copy;
}

bool CLesson::CopyPatterns(const CLesson &source, int64_t sourceStart, int64_t targetStart,
                           int64_t count) {
  CLessonPairLock lock(m_lock, source.m_lock);
  if (source.GetInputCount() != GetInputCount() || source.GetOutputCount() != GetOutputCount())
    return false;
  int64_t sourceSize = source.GetSize();
  if (count < 1 || sourceStart < 0 || targetStart < 0 || count > sourceSize ||
      sourceStart > sourceSize - count || targetStart > INT64_MAX - count)
    return false;

  // Copy first, so that overlapping ranges of one lesson read the old values;
  // the copies fit the columns. The lesson grows whole or not at all, and
  // the replacements then allocate nothing.
  std::vector<PatternPtr> copies = CopiesOf(source, sourceStart, count);
  if (GetSize() < targetStart + count)
    SetSize(targetStart + count);
  for (int64_t i = 0; i < count; ++i)
    m_patterns[size_t(targetStart + i)] = std::move(copies[size_t(i)]);
  m_currentPattern = targetStart + count - 1;
  return true;
}

void CLesson::Clone(const CLesson &source) {
  if (&source == this)
    return;
  CLessonPairLock lock(m_lock, source.m_lock);
  // The copy is made aside and taken over whole: a failure leaves this
  // lesson as it was.
  CLesson copy;
  copy.CopyHeader(source);
  copy.AppendPatterns(copy.CopiesOf(source, 0, source.GetSize()));
  const int64_t size = copy.GetSize();
  TakeRecordOf(copy);
  m_currentPattern = size - 1;
}

bool CLesson::SharePatternsOf(const CLesson &source, int64_t count) {
  if (&source == this)
    return false;
  CLessonPairLock lock(m_lock, source.m_lock);
  if (count < 1 || uint64_t(count) > source.m_patterns.size())
    return false;
  Clear();
  CopyHeader(source);
  m_patterns.assign(source.m_patterns.begin(), source.m_patterns.begin() + count);
  m_currentOutputs.assign(source.m_currentOutputs.begin(), source.m_currentOutputs.begin() + count);
  m_syncMode = source.m_syncMode;
  m_sharesPatterns = true;
  m_currentPattern = count - 1;
  return true;
}

bool CLesson::CopyCurrentOutputs(const CLesson &source) {
  if (&source == this)
    return source.AreCurrentOutputsValid();
  CLessonPairLock lock(m_lock, source.m_lock);
  if (!source.AreCurrentOutputsValid() || source.m_patterns.size() != m_patterns.size() ||
      source.m_currentOutputs.size() != m_currentOutputs.size() ||
      source.GetOutputCount() != GetOutputCount())
    return false;
  for (size_t i = 0; i < m_currentOutputs.size(); ++i)
    m_currentOutputs[i]->Copy(*source.m_currentOutputs[i]);
  m_currentOutputsValid.store(true);
  return true;
}

void CLesson::TakeRecordOf(CLesson &source) {
  if (&source == this)
    return;
  CLessonPairLock lock(m_lock, source.m_lock);
  // Moves only: nothing here allocates, so the lesson takes the record whole.
  const uint64_t freed = HeldPatternBytes(m_patterns.size());
  std::vector<PatternPtr> oldPatterns = std::exchange(m_patterns, std::move(source.m_patterns));
  std::vector<PatternPtr> oldSets =
      std::exchange(m_currentOutputs, std::move(source.m_currentOutputs));
  Unsync();
  m_name = std::move(source.m_name);
  m_comment = std::move(source.m_comment);
  m_outDataDisabled.store(source.IsOutDataDisabled());
  m_names.Take(source.m_names);
  m_sharesPatterns = source.m_sharesPatterns;
  m_currentOutputsValid.store(false);
  m_currentPattern = m_patterns.empty() ? -1 : 0;
  source.m_patterns.clear();
  source.m_currentOutputs.clear();
  source.m_name.clear();
  source.m_comment.clear();
  source.m_sharesPatterns = false;
  source.m_currentPattern = -1;
  oldPatterns.clear();
  oldSets.clear();
  ReturnFreeMemoryAfter(freed);
}

//===----------------------------------------------------------------------===//
// Columns and the net
//===----------------------------------------------------------------------===//

bool CLesson::IsSyncedWith(const CNeuronNet *net) const { return net && m_syncNet.load() == net; }

CNeuronNet *CLesson::GetSyncNet() const { return m_syncNet.load(); }

void CLesson::Unsync() {
  m_syncNet.store(nullptr);
  if (CNeuronNet *net = m_activeOf.exchange(nullptr)) {
    if (net->m_activeLesson == this)
      net->m_activeLesson = nullptr;
  }
}

void CLesson::SetAsActiveLessonOf(CNeuronNet *net) {
  if (!net)
    return;
  CNeuronNet *previousNet = m_activeOf.load();
  if (previousNet == net && net->m_activeLesson == this)
    return;
  if (previousNet && previousNet != net && previousNet->m_activeLesson == this)
    previousNet->m_activeLesson = nullptr;
  // The lesson the net tracked so far is alive (a lesson leaves the net when
  // it goes) and no longer tracked.
  CLesson *previous = net->m_activeLesson;
  if (previous && previous != this)
    previous->m_activeOf.store(nullptr);
  net->m_activeLesson = this;
  m_activeOf.store(net);
}

int CLesson::GetSyncMode() const {
  std::lock_guard lock(m_lock);
  return m_syncMode;
}

void CLesson::SetSyncMode(int mode) {
  std::lock_guard lock(m_lock);
  if (mode == LSM_BY_NAME || mode == LSM_BY_ORDER)
    m_syncMode = mode;
}

int CLesson::GetSyncScope() const {
  std::lock_guard lock(m_lock);
  return m_syncScope;
}

void CLesson::SetSyncScope(int scope) {
  std::lock_guard lock(m_lock);
  if (scope == LSS_ALL || scope == LSS_INPUTS_ONLY || scope == LSS_OUTPUTS_ONLY)
    m_syncScope = scope;
}

bool CLesson::SyncWithNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int mode,
                          int scope) {
  if (!net)
    return false;
  std::lock_guard lock(m_lock);
  if (mode == LSM_BY_NAME || (mode == LSM_KEEP && m_syncMode == LSM_BY_NAME)) {
    if (!SyncWithNetByName(net, flags, list, scope))
      return false;
    m_syncScope = scope;
    return true;
  }

  SetAsActiveLessonOf(net);
  if (m_syncNet.load() == net && m_syncMode == LSM_BY_ORDER &&
      (m_syncScope == scope || m_syncScope == LSS_ALL)) {
    m_syncScope = scope;
    return true;
  }
  // Unanalysed layers are empty: binding to them would cut every column.
  if (!net->IsStructureValid())
    net->AnalyseStructure(list, true);
  flags = 0;
  // The neurons are bound only once the columns fit them.
  std::vector<CNeuron *> inputs;
  std::vector<CNeuron *> outputs;
  const bool bindInputs = scope != LSS_OUTPUTS_ONLY;
  const bool bindOutputs = !IsOutDataDisabled() && scope != LSS_INPUTS_ONLY;
  if (bindInputs)
    net->GetInputLayer().SortIntoGrid(inputs, nullptr, nullptr, nullptr, false);
  if (bindOutputs)
    net->GetOutputLayer().SortIntoGrid(outputs, nullptr, nullptr, nullptr, true);
  SetCounts(bindInputs ? inputs.size() : GetInputCount(), nullptr,
            bindOutputs ? outputs.size() : GetOutputCount(), nullptr);
  m_inputNeurons = std::move(inputs);
  m_outputNeurons = std::move(outputs);
  m_syncNet.store(net);
  SetAsActiveLessonOf(net); // again: an analysis or a count change let go of it
  m_syncMode = LSM_BY_ORDER;
  m_syncScope = scope;
  return true;
}

bool CLesson::SyncWithNetByName(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int scope) {
  if (!net)
    return false;
  std::lock_guard lock(m_lock);
  SetAsActiveLessonOf(net);
  if (m_syncNet.load() == net && m_syncMode == LSM_BY_NAME &&
      (m_syncScope == scope || m_syncScope == LSS_ALL))
    return true;
  flags = 0;
  if (!CheckNetNames(net, flags, list, scope))
    return false;
  if (scope != LSS_OUTPUTS_ONLY)
    m_inputNeurons = BindByName(m_names.GetInputNames(), net->GetInputLayer());
  else
    m_inputNeurons.clear();
  if (!IsOutDataDisabled() && scope != LSS_INPUTS_ONLY)
    m_outputNeurons = BindByName(m_names.GetOutputNames(), net->GetOutputLayer());
  else
    m_outputNeurons.clear();
  m_syncNet.store(net);
  SetAsActiveLessonOf(net); // again: an analysis or a count change let go of it
  m_syncMode = LSM_BY_NAME;
  // The stored scope says which sides are bound: a later binding of more
  // sides must not take this one for it.
  m_syncScope = scope;
  return true;
}

bool CLesson::CheckNetNames(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int scope) {
  if (!net)
    return false;
  std::lock_guard lock(m_lock);
  bool inputs = scope != LSS_OUTPUTS_ONLY;
  bool outputs = !IsOutDataDisabled() && scope != LSS_INPUTS_ONLY;
  flags = StructureFlagsOf(*net, list);
  if ((inputs && (flags & NSF_DUPLICATE_INPUT_NAMES)) ||
      (outputs && (flags & NSF_DUPLICATE_OUTPUT_NAMES)))
    return false;
  flags = 0;
  const CNeuronLayer &inputLayer = net->GetInputLayer();
  const CNeuronLayer &outputLayer = net->GetOutputLayer();
  if (inputs && inputLayer.GetCount() < m_names.GetInputNameCount())
    return false;
  if (outputs && outputLayer.GetCount() < m_names.GetOutputNameCount())
    return false;
  if (inputs && !EveryNameHasANeuron(m_names.GetInputNames(), inputLayer))
    return false;
  if (outputs && !EveryNameHasANeuron(m_names.GetOutputNames(), outputLayer))
    return false;
  return true;
}

void CLesson::TakeColumnsFrom(CNeuronNet &net) {
  // Names and neurons are gathered first and the columns change whole: a
  // failure leaves the lesson as it was.
  std::vector<CNeuron *> inputs;
  std::vector<CNeuron *> outputs;
  net.GetInputLayer().SortIntoGrid(inputs, nullptr, nullptr, nullptr, false);
  if (!IsOutDataDisabled())
    net.GetOutputLayer().SortIntoGrid(outputs, nullptr, nullptr, nullptr, true);
  auto namesOf = [](const std::vector<CNeuron *> &neurons) {
    std::vector<std::string> names;
    names.reserve(neurons.size());
    for (const CNeuron *neuron : neurons)
      names.push_back(neuron->m_name);
    return names;
  };
  const std::vector<std::string> inputNames = namesOf(inputs);
  if (IsOutDataDisabled()) {
    SetCounts(inputs.size(), &inputNames, GetOutputCount(), nullptr);
  } else {
    const std::vector<std::string> outputNames = namesOf(outputs);
    SetCounts(inputs.size(), &inputNames, outputs.size(), &outputNames);
  }
  m_inputNeurons = std::move(inputs);
  m_outputNeurons = std::move(outputs);
  m_syncNet.store(&net);
}

void CLesson::SetCounts(size_t inputs, const std::vector<std::string> *inputNames, size_t outputs,
                        const std::vector<std::string> *outputNames) {
  const bool inputsChange = inputNames || inputs != m_names.GetInputNameCount();
  const bool outputsChange = outputNames || outputs != m_names.GetOutputNameCount();
  if (!inputsChange && !outputsChange)
    return;
  std::optional<SCountChange> inputChange;
  std::optional<SCountChange> outputChange;
  if (inputsChange)
    inputChange = PrepareCount(false, inputs, inputNames);
  try {
    if (outputsChange)
      outputChange = PrepareCount(true, outputs, outputNames);
  } catch (const std::bad_alloc &) {
    if (inputChange)
      CancelCount(*inputChange);
    throw;
  }
  if (inputChange)
    CommitCount(*inputChange);
  if (outputChange)
    CommitCount(*outputChange);
}

bool CLesson::NamesFromNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list) {
  if (!net)
    return false;
  std::lock_guard lock(m_lock);
  m_syncMode = LSM_BY_NAME;
  flags = StructureFlagsOf(*net, list);
  if ((flags & NSF_DUPLICATE_INPUT_NAMES) ||
      (!IsOutDataDisabled() && (flags & NSF_DUPLICATE_OUTPUT_NAMES)))
    return false;
  TakeColumnsFrom(*net);
  return true;
}

bool CLesson::NamesFromNetOrdered(CNeuronNet *net, uint32_t &flags, CGraphObjList *list) {
  if (!net)
    return false;
  std::lock_guard lock(m_lock);
  m_syncMode = LSM_BY_ORDER;
  flags = StructureFlagsOf(*net, list);
  TakeColumnsFrom(*net);
  return true;
}

template <class Visit>
bool CLesson::VisitPatternInputs(const CNeuronNet *net, int64_t index, Visit &&visit) {
  std::lock_guard lock(m_lock);
  if (!net || m_syncNet.load() != net || index < 0 || uint64_t(index) >= m_patterns.size())
    return false;
  const CInOutSet &pattern = *m_patterns[size_t(index)];
  for (size_t i = 0; i < m_inputNeurons.size(); ++i)
    visit(m_inputNeurons[i], pattern.GetInput(int64_t(i)));
  return true;
}

namespace {
/// Sends the values that changed inputs leave pending, when WebLink runs.
void FlushWeblinkInputs() {
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (!weblink.IsStopped())
    weblink.FlushAllClients();
}
} // namespace

void CLesson::ApplyPattern(CNeuronNet *net, int64_t index, CGraphObjList *changed) {
  bool any = false;
  VisitPatternInputs(net, index, [changed, &any](CNeuron *neuron, double value) {
    any = true;
    if (changed) {
      double present = UserActivation(*neuron);
      if (value < present || value > present)
        changed->push_back(neuron);
    }
    neuron->SetActivation(neuron->NormalizeValue(value), true);
  });
  if (any)
    FlushWeblinkInputs();
}

bool CLesson::GetPatternInputs(const CNeuronNet *net, int64_t index,
                               std::vector<SPatternInput> &inputs) {
  inputs.clear();
  return VisitPatternInputs(net, index, [&inputs](CNeuron *neuron, double value) {
    inputs.push_back({neuron, neuron->NormalizeValue(value)});
  });
}

void CLesson::SetPatternInputs(const std::vector<SPatternInput> &inputs) {
  for (const SPatternInput &input : inputs)
    input.neuron->SetActivation(input.activation, true);
  if (!inputs.empty())
    FlushWeblinkInputs();
}

bool CLesson::ApplyPatternBlock(CNeuronNet *net, const int64_t *indices, size_t count,
                                CBlockInputs &inputs) {
  std::lock_guard lock(m_lock);
  if (!net || m_syncNet.load() != net)
    return false;
  for (size_t p = 0; p < count; ++p)
    if (indices[p] < 0 || uint64_t(indices[p]) >= m_patterns.size())
      return false;
  // The patterns' inputs row by row; the neurons' pass over the block reads
  // them column by column. Every neuron is found before any value is
  // written.
  const size_t columns = m_inputNeurons.size();
  double *rows = inputs.Rows(m_inputNeurons);
  if (!rows)
    return false;
  for (size_t p = 0; p < count; ++p)
    m_patterns[size_t(indices[p])]->CopyInputs(rows + p * columns, columns, 1);
  if (!m_inputNeurons.empty()) {
    INetWeblinkService &weblink = GetNetWeblinkService();
    if (!weblink.IsStopped())
      weblink.FlushAllClients();
  }
  return true;
}

bool CLesson::PatternFromNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int64_t index,
                             bool useOutputValues) {
  std::lock_guard lock(m_lock);
  flags = 0;
  if (!SyncWithNet(net, flags, list, LSM_KEEP, LSS_ALL))
    return false;
  bool outputs = !IsOutDataDisabled();
  if ((flags & NSF_DUPLICATE_INPUT_NAMES) || (outputs && (flags & NSF_DUPLICATE_OUTPUT_NAMES)))
    return false;
  CInOutSet *pattern = GetPattern(index);
  if (!pattern)
    throw CInvalidArgException("pattern index out of range");
  for (size_t i = 0; i < m_inputNeurons.size(); ++i)
    pattern->SetInput(int64_t(i), UserActivation(*m_inputNeurons[i]));
  if (outputs) {
    for (size_t i = 0; i < m_outputNeurons.size(); ++i) {
      const CNeuron &neuron = *m_outputNeurons[i];
      pattern->SetOutput(int64_t(i), useOutputValues ? neuron.m_output : UserActivation(neuron));
    }
  }
  return true;
}

void CLesson::StoreCurrentOutputs(int64_t index) {
  std::lock_guard lock(m_lock);
  if (index < 0 || uint64_t(index) >= m_currentOutputs.size())
    throw CInvalidArgException("current-output set index out of range");
  CInOutSet &set = *m_currentOutputs[size_t(index)];
  for (size_t i = 0; i < m_outputNeurons.size(); ++i)
    set.SetOutput(int64_t(i), UserActivation(*m_outputNeurons[i]));
}

void CLesson::InputsFromNet(int64_t index) {
  std::lock_guard lock(m_lock);
  if (index < 0 || uint64_t(index) >= m_patterns.size())
    throw CInvalidArgException("pattern index out of range");
  CInOutSet &pattern = *m_patterns[size_t(index)];
  for (size_t i = 0; i < m_inputNeurons.size(); ++i)
    pattern.SetInput(int64_t(i), UserActivation(*m_inputNeurons[i]));
}

bool CLesson::GetColumnMinMax(bool isOutput, size_t column, double &min, double &max,
                              const CNeuron *neuron) const {
  std::lock_guard lock(m_lock);
  size_t columns = isOutput ? m_names.GetOutputNameCount() : m_names.GetInputNameCount();
  if (m_patterns.empty() || column >= columns)
    return false;
  bool skipIgnored = isOutput && neuron && neuron->m_useActIgnoreVal;
  double lo = kFltMax;
  double hi = -kFltMax;
  bool taken = false;
  for (const PatternPtr &pattern : m_patterns) {
    double x = isOutput ? pattern->GetOutput(int64_t(column)) : pattern->GetInput(int64_t(column));
    if (skipIgnored && x == neuron->m_actIgnoreVal)
      continue;
    if (x > hi)
      hi = x;
    if (!(x >= lo))
      lo = x;
    taken = true;
  }
  if (taken) {
    min = lo;
    max = hi;
  }
  return taken;
}

//===----------------------------------------------------------------------===//
// Persistence
//===----------------------------------------------------------------------===//

void CLesson::ShapeToColumns(std::vector<PatternPtr> &patterns, size_t inputs, size_t outputs) {
  // Every pattern record takes at least 8 bytes (class tag, name and comment
  // lengths, two counts), every stored value 4 and every name 1. A record
  // whose patterns would grow past one value per byte of it is damaged.
  uint64_t stored = 0;
  bool fits = true;
  for (const PatternPtr &pattern : patterns) {
    stored += pattern->GetInputCount() + pattern->GetOutputCount();
    fits = fits && pattern->GetInputCount() == inputs && pattern->GetOutputCount() == outputs;
  }
  if (fits)
    return;
  const uint64_t columns = uint64_t(inputs) + outputs;
  const uint64_t recordBytes = 8 * uint64_t(patterns.size()) + 4 * stored + columns;
  if (columns != 0 && patterns.size() > recordBytes / columns)
    throw CArchiveException(CArchiveException::badIndex,
                            "lesson patterns do not fit their columns");
  for (const PatternPtr &pattern : patterns) {
    pattern->SetInputCount(inputs);
    pattern->SetOutputCount(outputs);
  }
}

void CLesson::Serialize(CArchive &ar) {
  std::lock_guard lock(m_lock);
  if (ar.IsStoring()) {
    ar << m_name << m_comment;
    ar.WriteCount(m_patterns.size());
    for (const PatternPtr &pattern : m_patterns)
      ar.WriteObject(pattern.get());
    m_names.Serialize(ar);
    ar << kLessonVersion << uint8_t(IsOutDataDisabled() ? 1 : 0);
    return;
  }
  LoadRecord(ar, false);
}

void CLesson::LoadRecord(CArchive &ar, bool olderFile) {
  std::lock_guard lock(m_lock);
  // Everything is read into locals first: a damaged record changes nothing.
  std::string name = ar.ReadString();
  std::string comment = ar.ReadString();
  uint64_t count = ar.ReadCount();
  std::vector<PatternPtr> patterns;
  for (uint64_t i = 0; i < count; ++i) {
    std::unique_ptr<CInOutSet> pattern = ar.ReadNewObjectAs<CInOutSet>();
    if (!pattern)
      throw CArchiveException(CArchiveException::badClass, "lesson pattern missing");
    patterns.push_back(PatternPtr(std::move(pattern)));
  }
  CInOutNameSet names;
  names.Serialize(ar);
  ShapeToColumns(patterns, names.GetInputNameCount(), names.GetOutputNameCount());

  // An older record ends after the names.
  bool outDataDisabled = IsOutDataDisabled();
  uint8_t raw[4];
  if (ar.Read(raw, sizeof raw) == sizeof raw) {
    int32_t version;
    std::memcpy(&version, raw, sizeof version);
    if (olderFile && (version < 1 || version > kLessonVersion))
      throw CArchiveException(CArchiveException::badSchema,
                              "lesson version " + std::to_string(version) + " in an older file");
    if (version == 2 || version == 3) {
      uint8_t flag;
      ar >> flag;
      outDataDisabled = flag == 1;
    }
  }
  uint8_t more = 0;
  if (olderFile && ar.Read(&more, 1) != 0)
    throw CArchiveException(CArchiveException::genericException,
                            "bytes after the lesson record of an older file");

  // The current-output sets are made before anything changes; the lesson
  // then takes the record by moves alone.
  std::vector<PatternPtr> sets;
  sets.reserve(patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i)
    sets.push_back(MakeCurrentOutputSet(names.GetOutputNameCount()));
  const uint64_t freed = HeldPatternBytes(m_patterns.size());
  std::vector<PatternPtr> oldPatterns = std::exchange(m_patterns, std::move(patterns));
  std::vector<PatternPtr> oldSets = std::exchange(m_currentOutputs, std::move(sets));
  Unsync();
  m_name = std::move(name);
  m_comment = std::move(comment);
  m_names.Take(names);
  m_outDataDisabled.store(outDataDisabled);
  m_sharesPatterns = false;
  m_currentOutputsValid.store(false);
  ClampCurrentPattern();
  oldPatterns.clear();
  oldSets.clear();
  ReturnFreeMemoryAfter(freed);
}
