//===- CodeGenSettingsTest.cpp - Export settings, dialogs and commands ----===//

#include "CodeGenTestSupport.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "codegen/CodeGenSettings.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ScriptedUiService.h"

#include <fstream>

using namespace codegen_test;

namespace {

// The table pins the replacement rule: ASCII letters, digits and underscores stay, any other
// character becomes one underscore, and a leading digit is replaced too, not prefixed. So "2nd
// net" turns into "_nd_net", with both the 2 and the space replaced. Malformed UTF-8 must not
// swallow what follows it: in "a\xc3z" the lone lead byte gives one underscore and the z survives.
// Some literals are split in two because a hex escape would otherwise absorb a following digit or
// letter such as "1" or "e".
TEST(CodeGenSettings, MakeIdentifier) {
  // Each case keeps the number of characters (UTF-8 code points).
  const std::pair<std::string, std::string> cases[] = {
      {"2nd net", "_nd_net"},
      {"Net-1", "Net_1"},
      {"a", "a"},
      {"7", "_"},
      {"_x9", "_x9"},
      {"", ""},
      {"a b.c", "a_b_c"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e",
       "Gr__e"},
      // A non-ASCII first character, three- and four-byte sequences.
      {"\xc3\x84x", "_x"},
      {"a\xe2\x82\xac" "1", "a_1"},
      {"n\xf0\x9f\x98\x80t", "n_t"},
      // Bytes that start no sequence, and a sequence cut short, each count
      // as one character.
      {"a\x80\x80z", "a__z"},
      {"a\xc3z", "a_z"},
      {"a\xe2\x82", "a_"},
  };
  // The original text is printed on failure, since the loop gives no other hint of which case
  // broke.
  for (const auto &[text, identifier] : cases)
    EXPECT_EQ(MakeIdentifier(text), identifier) << text;
}

// One record is stored with version 35 and then read back under older version numbers, which shows
// which fields the loader takes for each version. It is stored from a C generator and loaded into
// a C++ one, so both must share the record layout.
TEST(CodeGenSettings, RecordByFileVersion) {
  CCodeGenC stored;
  stored.SetOutputPath("/home/user/out");
  stored.SetActivationResolution(true);
  stored.SetCalculationResolution(true);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    stored.SerializeSettings(ar, 35);
    // The archive is closed before the file's bytes are taken, so that nothing written is still
    // held in the archive.
    ar.Close();
  }
  const std::vector<uint8_t> bytes = file.GetData();
  // The size fixes the layout at 17 bytes. A field added to the record without a new file version
  // would show up here before the loads below are tried.
  ASSERT_EQ(bytes.size(), 1 + 14 + 2u); // length byte, path, two bytes

  struct SCase {
    uint32_t version;
    const char *path;
    bool act64;
    bool calc64;
  };
  // The rows stand on both sides of each change: from 15 on the path and the activation resolution
  // are read, from 23 on the calculation resolution as well. At 14 nothing is read and the loader
  // keeps what it had.
  const SCase cases[] = {{14, "/work", false, false},
                         {15, "/home/user/out", true, false},
                         {22, "/home/user/out", true, false},
                         {23, "/home/user/out", true, true},
                         {35, "/home/user/out", true, true}};
  for (const SCase &test : cases) {
    CCodeGenCpp loaded;
    // A path that differs from the stored one tells a field left alone from one that was loaded.
    loaded.SetOutputPath("/work");
    CMemFile in(bytes);
    CArchive ar(&in, CArchive::load);
    loaded.SerializeSettings(ar, test.version);
    EXPECT_EQ(loaded.GetOutputPath(), test.path) << test.version;
    EXPECT_EQ(loaded.GetActivationResolution(), test.act64) << test.version;
    EXPECT_EQ(loaded.GetCalculationResolution(), test.calc64) << test.version;
  }
}

// Both records are written once and read under versions 34 and 35. Under 34 the C++ generator must
// stay untouched while the C settings still load, which works only because the C record comes
// first in the stream.
TEST(CodeGenSettings, TheCppRecordComesWithVersion35) {
  CCodeGenC c;
  CCodeGenCpp cpp;
  c.SetOutputPath("/c");
  cpp.SetOutputPath("/cpp");
  cpp.SetActivationResolution(true);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    SerializeCodeGenSettings(ar, 35, c, cpp);
    ar.Close();
  }
  for (uint32_t version : {34u, 35u}) {
    CCodeGenC loadedC;
    CCodeGenCpp loadedCpp;
    loadedC.SetOutputPath("/work");
    loadedCpp.SetOutputPath("/work");
    // Each pass gets a file of its own, so reading starts again at the first byte.
    CMemFile in(file.GetData());
    CArchive ar(&in, CArchive::load);
    SerializeCodeGenSettings(ar, version, loadedC, loadedCpp);
    EXPECT_EQ(loadedC.GetOutputPath(), "/c");
    EXPECT_EQ(loadedCpp.GetOutputPath(), version == 34 ? "/work" : "/cpp");
    EXPECT_EQ(loadedCpp.GetActivationResolution(), version == 35);
  }
}

