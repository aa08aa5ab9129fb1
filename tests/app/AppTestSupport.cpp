//===- AppTestSupport.cpp - Helpers of the application tests --------------===//

#include "AppTestSupport.h"

#include "app/common/AppSettings.h"
#include "app/common/AuxAppSettings.h"
#include "app/common/Hints.h"
#include "app/structure/Wizards.h"
#include "codegen/CodeGenCpp.h"
#include "core/Grid.h"
#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/NetComparison.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdManager.h"
#include "lessons/NetCSV.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "scripting/ScriptedElements.h"
#include "scripting/StringHistory.h"
#include "training/NetErrorFunction.h"
#include "training/System.h"
#include "training/TeachRunState.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

// Gives the settings tests a known starting point: an application object whose paths lie in a
// temporary folder, process-wide values put back to their defaults, and the bytes of a settings
// file of any chosen version. The constructor creates only the two Config folders, with their
// parents; the working and documents folders are merely named. BuildSettingsFile writes field
// after field in file order, and each version check adds what that version brought in, so the
// order of its statements is the file format.
SAppFolders::SAppFolders() {
  app.m_userDataFolder = temp.Path() + "/data/Kelvanor";
  app.m_programFolder = temp.Path() + "/program";
  app.m_workingFolder = temp.Path() + "/Documents/Kelvanor";
  app.m_documentsFolder = temp.Path() + "/Documents";
  std::filesystem::create_directories(app.m_userDataFolder + "/Config");
  std::filesystem::create_directories(app.m_programFolder + "/Config");
  app.m_screenSize = CSize(1920, 1080);
}

// These values outlive a single test, so one that changes them would otherwise influence the tests
// that run after it in the same process.
void ResetSettingsGlobals() {
  g_thinkWaitTime = 0;
  g_teachWaitTime = 0;
  g_neuronAutoSelectLow = 0.8;
  g_neuronAutoSelectHigh = 1.0;
  g_linkSegmentLength = 45.0;
  g_quickActivation = 0.5;
  g_linkAutoSelectLow = -0.05;
  g_linkAutoSelectHigh = 0.05;
  g_activationDecimals = 7;
  g_weightDecimals = 3;
  g_remoteScriptingEnabled = false;
  GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
  g_netExportColumns.m_flags = kNetExportAllColumns;
  ResetDontShowAgainFlags();
  CStringHistory fresh;
  // Assigning an empty history replaces the entries and the current index together.
  GetRecentScripts() = fresh;
  SetMultiThreadingConfig(CMultiThreadingConfig());
}

namespace {

// Bools take one byte in the file, written as exactly 0 or 1.
void PutBool(CArchive &ar, bool value) { ar << uint8_t(value ? 1 : 0); }

// The width depends on the file version; a value such as 0.25 survives the narrowing exactly,
// while 0.1 would not.
void PutReal(CArchive &ar, double value, bool asFloat) {
  if (asFloat)
    ar << float(value);
  else
    ar << value;
}

} // namespace

