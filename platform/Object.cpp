//===- Object.cpp - Run-time classes and the object base ------------------===//

#include "platform/Object.h"

#include <map>
#include <mutex>
#include <string>

namespace {

/// The serial classes by name.
struct ClassRegistry {
  std::mutex lock;
  // The transparent comparison std::less<> lets FromName search with a string_view without
  // building a std::string.
  std::map<std::string, const CRuntimeClass *, std::less<>> byName;
};

ClassRegistry &Registry() {
  // Built on the first call, so registrations that run during static initialization of other
  // source files find it ready, whatever their order.
  static ClassRegistry registry;
  return registry;
}

} // namespace

const CRuntimeClass CObject::kvRuntimeClass_CObject = {"CObject", kNoSchema, nullptr, nullptr};

CObject *CRuntimeClass::CreateObject() const { return m_create ? m_create() : nullptr; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  if (!base)
    return false;
  // Classes are compared by the address of their record, not by name. The walk starts at this
  // class, so a class counts as derived from itself, and ends after CObject, whose base is null.
  for (const CRuntimeClass *cls = this; cls; cls = cls->m_base)
    if (cls == base)
      return true;
  return false;
}

const CRuntimeClass *CRuntimeClass::FromName(std::string_view name) {
  ClassRegistry &registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.byName.find(name);
  return found == registry.byName.end() ? nullptr : found->second;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass *cls) {
  ClassRegistry &registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.byName.emplace(cls->m_className, cls);
}

CObject::~CObject() = default;

const CRuntimeClass *CObject::GetRuntimeClass() const { return KV_RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive &) {}

bool CObject::IsKindOf(const CRuntimeClass *cls) const {
  // The virtual call supplies the record of the most derived class, so the walk covers its whole
  // chain; a null cls gives false.
  return GetRuntimeClass()->IsDerivedFrom(cls);
}
