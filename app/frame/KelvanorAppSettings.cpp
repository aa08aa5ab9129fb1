//===- KelvanorAppSettings.cpp - The settings file Settings.cfg -----------===//
//
// The settings file is an archive of the program's options, the defaults of
// new elements, the tool windows' rectangles and the records of the settings
// objects, in a fixed order. Each group of fields first appears in one file
// version; a reader of an older file leaves the later groups at their
// built-in values. The writer always writes the current version.
//
//===----------------------------------------------------------------------===//

#include "app/common/AppSettings.h"
#include "app/common/AuxAppSettings.h"
#include "app/common/Hints.h"
#include "app/frame/KelvanorApp.h"
#include "app/common/WindowRects.h"
#include "app/structure/Wizards.h"
#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/Constants.h"
#include "core/Grid.h"
#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/NetComparison.h"
#include "core/NeuronNet.h"
#include "core/Neuron.h"
#include "core/Utilities.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdManager.h"
#include "document/KelvanorDoc.h"
#include "lessons/NetCSV.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "scripting/ScriptedElements.h"
#include "scripting/StringHistory.h"
#include "training/NetErrorFunction.h"
#include "training/System.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

/// The version the writer writes.
constexpr int32_t kSettingsVersion = 35;

// Helpers that read or write one field of the given kind.

bool ReadBool(CArchive &ar) {
  // Any nonzero byte counts as true, while WriteBool stores only 0 or 1.
  uint8_t byte = 0;
  ar >> byte;
  return byte != 0;
}

void WriteBool(CArchive &ar, bool value) { ar << uint8_t(value ? 1 : 0); }

/// A double field, stored as a float in files of the versions up to 22.
double ReadSettingReal(CArchive &ar, int32_t version) { return ReadReal(ar, version <= 22); }

CRect ReadRect(CArchive &ar) {
  CRect rect;
  SerializeRect(ar, rect);
  return rect;
}

// SerializeRect serves both directions, so the rectangle is passed by value and the caller's
// member is not the object handed to it.
void WriteRect(CArchive &ar, CRect rect) { SerializeRect(ar, rect); }

/// The file name of \p path (the text after the last '/').
std::string FileNameOf(const std::string &path) {
  // "/home/u/run.txt" gives "run.txt"; a path without a slash comes back whole, and one that ends
  // in a slash gives an empty name.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Reads field 2: the default neuron, the default link and the grid.
void ReadElementDefaults(CArchive &ar) {
  uint64_t count = ar.ReadCount();
  // The count comes from the file, so it is checked before the loop creates objects for it.
  ar.CheckAvailable(count, 2);
  std::vector<std::unique_ptr<CObject>> objects;
  for (uint64_t i = 0; i < count; ++i)
    objects.emplace_back(ar.ReadNewObject(CObject::KvThisClass()));
  // This is not an archive exception, so LoadSettings does not catch it and does not rewrite the
  // file; InitInstance catches it and start-up goes on. Only the version and the objects have been
  // read by then, so no option has changed yet.
  if (objects.size() < 3)
    throw std::runtime_error("the settings file holds fewer than three element defaults");
  // The position decides the role: 0 is the neuron, 1 the link, 2 the grid. An object of another
  // type fails its cast and leaves that default alone; objects after the third are read, which
  // keeps the archive position right, and then dropped.
  if (auto *neuron = dynamic_cast<CNeuron *>(objects[0].get()))
    neuron->SetAsDefault();
  if (auto *link = dynamic_cast<CLink *>(objects[1].get()))
    link->SetAsDefault();
  if (auto *grid = dynamic_cast<CGrid *>(objects[2].get()))
    grid->SetAsDefault();
}

void WriteElementDefaults(CArchive &ar) {
  CNeuron neuron;
  CLink link;
  CGrid grid;
  // The count and the order neuron, link, grid must match the positions ReadElementDefaults casts.
  ar.WriteCount(3);
  ar.WriteObject(&neuron);
  ar.WriteObject(&link);
  ar.WriteObject(&grid);
}

} // namespace

std::string CKelvanorApp::GetSettingsPath() const {
  return m_userDataFolder + "/" + std::string(g_configFolderName) + "/" +
         std::string(g_settingsFileName);
}

//===----------------------------------------------------------------------===//
// Saving
//===----------------------------------------------------------------------===//

bool CKelvanorApp::SaveSettings() {
  return SaveArchiveSafely(GetSettingsPath(), [this](CArchive &ar) { WriteSettings(ar); });
}

