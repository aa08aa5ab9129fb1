//===- SeedWriter.cpp - Seed files the fuzz targets start from ------------===//
//
// fuzz_seed_writer FOLDER writes seeds made with the program's own writers
// into FOLDER/<target>/:
// - debuglink: every message of both directions with arguments of its
//   signature, each in a frame of the link's framing, one file per message
//   and one file with all the frames of a direction in a row;
// - debugger_settings: settings records as the debugger program stores them.
// The script target's seeds come from the tests' scripts instead
// (ScriptSeedCapture.cpp).
//
//===----------------------------------------------------------------------===//

#include "debugger/shell/DebuggerSettings.h"
#include "debuglink/RemoteCmd.h"
#include "platform/Archive.h"
#include "platform/DleFraming.h"
#include "platform/File.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::filesystem::path &file, const Bytes &bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

/// The message \p code of \p direction with an argument of each letter of
/// \p signature.
Bytes Message(uint16_t direction, uint16_t code, const char *signature) {
  CRemoteCmdOutgoing message(direction, code);
  const bool state = direction == RDL_DIR_MAIN && code == RKC_STATE;
  for (const char *letter = signature; *letter; ++letter) {
    switch (*letter) {
    case 's':
      message.PutString("script.as");
      break;
    case 'b':
      message.PutByte(1);
      break;
    case 'w':
      message.PutU16(state ? 3 : kRemoteLinkVersion); // the flag count of a state
      break;
    case 'l':
      message.PutU32(12);
      break;
    }
  }
  return message.TakeMessage();
}

void WriteLinkSeeds(const std::filesystem::path &folder) {
  for (uint16_t direction : {uint16_t(RDL_DIR_MAIN), uint16_t(RDL_DIR_DEBUGGER)}) {
    const uint16_t count = direction == RDL_DIR_MAIN ? uint16_t(RKC_COUNT) : uint16_t(RDC_COUNT);
    Bytes stream;
    for (uint16_t code = 0; code < count; ++code) {
      const char *signature = direction == RDL_DIR_MAIN ? RemoteKelvanorCmdSignature(code)
                                                        : RemoteDebuggerCmdSignature(code);
      const Bytes body = Message(direction, code, signature ? signature : "");
      Bytes frame;
      DleAppendFrame(body.data(), body.size(), frame);
      stream.insert(stream.end(), frame.begin(), frame.end());
      Write(folder / ("d" + std::to_string(direction) + "_c" + std::to_string(code)), frame);
    }
    Write(folder / ("d" + std::to_string(direction) + "_all"), stream);
  }
}

void WriteSettingsSeeds(const std::filesystem::path &folder) {
  SDebuggerSettings filled;
  filled.showLineNumbers = true;
  filled.pipeHost = "localhost";
  filled.watchNames = {"i", "count", "net.GetNeuronCount()"};
  filled.autoEnable = false;
  int number = 0;
  for (const SDebuggerSettings &settings : {SDebuggerSettings(), filled}) {
    CMemFile memory;
    CArchive ar(&memory, CArchive::store);
    WriteDebuggerSettings(ar, settings);
    ar.Close();
    Write(folder / ("settings" + std::to_string(number++)), memory.GetData());
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  WriteLinkSeeds(folder / "debuglink");
  WriteSettingsSeeds(folder / "debugger_settings");
  return 0;
}
