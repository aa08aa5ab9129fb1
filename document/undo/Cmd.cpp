//===- Cmd.cpp - The undoable command base classes -------------------------===//

#include "document/undo/Cmd.h"

CCmd::CCmd() : m_name(kCmdNameDefault) {}

CCmd::~CCmd() = default;

void CCmd::Serialize(CArchive &ar) { (void)ar; }

void CCmd::SetExecuted() { m_executed = true; }
