//===- GradientTeacherRecordTest.cpp - Types, clones and records ----------===//

#include "platform/Archive.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"
#include "tests/training/TeacherRecordBytes.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

//===----------------------------------------------------------------------===//
// Class names, default names and capability answers
//===----------------------------------------------------------------------===//

struct STypeRow {
  // Builds a fresh teacher on each call, so the table holds no teachers and a row's checks start
  // from constructor defaults. The lambdas return pointers to the derived types, which convert to
  // the base pointer here.
  std::function<std::unique_ptr<CBPTeacher>()> make;
  const char *className;
  const char *typeName;
  const char *defaultName;
  bool online, learnRate, extended;
  // The expected GetAlgorithmFamily() answer: 0 for the four backpropagation types, as for the
  // plain CBPTeacher, and 2 for RPROP.
  int family;
  bool batch;
  // Compared with EXPECT_EQ, without tolerance, so the constructor's default must be the very same
  // double. RPROP, which answers false to UsesLearnRate(), starts at 0.0.
  double learnRateValue;
  uint8_t patternSelect;
};

TEST(GradientTeacherTypes, AnswerAsTheTypeTableSays) {
  const STypeRow rows[] = {
      {[] { return std::make_unique<CStandardBackPropTeacher>(); }, "CStandardBackPropTeacher",
       "Std. BP (No loopback support)", "Std. BP", true, true, false, 0, false, 0.05, ORDERED},
      {[] { return std::make_unique<CBackPropTeacher>(); }, "CBackPropTeacher",
       "BP (Full loopback support)", "BP", true, true, false, 0, false, 0.05, ORDERED},
      {[] { return std::make_unique<CStandardBackPropMomentumTeacher>(); },
       "CStandardBackPropMomentumTeacher", "Std. BP with Momentum (No loopback support)",
       "Std. BP with Momentum", true, true, true, 0, false, 0.05, ORDERED},
      {[] { return std::make_unique<CBackPropMomentumTeacher>(); }, "CBackPropMomentumTeacher",
       "BP with Momentum (Full loopback support)", "BP with Momentum", true, true, true, 0, false,
       0.05, ORDERED},
      {[] { return std::make_unique<CRPropTeacher>(); }, "CRPropTeacher",
       "RPROP (Full loopback support)", "RPROP", false, false, true, 2, true, 0.0, RAND_ORDER},
  };
  for (const STypeRow &row : rows) {
    // The checks below are shared by all rows; the trace adds the class name to a failure message.
    SCOPED_TRACE(row.className);
    std::unique_ptr<CBPTeacher> t = row.make();
    EXPECT_STREQ(t->GetRuntimeClass()->m_className, row.className);
    // The class schema is the number 8 combined with the VERSIONABLE_SCHEMA flag. The record tests
    // below pass the bare 8 to CommonRecord.
    EXPECT_EQ(t->GetRuntimeClass()->m_schema, VERSIONABLE_SCHEMA | 8u);
    // Compares addresses: the lookup by name must give the one descriptor that the object itself
    // reports, not an equal copy.
    EXPECT_EQ(CRuntimeClass::FromName(row.className), t->GetRuntimeClass());
    EXPECT_EQ(t->GetTypeName(), row.typeName);
    EXPECT_EQ(t->m_name, row.defaultName);
    EXPECT_TRUE(t->IsSupervised());
    EXPECT_TRUE(t->SupportsContinuousMode());
    EXPECT_EQ(t->SupportsOnlineLearning(), row.online);
    EXPECT_EQ(t->UsesLearnRate(), row.learnRate);
    EXPECT_TRUE(t->SupportsMultithreading());
    EXPECT_TRUE(t->SupportsLessonBasedMT());
    EXPECT_FALSE(t->NeedsNetErrorEachRepetition());
    EXPECT_EQ(t->HasExtendedProperties(), row.extended);
    EXPECT_EQ(t->GetErrorGraphKind(), 1);
    EXPECT_EQ(t->GetAlgorithmFamily(), row.family);
    EXPECT_TRUE(t->m_calcOutputDeltas);
    EXPECT_EQ(t->m_batch, row.batch);
    EXPECT_EQ(t->m_learnRate, row.learnRateValue);
    EXPECT_EQ(t->m_patternSelect, row.patternSelect);
  }
}