// The fields carry no tags or lengths, so their order here is the file format and must match what
// ReadSettings reads for the current version. A new group belongs at the end, with
// kSettingsVersion raised and a matching version test in ReadSettings; a field put in between
// would shift everything read after it.
void CKelvanorApp::WriteSettings(CArchive &ar) {
  ar << kSettingsVersion;
  WriteElementDefaults(ar);
  WriteBool(ar, g_linksInFront);
  WriteBool(ar, g_showLinks);
  WriteBool(ar, g_showSpikes);
  WriteBool(ar, g_updateViewDuringTeach);
  ar << g_neuronAutoSelectLow.load() << g_neuronAutoSelectHigh.load();
  WriteBool(ar, g_neuronAutoSelectInside);
  ar << int32_t(g_thinkWaitTime.load()) << g_linkSegmentLength.load();
  WriteBool(ar, g_displayCache);
  WriteBool(ar, g_blackBackground);
  ar << int32_t(g_teachWaitTime.load()) << g_quickActivation.load();
  // WebLink and the process (version 4).
  const CHostAddress &server = ServerAddress();
  // The priority takes one byte, so only indices from 0 to 255 come back unchanged; 300, for
  // example, would be read as 44.
  ar << server.m_ipAddress << server.m_port << uint8_t(m_priorityIndex & 0xFF);
  WriteBool(ar, g_remoteThinkEnabled);
  WriteBool(ar, g_nagleEnabled);
  WriteBool(ar, g_serverOperationEnabled);
  WriteBool(ar, g_showLayerInfo);
  WriteBool(ar, g_showFireIndicators);
  ar << int32_t(GetCmdManager().GetMaxSize()) << g_netExportColumns.m_flags;
  ar << g_linkAutoSelectLow.load() << g_linkAutoSelectHigh.load();
  WriteBool(ar, g_linkAutoSelectInside);
  WriteBool(ar, g_weblinkSyncDuringThink);
  WriteBool(ar, g_updateViewDuringThink);
  // Scripting (versions 11 to 13) and the hints (version 14).
  GetRecentScripts().Serialize(ar);
  WriteBool(ar, g_remoteScriptingEnabled);
  ar << GetRemoteScriptFolder();
  WriteBool(ar, m_startupScriptEnabled);
  ar << m_startupScriptPath;
  WriteBool(ar, g_showWinner);
  SerializeDontShowAgainFlags(ar);
  CCodeGenC::GetInstance().SerializeSettings(ar, uint32_t(kSettingsVersion));
  // Window rectangles (versions 17 and 18).
  WriteRect(ar, m_netErrorViewerRect);
  WriteRect(ar, m_lessonEditorRect);
  WriteRect(ar, m_patternErrorViewerRect);
  WriteRect(ar, m_traceWindowRect);
  WriteRect(ar, m_externalNeuronsRect);
  WriteRect(ar, m_activeConnectionsRect);
  // Settings objects and the shotgun (versions 20 and 21).
  GetScriptedElements().Serialize(ar);
  GetNetErrorFunction().Serialize(ar);
  const SShotgunSettings &shotgun = g_shotgunSettings;
  ar << shotgun.percentageRange << shotgun.absoluteRange << shotgun.percentageMean
     << shotgun.absoluteMean << shotgun.percentageSigma << shotgun.absoluteSigma << shotgun.type
     << shotgun.distribution;
  WriteRect(ar, m_spareRect);
  WriteBool(ar, g_netErrorLogScale);
  // A script may have changed the document's flag.
  WriteBool(ar, m_document ? m_document->IsCaptureBestNetOn() : m_captureBestNet);
  ar << GetCsvListSeparator() << GetCsvDecimalSeparator();
  CMultiThreadingConfig threading = GetMultiThreadingConfig();
  threading.Serialize(ar);
  WriteRect(ar, m_multithreadingRect);
  ar << g_activationDecimals.load() << g_weightDecimals.load();
  CSystem::GetInstance().Serialize(ar);
  GetAuxAppSettings().Serialize(ar);
  GetNetComparison().Serialize(ar);
  GetWizards().Serialize(ar);
  CCodeGenCpp::GetInstance().SerializeSettings(ar, uint32_t(kSettingsVersion));
}

//===----------------------------------------------------------------------===//
// Loading
//===----------------------------------------------------------------------===//

