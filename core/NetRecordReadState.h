//===- NetRecordReadState.h - What reading a net record changes --*- C++ -*-===//
//
// Reading a net record sets process-wide state: the randomisation settings
// it carries and the current file version. CNetRecordReadState keeps that
// state from before a read, so that a reader can put it back: when the
// record turns out damaged, or when the record does not come from a file the
// user opened (pasted elements).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/RandomizeDefinition.h"

#include <cstdint>

/// The process-wide state a net record sets while it is read (see the file
/// comment). GUI thread only, like every read of a net record.
class CNetRecordReadState {
public:
  CNetRecordReadState()
      : m_weights(g_weightRandomization), m_thresholds(g_thresholdRandomization),
        m_version(GetFileVersion()) {}
  /// Puts the kept state back.
  void Restore() const {
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    SetFileVersion(m_version);
  }

private:
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  int32_t m_version;
};