// A plain CBPTeacher can be created, but its Clone() gives null, so code that clones through the
// base pointer can't count on a result. The delta and backward steps report TR_OK even though no
// net was set, while ProcessNeuron refuses with TR_NOT_COMPATIBLE.
TEST(GradientTeacherTypes, TheBaseHasAClassButNoType) {
  CBPTeacher base;
  EXPECT_STREQ(base.GetRuntimeClass()->m_className, "CBPTeacher");
  EXPECT_EQ(base.GetTypeName(), "undefined");
  EXPECT_EQ(base.Clone(), nullptr);
  EXPECT_EQ(base.CalcOutputDeltas(), TR_OK);
  EXPECT_EQ(base.BackPropagate(), TR_OK);
  EXPECT_EQ(base.ProcessNeuron(nullptr, false), TR_NOT_COMPATIBLE);
  EXPECT_FALSE(base.HasExtendedProperties());
  EXPECT_EQ(base.GetAlgorithmFamily(), 0);
}

//===----------------------------------------------------------------------===//
// Clone
//===----------------------------------------------------------------------===//

TEST(GradientTeacherClone, CopiesSettingsSwitchAndParameters) {
  // Every value set here differs from its default (learn rate 0.05, output deltas on, factors 0.5
  // and 0.3), so a clone that was merely default-constructed fails. The two factors also differ
  // from each other, which exposes a swap.
  CBackPropMomentumTeacher momentum;
  momentum.m_name = "mine";
  momentum.m_learnRate = 0.7;
  momentum.m_calcOutputDeltas = false;
  momentum.m_lastChangeFactor = 0.11;
  momentum.m_prevChangeFactor = 0.22;
  std::unique_ptr<CTeacher> clone = momentum.Clone();
  // The cast proves that the clone has the derived type, not just the base. It only borrows the
  // object: the next assignment to clone destroys it, so m must not be used after that.
  auto *m = dynamic_cast<CBackPropMomentumTeacher *>(clone.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_name, "mine");
  EXPECT_EQ(m->m_learnRate, 0.7);
  EXPECT_FALSE(m->m_calcOutputDeltas);
  EXPECT_EQ(m->m_lastChangeFactor, 0.11);
  EXPECT_EQ(m->m_prevChangeFactor, 0.22);

  CStandardBackPropMomentumTeacher standard;
  standard.m_lastChangeFactor = 0.4;
  clone = standard.Clone();
  auto *s = dynamic_cast<CStandardBackPropMomentumTeacher *>(clone.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_lastChangeFactor, 0.4);

  CRPropTeacher rprop;
  rprop.m_params.etaPlus = 1.5;
  rprop.m_params.initialStep = 0.2;
  clone = rprop.Clone();
  auto *r = dynamic_cast<CRPropTeacher *>(clone.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_params.etaPlus, 1.5);
  EXPECT_EQ(r->m_params.initialStep, 0.2);
  // Not set by this test: batch mode is the RPROP constructor's own default, and the clone must
  // have it too.
  EXPECT_TRUE(r->m_batch);

  // The temporary clone lives until the end of the whole check, long enough for the pointer to be
  // compared with null.
  EXPECT_NE(dynamic_cast<CBackPropTeacher *>(CBackPropTeacher().Clone().get()), nullptr);
  EXPECT_NE(dynamic_cast<CStandardBackPropTeacher *>(CStandardBackPropTeacher().Clone().get()),
            nullptr);
}

//===----------------------------------------------------------------------===//
// The momentum dialog
//===----------------------------------------------------------------------===//

/// A momentum dialog port that edits the factors and answers as told.
class CFakeMomentumPort : public IMomentumDialogPort {
public:
  // Overwrites both factors even when it answers false. A caller that let the dialog edit its
  // members directly would therefore keep 0.9 and 0.8 after a cancel. The incoming values must be
  // recorded first, since the references are overwritten next.
  bool RunMomentumDialog(double &lastFactor, double &prevFactor) override {
    m_seen = {lastFactor, prevFactor};
    lastFactor = 0.9;
    prevFactor = 0.8;
    return m_ok;
  }
  bool m_ok = true;
  std::pair<double, double> m_seen{0.0, 0.0};
};

