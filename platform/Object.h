//===- Object.h - Run-time classes and the object base ----------*- C++ -*-===//
//
// CObject is the base of every class that archives store as objects. Each such
// class has a CRuntimeClass record: its name, its schema, how to create it and
// its base class. Classes declared serial are registered by name so that a
// loading archive can create them from the class name it reads. Registration
// happens when the program starts, for each class whose implementation file is
// linked in (a static library leaves out object files nothing refers to).
//
// Usage:
//   // Neuron.h
//   class CNeuron : public CGraphObj {
//     KV_DECLARE_SERIAL(CNeuron)
//   public:
//     void Serialize(CArchive &ar) override;
//   };
//   // Neuron.cpp
//   KV_IMPLEMENT_SERIAL(CNeuron, CGraphObj, VERSIONABLE_SCHEMA | 23)
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string_view>
#include <type_traits>

class CArchive;
class CObject;

/// Marks a schema whose objects may be read with any stored schema; the
/// object's Serialize asks the archive for the stored one (GetObjectSchema).
#define VERSIONABLE_SCHEMA 0x80000000u

/// Schema of a class that is not stored (declared dynamic, not serial).
constexpr unsigned kNoSchema = 0xFFFFu;

/// The run-time record of a class derived from CObject.
struct CRuntimeClass {
  const char *m_className;       ///< The class name an archive stores.
  unsigned m_schema;             ///< Schema number, possibly with VERSIONABLE_SCHEMA.
  CObject *(*m_create)();        ///< Creates an object; null for classes that cannot be created.
  const CRuntimeClass *m_base;   ///< Base class record; null for CObject.

  /// Creates a new object of this class with its default constructor, or
  /// returns nullptr when the class cannot be created (not serial, abstract).
  CObject *CreateObject() const;
  /// Whether this class is \p base or derives from it.
  bool IsDerivedFrom(const CRuntimeClass *base) const;
  /// The serial class registered under \p name (exact, case-sensitive), or
  /// nullptr when none is.
  static const CRuntimeClass *FromName(std::string_view name);
  /// The schema number without the VERSIONABLE_SCHEMA mark.
  unsigned GetSchemaNumber() const { return m_schema & ~VERSIONABLE_SCHEMA; }
  /// Whether objects of this class may be read with any stored schema.
  bool IsVersionable() const { return (m_schema & VERSIONABLE_SCHEMA) != 0; }
};

/// Registers a serial class by name when a program starts; used by
/// KV_IMPLEMENT_SERIAL. The first class registered under a name keeps it.
struct CRuntimeClassRegistration {
  explicit CRuntimeClassRegistration(const CRuntimeClass *cls);
};

/// Base of every class with a run-time class record.
class CObject {
public:
  static const CRuntimeClass kvRuntimeClass_CObject;
  /// The run-time class of this class (each declared class has its own; the
  /// templates that know a class only as T use it).
  static const CRuntimeClass *KvThisClass() { return &kvRuntimeClass_CObject; }

  virtual ~CObject();
  /// The run-time class of the object's most derived class.
  virtual const CRuntimeClass *GetRuntimeClass() const;
  /// Writes the object's record to a storing archive or reads it from a
  /// loading one. CObject's record is empty.
  virtual void Serialize(CArchive &ar);
  /// Whether the object's class is \p cls or derives from it.
  bool IsKindOf(const CRuntimeClass *cls) const;

protected:
  CObject() = default;
  CObject(const CObject &) = default;
  CObject &operator=(const CObject &) = default;
};

/// Creates a \p T with its default constructor (for KV_IMPLEMENT_SERIAL).
template <class T> CObject *KvCreateObjectOf() { return new T; }

/// The creation function of \p T for its run-time class: none when \p T is
/// abstract.
template <class T> constexpr CObject *(*KvObjectCreator())() {
  if constexpr (std::is_abstract_v<T>)
    return nullptr;
  else
    return &KvCreateObjectOf<T>;
}

/// The run-time class record of \p Class (a const CRuntimeClass *).
#define KV_RUNTIME_CLASS(Class) (&Class::kvRuntimeClass_##Class)

/// Declares the run-time class of a class that is known at run time but not
/// stored by archives. Place it in the class body; it leaves the access public.
#define KV_DECLARE_DYNAMIC(Class)                                                                  \
public:                                                                                            \
  static const CRuntimeClass kvRuntimeClass_##Class;                                               \
  static const CRuntimeClass *KvThisClass() { return &kvRuntimeClass_##Class; }                    \
  const CRuntimeClass *GetRuntimeClass() const override;

/// Defines the run-time class of \p Class, derived from \p Base; no creation.
#define KV_IMPLEMENT_DYNAMIC(Class, Base)                                                          \
  const CRuntimeClass Class::kvRuntimeClass_##Class = {#Class, kNoSchema, nullptr,                 \
                                                       KV_RUNTIME_CLASS(Base)};                    \
  const CRuntimeClass *Class::GetRuntimeClass() const { return KV_RUNTIME_CLASS(Class); }

/// Declares the run-time class of a class that archives store and create by
/// name. The class needs a public default constructor unless it is abstract.
#define KV_DECLARE_SERIAL(Class) KV_DECLARE_DYNAMIC(Class)

/// Defines the run-time class of \p Class, derived from \p Base, with
/// \p schema (a number below 0xFFFF, optionally or-ed with VERSIONABLE_SCHEMA),
/// and registers it by name.
#define KV_IMPLEMENT_SERIAL(Class, Base, schema)                                                   \
  const CRuntimeClass Class::kvRuntimeClass_##Class = {                                            \
      #Class, (schema), KvObjectCreator<Class>(), KV_RUNTIME_CLASS(Base)};                         \
  const CRuntimeClass *Class::GetRuntimeClass() const { return KV_RUNTIME_CLASS(Class); }          \
  static const CRuntimeClassRegistration kvRegistration_##Class(KV_RUNTIME_CLASS(Class));
