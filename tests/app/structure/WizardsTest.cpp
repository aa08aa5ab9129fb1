// The stored wizard list and the auxiliary settings.

#include "app/common/AuxAppSettings.h"
#include "app/structure/LstmWizard.h"
#include "app/structure/Wizards.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

namespace {

// Pins down the stored form of the wizard list and the auxiliary settings by comparing saved
// objects with records built by hand and by loading bytes back. The function here spells out the
// configuration of an untouched LSTM wizard, which the first test appends to the list header and
// class record. The later tests load changed, empty, shortened and foreign data.
ByteBuilder DefaultConfigRecord() {
  ByteBuilder b;
  b.U32(1).U8(0).U8(0).U8(3).U8(0).U8(3).I32(0).I32(0).I32(20).I32(30).I32(1).I32(1);
  b.U8(0).U8(0).U8(0).U8(0).F64(0.1).F64(0.99).U8(0);
  return b;
}

TEST(WizardsTest, DefaultListIsStoredAsTheTableSays) {
  CWizards wizards;
  ByteBuilder expected;
  expected.U32(1).Count(1).NewClass("CLstmWizard", 1).U32(1).U32(1).U32(1);
  expected.Append(DefaultConfigRecord().Get());
  std::vector<uint8_t> bytes = StoreRecord(wizards);
  EXPECT_EQ(bytes, expected.Get());
  // 4 + 5 x 1 + 6 x 4 + 4 x 1 + 2 x 8 + 1 = 54 bytes.
  EXPECT_EQ(DefaultConfigRecord().Get().size(), 54u);

  CWizards read;
  LoadRecord(bytes, read);
  ASSERT_EQ(read.m_wizards.size(), 1u);
  EXPECT_EQ(StoreRecord(read), bytes);
}

TEST(WizardsTest, ConfigurationSurvivesAndAnEmptyListStaysEmpty) {
  CWizards wizards;
  auto *lstm = dynamic_cast<CLstmWizard *>(wizards.m_wizards[0].get());
  ASSERT_NE(lstm, nullptr);
  lstm->m_config.m_inputCount = 12;
  lstm->m_config.m_peepholeO = true;
  lstm->m_config.m_maxSustain = 0.5;
  CWizards read;
  LoadRecord(StoreRecord(wizards), read);
  auto *readLstm = dynamic_cast<CLstmWizard *>(read.m_wizards[0].get());
  ASSERT_NE(readLstm, nullptr);
  EXPECT_TRUE(readLstm->m_config == lstm->m_config);

  ByteBuilder empty;
  empty.U32(1).Count(0);
  // The target still holds the wizard loaded above, so this also shows that loading replaces the
  // list rather than adding to it.
  LoadRecord(empty.Get(), read);
  EXPECT_TRUE(read.m_wizards.empty());
}

TEST(WizardsTest, TruncatedOrForeignListRaisesTheArchiveError) {
  std::vector<uint8_t> bytes = StoreRecord(GetWizards());
  // The configuration ends in a double and one byte, so the cut lands inside the double.
  bytes.erase(bytes.end() - 3, bytes.end());
  CWizards read;
  EXPECT_THROW(LoadRecord(bytes, read), CArchiveException);
  ByteBuilder foreign;
  foreign.U32(1).Count(1).NewClass("CNoSuchWizard", 1).U32(1);
  EXPECT_THROW(LoadRecord(foreign.Get(), read), CArchiveException);
}

TEST(AuxAppSettingsTest, OtherVersionResetsBothDefinitions) {
  CAuxAppSettings settings;
  settings.m_arrayDefinition.m_dimX = 9;
  CAuxAppSettings read;
  // This leaves 9 in the object, which makes the reset to 5 below visible.
  LoadRecord(StoreRecord(settings), read);
  EXPECT_EQ(read.m_arrayDefinition.m_dimX, 9);
  ByteBuilder version2;
  version2.I32(2);
  LoadRecord(version2.Get(), read);
  EXPECT_EQ(read.m_arrayDefinition.m_dimX, 5);
}

} // namespace
