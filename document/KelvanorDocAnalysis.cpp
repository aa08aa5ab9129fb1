//===- KelvanorDocAnalysis.cpp - "Analyse Net" and its report -------------===//
//
// The command analyses the net, selects what the analysis found worth a look
// and shows the report of NetAnalysisReport.h. Nothing is recorded.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "document/undo/CmdContext.h"
#include "document/display/NetAnalysisReport.h"
#include "platform/UiService.h"

std::string CKelvanorDoc::BuildNetAnalysisReport() {
  CancelInsert();
  return ::BuildNetAnalysisReport(Net());
}

std::string CKelvanorDoc::OnAnalyseNet() {
  CancelInsert();
  AnalyseAndSelect(true);
  SetModifiedFlag();
  UpdateSelection();
  UpdateAllViews(kHintRedrawAll, nullptr);
  std::string report = BuildNetAnalysisReport();
  ShowMessage(report, kCaptionNetAnalysisResult, MB_OK);
  return report;
}