TEST(GradientTeacherDialog, MomentumFactorsChangeOnOKOnly) {
  CBackPropMomentumTeacher full;
  full.EditExtendedProperties(); // no port: nothing happens
  EXPECT_EQ(full.m_lastChangeFactor, 0.5);
  CFakeMomentumPort port;
  // The port is a local object, so the earlier one has to be put back before this test ends;
  // otherwise later dialogs would call a destroyed port. The checks in between are EXPECTs, which
  // don't leave the test early.
  IMomentumDialogPort *previous = SetMomentumDialogPort(&port);
  port.m_ok = false;
  full.EditExtendedProperties();
  // The dialog receives the current factors, last before previous. Here these are still the
  // constructor's defaults.
  EXPECT_EQ(port.m_seen, std::make_pair(0.5, 0.3));
  EXPECT_EQ(full.m_lastChangeFactor, 0.5);
  EXPECT_EQ(full.m_prevChangeFactor, 0.3);
  port.m_ok = true;
  full.EditExtendedProperties();
  EXPECT_EQ(full.m_lastChangeFactor, 0.9);
  EXPECT_EQ(full.m_prevChangeFactor, 0.8);
  CStandardBackPropMomentumTeacher standard;
  standard.EditExtendedProperties();
  EXPECT_EQ(standard.m_lastChangeFactor, 0.9);
  EXPECT_EQ(standard.m_prevChangeFactor, 0.8);
  SetMomentumDialogPort(previous);
}

//===----------------------------------------------------------------------===//
// Records
//===----------------------------------------------------------------------===//

/// The common record of the teachers below: random order, on-the-fly net
/// error.
ByteBuilder CommonRecord(const std::string &className, unsigned schema, const std::string &name) {
  // The order and the flag must stay equal to those in SetCommon, because tests compare a stored
  // teacher with this record byte for byte.
  return CommonTeacherRecord(className, schema, name, RAND_ORDER, true);
}

/// Gives \p t the values CommonRecord writes.
void SetCommon(CTeacher &t, const std::string &name) {
  SetCommonTeacherValues(t, name, RAND_ORDER, true);
}

TEST(GradientTeacherRecord, MomentumFactorsRoundTripExactly) {
  for (bool standard : {false, true}) {
    std::unique_ptr<CBPTeacher> t;
    if (standard) {
      auto s = std::make_unique<CStandardBackPropMomentumTeacher>();
      // Neither 0.1 nor 0.7 is exact in binary, so a detour through float would change them and
      // break the exact comparisons below.
      s->m_lastChangeFactor = 0.1;
      s->m_prevChangeFactor = 0.7;
      t = std::move(s);
    } else {
      auto m = std::make_unique<CBackPropMomentumTeacher>();
      m->m_lastChangeFactor = 0.1;
      m->m_prevChangeFactor = 0.7;
      t = std::move(m);
    }
    SetCommon(*t, "m");
    // The factors follow the common part as two 8-byte values, last before previous. Both classes
    // share this layout and differ in the class name.
    ByteBuilder expected = CommonRecord(t->GetRuntimeClass()->m_className, 8, "m");
    expected.F64(0.1).F64(0.7);
    EXPECT_EQ(StoreObject(*t), expected.Get());
  }

  CBackPropMomentumTeacher teacher;
  teacher.m_lastChangeFactor = 0.1;
  teacher.m_prevChangeFactor = 0.7;
  teacher.m_name = "m";
  std::vector<uint8_t> bytes = StoreObject(teacher);
  auto loaded = LoadObject<CBackPropMomentumTeacher>(bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_lastChangeFactor, 0.1);
  EXPECT_EQ(loaded->m_prevChangeFactor, 0.7);
  EXPECT_EQ(loaded->m_name, "m");
  // The lambda drops the loaded object because a shortened record is expected to throw rather than
  // yield a teacher.
  ExpectEveryTruncationThrows(bytes, [](const std::vector<uint8_t> &cut) {
    LoadObject<CBackPropMomentumTeacher>(cut);
  });
}

