//===- CodeGenCommands.cpp - The "Code Generation" menu's commands --------===//

#include "app/codegen/CodeGenCommands.h"

#include "app/codegen/CCodeGenCfgDlg.h"
#include "app/codegen/EditCppCodeNetNameDlg.h"
#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

namespace {

// Both branches hand out a process-wide instance, so a configuration stored through one command is
// what a later run of that language uses. Any value other than CGL_C selects the C++ generator;
// none is rejected.
CCodeGen &Generator(int language) {
  if (language == CGL_C)
    return CCodeGenC::GetInstance();
  return CCodeGenCpp::GetInstance();
}

} // namespace

bool RunCodeGenConfiguration(int language, const std::string &workingFolder, QWidget *parent) {
  CCodeGen &generator = Generator(language);
  CCCodeGenCfgDlg dialog(GetCodeGenConfig(generator, language), workingFolder, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // The generator is written only here, after OK; the cancel path has already returned and leaves
  // its settings alone.
  ApplyCodeGenConfig(dialog.GetConfig(), generator);
  return true;
}

bool CanGenerateCode(const CKelvanorDoc &doc) {
  // Idleness is asked of the class, not of this document. The run functions below do not repeat
  // the test, so callers check first.
  return CKelvanorDoc::IsIdle() && !doc.Net().GetNeurons().empty();
}

bool RunGenerateCCode(CKelvanorDoc &doc) { return GenerateCCode(doc.Net(), GetUiService()); }

bool RunGenerateCppCode(CKelvanorDoc &doc, QWidget *parent) {
  return GenerateCppCode(
      doc.Net(), doc.GetPathName(),
      [parent](const std::string &preset) { return AskCppNetName(preset, parent); },
      GetUiService());
}
