//===- DebuggerCommands.cpp - The script debugger's commands --------------===//

#include "debugger/shell/DebuggerCommands.h"

SDebuggerCommandState GetDebuggerCommandState(int id, const SDebuggerCommandInputs &inputs) {
  switch (id) {
  case dbgcmd::kLaunchKelvanor:
    return {!inputs.connected, false};
  case dbgcmd::kEnableDebugger:
    return {inputs.connected, inputs.debuggingEnabled};
  case dbgcmd::kAutoEnable:
    return {true, inputs.autoEnable};
  default:
    return {};
  }
}