std::vector<uint8_t> BuildSettingsFile(int version, const SFixtureValues &values) {
  SFixtureValues v = values; // the rectangles are written through references
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    // Reals are floats up to version 22 and doubles from 23, so neuronLow takes 4 bytes in a
    // version 22 file and 8 in a version 23 file.
    const bool floats = version <= 22;
    ar << int32_t(version);
    CNeuron neuron;
    CLink link;
    CGrid grid;
    // The count announces the three objects that follow, so it must change along with them.
    ar.WriteCount(3);
    ar.WriteObject(&neuron);
    ar.WriteObject(&link);
    ar.WriteObject(&grid);
    PutBool(ar, false);                       // 3 links in front
    PutBool(ar, true);                        // 4 show links
    PutBool(ar, false);                       // 5 spikes
    PutBool(ar, true);                        // 6 update view during teach
    PutReal(ar, v.neuronLow, floats);         // 7
    PutReal(ar, v.neuronHigh, floats);        // 8
    PutBool(ar, true);                        // 9
    ar << v.thinkWait;                        // 10
    PutReal(ar, v.linkSegment, floats);       // 11
    PutBool(ar, true);                        // 12
    PutBool(ar, true);                        // 13
    ar << v.teachWait;                        // 14
    PutReal(ar, v.quickActivation, floats);   // 15
    // The checks add up: a version 9 file holds the blocks of 4, 7, 8 and 9.
    if (version >= 4) {
      ar << v.serverIp << v.serverPort << v.priority;
      PutBool(ar, true);  // 19 remote think
      PutBool(ar, false); // 20 Nagle
      PutBool(ar, true);  // 21 server
      PutBool(ar, true);  // 22 layer info
      PutBool(ar, false); // 23 fire indicators
    }
    if (version >= 7)
      ar << v.undoSize;
    if (version >= 8)
      ar << v.exportBits;
    if (version >= 9) {
      PutReal(ar, v.linkLow, floats);
      PutReal(ar, v.linkHigh, floats);
      PutBool(ar, true);
    }
    if (version >= 10) {
      PutBool(ar, false);
      PutBool(ar, true);
    }
    if (version >= 11) {
      // Up to version 32 the script is a single path; from 33 the same place holds a whole
      // history, here with one entry that is also the current one.
      if (version <= 32) {
        ar << v.lastScript;
      } else {
        CStringHistory recent;
        recent.Add(v.lastScript, "run.as");
        recent.m_current = 0;
        recent.Serialize(ar);
      }
      PutBool(ar, false);
      ar << std::string("/remote");
    }
    if (version >= 12) {
      PutBool(ar, false);
      ar << std::string();
    }
    if (version >= 13)
      PutBool(ar, false);
    if (version >= 14) {
      // The count goes first because the number of flags is not fixed.
      ar.WriteCount(v.hintFlags.size());
      ar.Write(v.hintFlags.data(), v.hintFlags.size());
    }
    // 38: the C generator's record (path and resolutions) from version 15.
    if (version >= 15)
      ar << std::string("/out/c") << uint8_t(1);
    // This byte came with version 23 but stands before the rectangles of version 17. The blocks
    // follow the file's order, not the version numbers, and moving one shifts every field after
    // it.
    if (version >= 23)
      ar << uint8_t(0);
    if (version >= 17) {
      // A version 17 file holds five rectangles and a version 18 file six; the seventh and eighth
      // follow further down, from versions 22 and 27.
      for (size_t i = 0; i < 5; ++i)
        SerializeRect(ar, v.rects[i]);
      if (version >= 18)
        SerializeRect(ar, v.rects[5]);
    }
    if (version >= 20) {
      CScriptedElements elements;
      elements.Serialize(ar);
      CNetErrorFunction function;
      function.Serialize(ar);
      ar << 1.0;
    }
    // These literals are written as doubles even in versions 21 and 22, where PutReal writes
    // floats.
    if (version >= 21)
      ar << 0.1 << 0.0 << 0.0 << 1.0 << 0.1 << int32_t(0) << int32_t(0);
    if (version >= 22)
      SerializeRect(ar, v.rects[6]);
    if (version >= 24)
      PutBool(ar, false);
    if (version >= 25)
      PutBool(ar, false);
    if (version >= 26)
      ar << std::string(";") << std::string(".");
    if (version >= 27) {
      CMultiThreadingConfig threading;
      threading.Serialize(ar);
      SerializeRect(ar, v.rects[7]);
    }
    if (version >= 28)
      ar << v.activationDecimals << v.weightDecimals;
    if (version >= 29) {
      CSystem system;
      system.Serialize(ar);
    }
    if (version >= 30) {
      CAuxAppSettings aux;
      aux.Serialize(ar);
    }
    if (version >= 32) {
      CNetComparison comparison;
      comparison.Serialize(ar);
    }
    if (version >= 34) {
      CWizards wizards;
      wizards.Serialize(ar);
    }
    if (version >= 35) {
      CCodeGenCpp cppGenerator;
      // The generator is given the version as well, since its record is written for a particular
      // file version.
      cppGenerator.SerializeSettings(ar, uint32_t(version));
    }
    // The archive is closed, and its scope ended, before the bytes are taken from the memory file.
    ar.Close();
  }
  return file.GetData();
}
