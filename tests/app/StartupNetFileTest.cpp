// The net file of the command line, read into the document.

#include "AppTestSupport.h"

#include "app/StartupNetFile.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/NetFile.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Writes small net files into a temporary folder, reads them back through ReadNetFileIntoDocument
// and checks either the resulting document or the text of the refusal. WriteNet produces a file
// and gives its path, and Refusal turns the thrown error into a string that a test can compare.
// GoogleTest builds a new fixture for each test, so no test sees another's folder or document.
class StartupNetFileTest : public ::testing::Test {
protected:
  /// Writes a net of two linked neurons named "in" and "out" to \p name.
  std::string WriteNet(const std::string &name, SNetFileEncryption encryption = {}) {
    CNeuronNet net;
    net.m_name = "two";
    CNetBuilder build(net);
    CNeuron *in = build.Neuron(0, "in");
    CNeuron *out = build.Neuron(2, "out", CPoint(1200, 1000));
    build.Link(in, out);
    const std::string path = temp.Path() + "/" + name;
    // A failed write is recorded here, so that it is not mistaken for a reading problem later.
    EXPECT_EQ(WriteNetFile(path, net, CGrid(), encryption), ENetFileResult::ok);
    return path;
  }

  /// The message ReadNetFileIntoDocument gives for \p path.
  std::string Refusal(const std::string &path) {
    try {
      ReadNetFileIntoDocument(doc, path);
    } catch (const std::runtime_error &error) {
      return error.what();
    }
    // Differs from every expected message, so a file that is read by mistake fails the comparison.
    return "(read)";
  }

  CTempFolder temp;
  CKelvanorDoc doc;
};

TEST_F(StartupNetFileTest, ReadsTheNetIntoTheDocument) {
  ReadNetFileIntoDocument(doc, WriteNet("two.kvn"));
  EXPECT_EQ(doc.Net().m_name, "two");
  EXPECT_EQ(doc.Net().GetNeurons().size(), 2u);
}

TEST_F(StartupNetFileTest, RefusalsCarryTheNetFileMessages) {
  const std::string missing = temp.Path() + "/missing.kvn";
  EXPECT_EQ(Refusal(missing),
            "Unable to open net " + missing + " : File access error or file not present!");
  const std::string damaged = temp.Path() + "/damaged.kvn";
  WriteFileBytes(damaged, {0x5A, 0xA5, 0xA5, 0x5A, 1, 2, 3});
  EXPECT_EQ(Refusal(damaged), "Error reading from File!\n\nPossibly the file has been created by "
                              "a newer version of Kelvanor.");

  const std::string locked = WriteNet("locked.kvn", {true, "right"});
  CScriptedUiService ui;
  // One answer is queued before each read: the wrong one is refused, and the right one then opens
  // the same file into the same document.
  ui.QueuePassword(SPasswordEntry{"wrong", false});
  EXPECT_EQ(Refusal(locked), "Incorrect password for this file!");
  ui.QueuePassword(SPasswordEntry{"right", false});
  ReadNetFileIntoDocument(doc, locked);
  EXPECT_EQ(doc.Net().GetNeurons().size(), 2u);
}

} // namespace
