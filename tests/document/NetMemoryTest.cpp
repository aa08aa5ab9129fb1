//===- NetMemoryTest.cpp - The memory of a net the document lets go -------===//

#include "document/DocTestSupport.h"

#include "core/Link.h"
#include "core/NeuronNet.h"

namespace {

/// A net of 300 x 1000 links opened over a deleted copy of itself: the links
/// of the deleted net, held by the delete's undo step until the open, leave
/// their memory to the new net's.
TEST_F(DocumentTest, OpeningANetOverADeletedOneTakesNoMoreLinkMemory) {
  CNetBuilder(Net()).Band(300, 1000, 1000, 100, 30);
  const std::string path = (m_folder / "band.kvn").string();
  ASSERT_TRUE(Doc().OnSaveDocument(path));
  ASSERT_TRUE(Doc().OnNewDocument());
  const size_t empty = GetLinkPoolBytes();

  ASSERT_TRUE(Doc().OnOpenDocument(path));
  ASSERT_EQ(Net().GetLinks().size(), 300000u);
  const size_t first = GetLinkPoolBytes() - empty;
  Doc().OnSelectAll();
  Doc().OnEditDelete();
  ASSERT_TRUE(Net().GetLinks().empty());
  Doc().OnUndo();
  ASSERT_EQ(Net().GetLinks().size(), 300000u);
  Doc().OnRedo();
  ASSERT_TRUE(Net().GetLinks().empty());

  ASSERT_TRUE(Doc().OnOpenDocument(path));
  ASSERT_EQ(Net().GetLinks().size(), 300000u);
  const size_t second = GetLinkPoolBytes() - empty;
  // At most one chunk of the pool (8 MiB) holds links of both nets.
  EXPECT_LE(second, first + (size_t(8) << 20)) << "first open: " << first;
  EXPECT_GE(second, 300000u * sizeof(CLink));

  ASSERT_TRUE(Doc().OnNewDocument());
  EXPECT_EQ(GetLinkPoolBytes(), empty);
}

} // namespace
