//===- TeachInfo.cpp - The base of the teach work records -----------------===//

#include "core/TeachInfo.h"

KV_IMPLEMENT_SERIAL(CTeachInfo, CObject, VERSIONABLE_SCHEMA | 1)

CTeachInfo::~CTeachInfo() = default;

void CTeachInfo::Serialize(CArchive &) {}
