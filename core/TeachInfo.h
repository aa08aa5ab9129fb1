//===- TeachInfo.h - The base of the teach work records ---------*- C++ -*-===//
//
// CTeachInfo is the serialisable base of the records that teachers keep for
// their work on a net. Every net embeds one and stores it as part of its
// record; relations keep a derived record with their pre-training settings.
// The base itself carries no data.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

class CArchive;

/// The empty base of the teach work records. Derived records write and read
/// only their own fields.
class CTeachInfo : public CObject {
  KV_DECLARE_SERIAL(CTeachInfo)

public:
  CTeachInfo() = default;
  CTeachInfo(const CTeachInfo &) = default;
  CTeachInfo &operator=(const CTeachInfo &) = default;
  ~CTeachInfo() override;

  /// Writes or reads the record, which holds nothing: no byte is written or
  /// read. Never throws.
  void Serialize(CArchive &ar) override;
};