TEST(CodeGenSettings, ConfigurationDialogValues) {
  EXPECT_EQ(CodeGenConfigCaption(CGL_C), "Configure C Code Generation");
  EXPECT_EQ(CodeGenConfigCaption(CGL_CPP), "Configure C++ Code Generation");
  // A value that is neither language gets the caption naming both.
  EXPECT_EQ(CodeGenConfigCaption(5), "Configure C/C++ Code Generation");

  CCodeGenCpp generator;
  generator.SetOutputPath("/a");
  generator.SetCalculationResolution(true);
  // The dialog holds each resolution as a number, 0 for false and 1 for true. Both are then
  // flipped, so a swap of the two fields on the way in or out would be noticed.
  SCodeGenConfig config = GetCodeGenConfig(generator, CGL_CPP);
  EXPECT_EQ(config.outputPath, "/a");
  EXPECT_EQ(config.activationResolution, 0);
  EXPECT_EQ(config.calculationResolution, 1);
  config.activationResolution = 1;
  config.calculationResolution = 0;
  config.outputPath = "/b";
  ApplyCodeGenConfig(config, generator);
  EXPECT_EQ(generator.GetOutputPath(), "/b");
  EXPECT_TRUE(generator.GetActivationResolution());
  EXPECT_FALSE(generator.GetCalculationResolution());
}

// The dialog asks for a file, but only its folder is kept as the output path. Each browse starts
// from the result of the one before, so the order of the queued answers matters.
TEST(CodeGenSettings, BrowseForTheOutputFolder) {
  CScriptedUiService ui;
  SCodeGenConfig config;
  config.language = CGL_CPP;
  ui.QueueFile(std::nullopt); // Cancel on an empty path: the working folder
  BrowseOutputPath(config, "/home/user/Documents", ui);
  EXPECT_EQ(config.outputPath, "/home/user/Documents");
  ui.QueueFile("/srv/export/NeuralNet_NetName.cpp");
  BrowseOutputPath(config, "/home/user/Documents", ui);
  EXPECT_EQ(config.outputPath, "/srv/export");
  ui.QueueFile("plain.c"); // no folder part: the path stays
  BrowseOutputPath(config, "/home/user/Documents", ui);
  EXPECT_EQ(config.outputPath, "/srv/export");

  std::vector<CScriptedUiService::SQuestion> questions = ui.GetQuestions();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].caption, "Set Output Path for C++ Code Generation...");
  EXPECT_EQ(questions[0].initial, "NeuralNet_NetName.cpp");
  EXPECT_EQ(questions[0].initialFolder, "/home/user/Documents");
  // The first browse was cancelled, yet it filled the empty path, and the second dialog opens
  // there.
  EXPECT_EQ(questions[1].initialFolder, "/home/user/Documents");
  EXPECT_EQ(questions[2].initialFolder, "/srv/export");

  config.language = CGL_C;
  // Cancelling with a path already set leaves it alone, unlike the cancel on an empty path above.
  ui.QueueFile(std::nullopt);
  BrowseOutputPath(config, "/home/user/Documents", ui);
  EXPECT_EQ(config.outputPath, "/srv/export");
  EXPECT_EQ(ui.GetQuestions().back().caption, "Set Output Path for C Code Generation...");
  EXPECT_EQ(ui.GetQuestions().back().initial, "NeuralNetDef.c");
}

TEST(CodeGenSettings, NetNameMustNotBeEmpty) {
  CScriptedUiService ui;
  std::string name = "2nd net";
  // The name is rewritten in place to a valid identifier without a message; the single box counted
  // below belongs to the empty name.
  EXPECT_TRUE(AcceptNetName(name, ui));
  EXPECT_EQ(name, "_nd_net");
  name.clear();
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(AcceptNetName(name, ui));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Name must not be empty");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Ivalid data entered");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
}

