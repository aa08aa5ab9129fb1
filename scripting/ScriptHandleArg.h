//===- ScriptHandleArg.h - The reference a script function receives -*- C++ -*-===//
//
// A script function that takes a handle of a reference-counted script type
// (`Lesson@`, `NeuronArrayDefinition@`, ...) receives one reference, which
// it owns: CScriptHandleArg holds it and releases it when it goes, so that
// every path out of the function releases it once. The object is destroyed
// there when that was its last reference. A null handle holds nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Owns the one reference of a handle argument (see the file comment).
/// \p T has `void Release()`.
template <class T> class CScriptHandleArg {
public:
  explicit CScriptHandleArg(T *object) : m_object(object) {}
  ~CScriptHandleArg() {
    if (m_object)
      m_object->Release();
  }
  CScriptHandleArg(const CScriptHandleArg &) = delete;
  CScriptHandleArg &operator=(const CScriptHandleArg &) = delete;

  /// The object, or null for a null handle.
  T *Get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  T *operator->() const { return m_object; }
  T &operator*() const { return *m_object; }

private:
  T *m_object;
};
