//===- CommandMemory.cpp - Commands that run out of memory ----------------===//

#include "app/common/CommandMemory.h"

#include "platform/FreeMemory.h"
#include "platform/MemoryFit.h"
#include "platform/UiService.h"

std::string OutOfMemoryBoxText(const std::bad_alloc &error) {
  const std::string reason = DescribeMemoryFailure(error);
  return reason.empty() ? std::string(kOutOfMemoryBoxText)
                        : std::string(kOutOfMemoryBoxText) + "\r\n\r\n" + reason;
}

bool RunCommandWithinMemory(const std::function<void()> &command) {
  try {
    command();
    return true;
  } catch (const CToldOutOfMemory &) {
    // The new-handler has shown the box.
  } catch (const std::bad_alloc &error) {
    // What the command had taken is free again: the box gets its memory.
    ReturnFreeMemory();
    try {
      GetUiService().MessageBox(OutOfMemoryBoxText(error), "", MB_OK | MB_ICONERROR);
    } catch (const std::bad_alloc &) {
      // Not even the box could be had; the command has ended all the same.
    }
  }
  return false;
}