bool CKelvanorApp::LoadSettings() {
  // These values are set before any file is opened, so they hold when there is no file or when an
  // older one lacks the fields. FindFolders must have run first, since the working folder and both
  // candidate paths come from its members.
  m_dockToolbarsDue = false;
  SetRemoteScriptFolder(m_workingFolder);
  CCodeGenC::GetInstance().SetOutputPath(m_workingFolder);
  CCodeGenCpp::GetInstance().SetOutputPath(m_workingFolder);
  ResetDontShowAgainFlags();
  g_netExportColumns.m_flags = kNetExportAllColumns;

  CFile file;
  bool programCopy = false;
  // The program folder's copy is tried only when the user's file cannot be opened. When neither
  // opens, the result is false and nothing is written.
  if (!file.Open(GetSettingsPath(), CFile::modeRead)) {
    const std::string copy = m_programFolder + "/" + std::string(g_configFolderName) + "/" +
                             std::string(g_settingsFileName);
    if (!file.Open(copy, CFile::modeRead))
      return false;
    programCopy = true;
  }
  CArchive ar(&file, CArchive::load);
  try {
    ReadSettings(ar);
  } catch (const CArchiveException &) {
    // Fields read before the damage keep their values, apart from the priority index, and the
    // later ones keep what they had. The archive and the file are let go before SaveSettings
    // replaces the file at the same path.
    m_priorityIndex = 1;
    ar.Abort();
    file.Abort();
    SaveSettings();
    return false;
  }
  ar.Abort();
  file.Close();
  // Saving puts the values in the user's folder in the current version, so the next start finds
  // them there first.
  if (programCopy)
    SaveSettings();
  return true;
}