TEST(CodeGenSettings, CCommandAsksReportsAndFails) {
  CTempFolder folder;
  CNeuronNet net;
  BuildLoopbackNet(net);
  CCodeGenC generator;
  generator.SetOutputPath(folder.Path());
  CScriptedUiService ui;
  // The loop-back net makes the command ask before it generates. Declining must return false and
  // leave no file behind.
  ui.QueueAnswer(IDNO);
  EXPECT_FALSE(RunCCodeGeneration(generator, net, ui));
  EXPECT_FALSE(std::filesystem::exists(folder / "NeuralNetDef.h"));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Warning");
  EXPECT_TRUE(ui.GetBoxes()[0].text.ends_with("different layers.\r\n\r\nGenerate Code?"));
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_YESNO | MB_ICONWARNING);

  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDNO); // the folder is not opened
  // The result tells whether code was generated, so it is true even though opening the folder is
  // declined. The boxes add up over the runs: index 0 is the declined warning, 1 the accepted one
  // and 2 the final report.
  EXPECT_TRUE(RunCCodeGeneration(generator, net, ui));
  ASSERT_EQ(ui.GetBoxes().size(), 3u);
  EXPECT_EQ(ui.GetBoxes()[2].type, MB_YESNO | MB_ICONINFORMATION);
  EXPECT_TRUE(ui.GetBoxes()[2].text.ends_with("\r\n\r\nOpen the folder of the generated files?"));
  EXPECT_EQ(ui.GetBoxes()[2].caption, "C-Code Generation Finished");
  EXPECT_TRUE(ui.GetBoxes()[2].text.starts_with(
      "C-Code generated successfully:\r\n\r\nNeuralNetDef.h\r\nNeuralNetDef.c\r\n\r\nFiles have "
      "been generated in the following location:\r\n\r\n" +
      folder.Path() +
      "\r\n\r\nNote: You will have to add the code files from the C Code "
      "Generation Library"));
  // The library is not shipped beside the test program: the box says so.
  EXPECT_NE(ui.GetBoxes()[2].text.find("/C_CODE\r\n(not installed with this program)"),
            std::string::npos)
      << ui.GetBoxes()[2].text;

  // A missing output folder is made, and the box names it as it is.
  generator.SetOutputPath(folder / "code/./new");
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDNO);
  EXPECT_TRUE(RunCCodeGeneration(generator, net, ui));
  EXPECT_TRUE(std::filesystem::exists(folder / "code/new/NeuralNetDef.h"));
  EXPECT_NE(ui.GetBoxes().back().text.find("location:\r\n\r\n" + (folder / "code/new") + "\r\n"),
            std::string::npos)
      << ui.GetBoxes().back().text;

  // A folder that cannot be made is an error.
  std::ofstream(folder / "plain") << "x";
  // "plain" is a regular file, so no folder can be created below it. The warning still comes first
  // and takes the IDYES; the IDOK closes the error box.
  generator.SetOutputPath(folder / "plain/sub");
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(RunCCodeGeneration(generator, net, ui));
  EXPECT_EQ(ui.GetBoxes().back().caption, "C-Code Generation Error");
  EXPECT_EQ(ui.GetBoxes().back().text, "Unable to create directory: " + (folder / "plain/sub"));
  EXPECT_EQ(ui.GetBoxes().back().type, MB_OK | MB_ICONERROR);
}

TEST(CodeGenSettings, CppCommandTakesTheNetName) {
  CTempFolder folder;
  CNeuronNet net;
  BuildSmallNet(net);
  CCodeGenCpp generator;
  generator.SetOutputPath(folder.Path());
  CScriptedUiService ui;
  std::vector<std::string> presets;
  // This callback stands in for the name dialog: it records the preset it is offered, and an empty
  // optional means Cancel.
  auto cancel = [&](const std::string &preset) -> std::optional<std::string> {
    presets.push_back(preset);
    return std::nullopt;
  };
  EXPECT_FALSE(RunCppCodeGeneration(generator, net, "xor", cancel, ui));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

  auto answer = [&](const std::string &preset) -> std::optional<std::string> {
    presets.push_back(preset);
    return std::string("2nd net");
  };
  // This net raises no warning, so the only answer needed is for the question about opening the
  // folder.
  ui.QueueAnswer(IDNO);
  EXPECT_TRUE(RunCppCodeGeneration(generator, net, "xor", answer, ui));
  // The cancelled run must not change the name offered the next time.
  EXPECT_EQ(presets, (std::vector<std::string>{"xor", "xor"}));
  EXPECT_EQ(generator.GetNetName(), "_nd_net");
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].caption, "C++ Code Generation Finished");
  EXPECT_TRUE(ui.GetBoxes()[0].text.starts_with(
      "Cpp-Code generated successfully:\r\n\r\nNeuralNet__nd_net.h\r\nNeuralNet__nd_net.cpp\r\n"));
  EXPECT_NE(ui.GetBoxes()[0].text.find("/CPP_CODE"), std::string::npos);
}

} // namespace