TEST(GradientTeacherRecord, OlderMomentumRecordsHoldFloats) {
  // Schema 9 is in the list with the older ones: a number above 8 is read as floats too, so a
  // reader testing for "8 or higher" would fail here.
  for (unsigned schema : {1u, 3u, 7u, 9u}) {
    SCOPED_TRACE(schema);
    for (const char *cls : {"CBackPropMomentumTeacher", "CStandardBackPropMomentumTeacher"}) {
      ByteBuilder b = CommonRecord(cls, schema, "old");
      b.F32(0.1f).F32(0.3f);
      // Loading through the base type leaves the concrete class to the name in the record. If
      // neither cast below matched, a1 and a2 would stay 0.0 and the checks would fail.
      auto loaded = LoadObject<CBPTeacher>(b.Get());
      ASSERT_NE(loaded, nullptr);
      double a1 = 0.0, a2 = 0.0;
      if (auto *m = dynamic_cast<CBackPropMomentumTeacher *>(loaded.get())) {
        a1 = m->m_lastChangeFactor;
        a2 = m->m_prevChangeFactor;
      } else if (auto *s = dynamic_cast<CStandardBackPropMomentumTeacher *>(loaded.get())) {
        a1 = s->m_lastChangeFactor;
        a2 = s->m_prevChangeFactor;
      }
      // The float is widened, not rounded back: 0.1f becomes about 0.1000000015, so a comparison
      // with the double 0.1 would fail. The learn rate 0.25 is exact in both types.
      EXPECT_EQ(a1, double(0.1f));
      EXPECT_EQ(a2, double(0.3f));
      EXPECT_EQ(loaded->m_learnRate, double(0.25f));
      EXPECT_EQ(loaded->m_name, "old");
    }
  }
}

TEST(GradientTeacherRecord, PlainTeachersAddNothing) {
  // CBPTeacher is included: although it can't be cloned, it loads by name and stores like the
  // others. Storing again must give the same bytes, so nothing may follow the common part.
  for (const char *cls : {"CBackPropTeacher", "CStandardBackPropTeacher", "CBPTeacher"}) {
    SCOPED_TRACE(cls);
    ByteBuilder b = CommonRecord(cls, 8, "p");
    auto loaded = LoadObject<CBPTeacher>(b.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_learnRate, 0.25);
    EXPECT_EQ(StoreObject(*loaded), b.Get());
  }
}

TEST(GradientTeacherRecord, RPropParametersAreDoublesInEverySchema) {
  // Five different values, so that two parameters exchanged in storing or loading can't go
  // unnoticed.
  const SRPropParams params{0.02, 1e-6, 2.0, 1.3, 0.4};
  CRPropTeacher teacher;
  teacher.m_params = params;
  SetCommon(teacher, "r");
  std::vector<uint8_t> bytes = StoreObject(teacher);
  ByteBuilder expected = CommonRecord("CRPropTeacher", 8, "r");
  AppendRPropParams(expected, params);
  EXPECT_EQ(bytes, expected.Get());
  auto loaded = LoadObject<CRPropTeacher>(bytes);
  ASSERT_NE(loaded, nullptr);
  ExpectSameRPropParams(loaded->m_params, params);
  ExpectEveryTruncationThrows(bytes, [](const std::vector<uint8_t> &cut) {
    LoadObject<CRPropTeacher>(cut);
  });

  // The parameter block is built by the same helper as for schema 8, unlike the momentum factors,
  // whose width depends on the schema.
  for (unsigned schema : {1u, 4u, 7u}) {
    SCOPED_TRACE(schema);
    const SRPropParams older{0.03, 1e-7, 3.0, 1.1, 0.6};
    ByteBuilder b = CommonRecord("CRPropTeacher", schema, "old");
    AppendRPropParams(b, older);
    auto old = LoadObject<CRPropTeacher>(b.Get());
    ASSERT_NE(old, nullptr);
    ExpectSameRPropParams(old->m_params, older);
    EXPECT_EQ(old->m_learnRate, double(0.25f));
  }
}

} // namespace
