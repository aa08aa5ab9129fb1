//===- CodeGenCommands.h - The "Code Generation" menu's commands -*- C++ -*-===//
//
// The four commands of the "Code Generation" menu over the process-wide C and
// C++ generators: each language's "Configuration..." dialog, and "Generate
// Code" on the document's net (the C++ export asks for the net's name
// first). The runs and their reports are the document's (GenerateCCode,
// GenerateCppCode).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CKelvanorDoc;
class QWidget;

/// "Configuration..." for \p language (CGL_C or CGL_CPP): the configuration
/// dialog over the generator's settings; OK stores them into it. "Browse..."
/// starts in \p workingFolder while the path is empty. \returns whether it
/// ended with OK.
bool RunCodeGenConfiguration(int language, const std::string &workingFolder, QWidget *parent);

/// Whether "Generate Code" is enabled: the net has a neuron and no run or
/// script is active.
bool CanGenerateCode(const CKelvanorDoc &doc);

/// "Generate Code" (C) on the document's net. \returns whether code was
/// written.
bool RunGenerateCCode(CKelvanorDoc &doc);
/// "Generate Code..." (C++) on the document's net, the net name asked over
/// \p parent. \returns whether code was written.
bool RunGenerateCppCode(CKelvanorDoc &doc, QWidget *parent);
