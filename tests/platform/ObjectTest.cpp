/*
 * Declares a small family of CObject classes with the runtime class macros, then checks lookup by
 * name, creation and kind tests on them. The classes differ in what the macros register: serial,
 * abstract serial, or dynamic only.
 */
#include "platform/Object.h"

#include <gtest/gtest.h>

#include <memory>

class CObjectTestBase : public CObject {
  KV_DECLARE_SERIAL(CObjectTestBase)
};

class CObjectTestDerived : public CObjectTestBase {
  KV_DECLARE_SERIAL(CObjectTestDerived)
public:
  // A value other than zero, so reading 7 back shows that CreateObject ran the real constructor.
  int m_value = 7;
};

class CObjectTestAbstract : public CObject {
  KV_DECLARE_SERIAL(CObjectTestAbstract)
public:
  // Pure virtual, so the serial macros also have to cope with a class that cannot be instantiated.
  virtual int Kind() const = 0;
};

class CObjectTestDynamic : public CObject {
  KV_DECLARE_DYNAMIC(CObjectTestDynamic)
};

KV_IMPLEMENT_SERIAL(CObjectTestBase, CObject, 1)
KV_IMPLEMENT_SERIAL(CObjectTestDerived, CObjectTestBase, VERSIONABLE_SCHEMA | 4)
KV_IMPLEMENT_SERIAL(CObjectTestAbstract, CObject, 1)
KV_IMPLEMENT_DYNAMIC(CObjectTestDynamic, CObject)

TEST(CRuntimeClassTest, SerialClassesAreFoundByNameAndCreated) {
  const CRuntimeClass *cls = CRuntimeClass::FromName("CObjectTestDerived");
  ASSERT_EQ(cls, KV_RUNTIME_CLASS(CObjectTestDerived));
  EXPECT_STREQ(cls->m_className, "CObjectTestDerived");
  EXPECT_TRUE(cls->IsVersionable());
  // The schema was given as VERSIONABLE_SCHEMA | 4. The flag is reported separately and must not
  // show up in the number.
  EXPECT_EQ(cls->GetSchemaNumber(), 4u);
  EXPECT_EQ(cls->m_base, KV_RUNTIME_CLASS(CObjectTestBase));
  // The caller owns the object that CreateObject returns.
  std::unique_ptr<CObject> obj(cls->CreateObject());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetRuntimeClass(), cls);
  EXPECT_EQ(static_cast<CObjectTestDerived *>(obj.get())->m_value, 7);
  EXPECT_FALSE(KV_RUNTIME_CLASS(CObjectTestBase)->IsVersionable());
}

TEST(CRuntimeClassTest, UnknownDynamicAndAbstractClassesAreNotCreated) {
  EXPECT_EQ(CRuntimeClass::FromName("CObjectTestMissing"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("cobjecttestbase"), nullptr); // names are case-sensitive
  // A dynamic class has runtime information but is not entered for lookup by name.
  EXPECT_EQ(CRuntimeClass::FromName("CObjectTestDynamic"), nullptr);
  EXPECT_EQ(KV_RUNTIME_CLASS(CObjectTestDynamic)->CreateObject(), nullptr);
  // The abstract class is found by name all the same, so a caller must check the result of
  // CreateObject for null.
  EXPECT_EQ(CRuntimeClass::FromName("CObjectTestAbstract"), KV_RUNTIME_CLASS(CObjectTestAbstract));
  EXPECT_EQ(KV_RUNTIME_CLASS(CObjectTestAbstract)->CreateObject(), nullptr);
}

TEST(CRuntimeClassTest, KindFollowsTheBaseChain) {
  CObjectTestDerived derived;
  CObjectTestDynamic dynamic;
  EXPECT_TRUE(derived.IsKindOf(KV_RUNTIME_CLASS(CObjectTestDerived)));
  EXPECT_TRUE(derived.IsKindOf(KV_RUNTIME_CLASS(CObjectTestBase)));
  EXPECT_TRUE(derived.IsKindOf(KV_RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(derived.IsKindOf(KV_RUNTIME_CLASS(CObjectTestDynamic)));
  EXPECT_FALSE(derived.IsKindOf(nullptr));
  EXPECT_TRUE(dynamic.IsKindOf(KV_RUNTIME_CLASS(CObject)));
  EXPECT_EQ(dynamic.GetRuntimeClass(), KV_RUNTIME_CLASS(CObjectTestDynamic));
  // The relation runs only from derived to base.
  EXPECT_FALSE(KV_RUNTIME_CLASS(CObjectTestBase)->IsDerivedFrom(KV_RUNTIME_CLASS(CObjectTestDerived)));
}