// The fields up to the quick activation are read from every file; each later group is read only
// from its first version on. A version 10 file, for example, ends its option groups with the two
// flags of version 10.
void CKelvanorApp::ReadSettings(CArchive &ar) {
  int32_t version = 0;
  ar >> version;
  ReadElementDefaults(ar);
  g_linksInFront = ReadBool(ar);
  g_showLinks = ReadBool(ar);
  g_showSpikes = ReadBool(ar);
  g_updateViewDuringTeach = ReadBool(ar);
  g_neuronAutoSelectLow = ReadSettingReal(ar, version);
  g_neuronAutoSelectHigh = ReadSettingReal(ar, version);
  g_neuronAutoSelectInside = ReadBool(ar);
  int32_t wait = 0;
  ar >> wait;
  // The wait times are stored as signed 32-bit values; the cast back restores values above the
  // signed range.
  g_thinkWaitTime = uint32_t(wait);
  g_linkSegmentLength = ReadSettingReal(ar, version);
  g_displayCache = ReadBool(ar);
  g_blackBackground = ReadBool(ar);
  ar >> wait;
  g_teachWaitTime = uint32_t(wait);
  g_quickActivation = ReadSettingReal(ar, version);

  if (version >= 4) {
    CHostAddress &server = ServerAddress();
    ar >> server.m_ipAddress >> server.m_port;
    server.m_name = CHostAddress::kDefaultName;
    uint8_t priority = 0;
    ar >> priority;
    m_priorityIndex = priority;
    g_remoteThinkEnabled = ReadBool(ar);
    SetTcpNoDelay(ReadBool(ar));
    g_serverOperationEnabled = ReadBool(ar);
    g_showLayerInfo = ReadBool(ar);
    g_showFireIndicators = ReadBool(ar);
  }
  if (version >= 7) {
    int32_t undoSize = 0;
    ar >> undoSize;
    GetCmdManager().SetUndoBufferSize(undoSize);
  }
  // Files before version 8 keep kNetExportAllColumns, which LoadSettings set beforehand.
  if (version >= 8)
    ar >> g_netExportColumns.m_flags;
  if (version >= 9) {
    // Floats in the versions 9 to 22, as the other real fields.
    g_linkAutoSelectLow = ReadSettingReal(ar, version);
    g_linkAutoSelectHigh = ReadSettingReal(ar, version);
    g_linkAutoSelectInside = ReadBool(ar);
  }
  if (version >= 10) {
    g_weblinkSyncDuringThink = ReadBool(ar);
    g_updateViewDuringThink = ReadBool(ar);
  }
  if (version >= 11) {
    CStringHistory &recent = GetRecentScripts();
    // Versions 11 to 32 hold one script path, which becomes the current entry of the history; from
    // version 33 the whole history is stored instead.
    if (version <= 32) {
      std::string script = ar.ReadString();
      recent.Add(script, FileNameOf(script));
      recent.m_current = recent.Find(script);
      m_dockToolbarsDue = true;
    } else {
      recent.Serialize(ar);
      int64_t empty = recent.Find(std::string());
      if (empty >= 0)
        recent.RemoveAt(empty);
    }
    g_remoteScriptingEnabled = ReadBool(ar);
    std::string folder = ar.ReadString();
    // An empty folder leaves the working folder that LoadSettings set.
    if (!folder.empty())
      SetRemoteScriptFolder(folder);
  }
  if (version >= 12) {
    m_startupScriptEnabled = ReadBool(ar);
    ar >> m_startupScriptPath;
  }
  if (version >= 13)
    g_showWinner = ReadBool(ar);
  if (version >= 14)
    SerializeDontShowAgainFlags(ar);
  // No version test stands here, so this runs for every file; the file's version is passed on to
  // tell the generator which layout it reads.
  CCodeGenC::GetInstance().SerializeSettings(ar, uint32_t(version));

  // Window rectangles: those of older files are left empty.
  m_netErrorViewerRect = m_lessonEditorRect = m_patternErrorViewerRect = CRect();
  m_traceWindowRect = m_externalNeuronsRect = m_activeConnectionsRect = CRect();
  m_spareRect = m_multithreadingRect = CRect();
  if (version >= 17) {
    // Both rectangles must be read from version 17 on to keep the archive position, but are used
    // only later: the lesson editor's from 19, the net error viewer's from 25. A version 20 file
    // therefore sets the first and leaves the second empty.
    CRect netError = ReadRect(ar);
    CRect lessonEditor = ReadRect(ar);
    m_patternErrorViewerRect = ReadRect(ar);
    m_traceWindowRect = ReadRect(ar);
    m_externalNeuronsRect = ReadRect(ar);
    if (version >= 18)
      m_activeConnectionsRect = ReadRect(ar);
    if (version >= 19)
      m_lessonEditorRect = lessonEditor;
    if (version >= 25)
      m_netErrorViewerRect = netError;
  }
  if (version >= 20) {
    GetScriptedElements().Serialize(ar);
    GetNetErrorFunction().Serialize(ar);
    // Version 20 stores only this shotgun field; the other seven follow from version 21. The
    // writer puts all eight out in one go, in the same order.
    ar >> g_shotgunSettings.percentageRange;
  }
  if (version >= 21) {
    SShotgunSettings &shotgun = g_shotgunSettings;
    ar >> shotgun.absoluteRange >> shotgun.percentageMean >> shotgun.absoluteMean >>
        shotgun.percentageSigma >> shotgun.absoluteSigma >> shotgun.type >> shotgun.distribution;
  }
  if (version >= 22)
    m_spareRect = ReadRect(ar);
  if (version >= 24)
    g_netErrorLogScale = ReadBool(ar);
  if (version >= 25) {
    m_captureBestNet = ReadBool(ar);
    if (m_document)
      m_document->SetCaptureBestNet(m_captureBestNet);
  }
  if (version >= 26) {
    std::string list = ar.ReadString();
    std::string decimal = ar.ReadString();
    SetCsvSeparators(list, decimal);
  }
  if (version >= 27) {
    // The settings are read into a local object and installed only when complete, so an archive
    // error in between leaves the active configuration untouched.
    CMultiThreadingConfig threading;
    threading.Serialize(ar);
    SetMultiThreadingConfig(threading);
    // Files of versions 27 to 30 hold this rectangle too; it is read to get past it, but kept only
    // from version 31.
    CRect rect = ReadRect(ar);
    if (version >= 31)
      m_multithreadingRect = rect;
  }
  if (version >= 28) {
    uint8_t activation = 0;
    uint8_t weight = 0;
    ar >> activation >> weight;
    // The file's byte can be as high as 255, so it is capped at kMaxDecimals.
    g_activationDecimals = std::min(activation, kMaxDecimals);
    g_weightDecimals = std::min(weight, kMaxDecimals);
  }
  if (version >= 29)
    CSystem::GetInstance().Serialize(ar);
  if (version >= 30)
    GetAuxAppSettings().Serialize(ar);
  if (version >= 32)
    GetNetComparison().Serialize(ar);
  if (version >= 34)
    GetWizards().Serialize(ar);
  if (version >= 35)
    CCodeGenCpp::GetInstance().SerializeSettings(ar, uint32_t(version));

  // InitInstance sets the screen size before it calls LoadSettings; otherwise this step would be
  // skipped.
  if (m_screenSize.cx > 0 && m_screenSize.cy > 0) {
    for (CRect *rect : {&m_lessonEditorRect, &m_netErrorViewerRect, &m_patternErrorViewerRect,
                        &m_traceWindowRect, &m_externalNeuronsRect, &m_activeConnectionsRect,
                        &m_spareRect, &m_multithreadingRect})
      *rect = FitRectIntoScreen(*rect, m_screenSize.cx, m_screenSize.cy);
  }
}
