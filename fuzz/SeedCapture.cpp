//===- SeedCapture.cpp - Seed files from the test programs' runs ---------===//
//
// Linked into the test programs of the fuzz build only. The linker sends the
// calls of the readers below here (--wrap); each wrapper calls the reader
// and, when the environment variable KV_FUZZ_SEEDS names a folder, keeps the
// input the tests built in <folder>/<target>/<hash of the bytes>. Pictures,
// lessons and stocks are kept only when they were read; a stock's nets give
// the net record seeds. So the fuzz targets start from the files the tests'
// builders make, without a second copy of the builders.
//
// The wrapped names are the readers' mangled names; the fuzz CMake file
// passes the same list to the linker.
//
//===----------------------------------------------------------------------===//

#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "fuzz/FuzzSupport.h"
#include "lessons/Lesson.h"
#include "lessons/LessonCSV.h"
#include "lessons/LessonFile.h"
#include "lessons/Picture.h"
#include "lessons/RawLessonCSV.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "training/TeacherManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The real readers, reached through the linker's __real_ names.
CPicture RealDecodePicture(const uint8_t *data, size_t size, EPictureFormat format) asm(
    "__real__Z13DecodePicturePKhm14EPictureFormat");
ELessonFileResult RealReadLessonFile(const std::string &path, CLesson &lesson) asm(
    "__real__Z14ReadLessonFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEER7CLesson");
bool RealLoadStock(CNetStock *stock, const std::string &path) asm(
    "__real__ZN9CNetStock12LoadFromFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
void RealLoadTeacherFile(CTeacherManager *manager) asm(
    "__real__ZN15CTeacherManager15LoadTeacherFileEv");
SLessonCsvResult RealImportLessonCsv(CLesson &lesson, const std::string &path, int rules) asm(
    "__real__ZN17CLessonExportFile6ImportER7CLessonRKNSt7__cxx1112basic_stringIcSt11char_"
    "traitsIcESaIcEEEi");
SRawCsvResult RealImportRawCsv(CLesson &lesson, const std::string &path, int columnSet,
                               int rules) asm(
    "__real__ZN20CRawLessonExportFile6ImportER7CLessonRKNSt7__cxx1112basic_stringIcSt11char_"
    "traitsIcESaIcEEEii");

namespace {

using Bytes = std::vector<uint8_t>;

/// The most seeds kept per target: the damage tests decode thousands of
/// flipped copies of each picture, and the first few hundred inputs already
/// hold every fixture.
constexpr int kMaxSeedsPerTarget = 300;

/// Keeps \p bytes as a seed of \p target when seeds are being captured.
void Keep(const char *target, const uint8_t *data, size_t size) {
  const char *folder = std::getenv("KV_FUZZ_SEEDS");
  if (!folder || !*folder || !target)
    return;
  static std::map<std::string, int> kept;
  if (++kept[target] > kMaxSeedsPerTarget)
    return;
  uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 1099511628211ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  std::filesystem::path dir = std::filesystem::path(folder) / target;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

void Keep(const char *target, const Bytes &bytes) { Keep(target, bytes.data(), bytes.size()); }

/// The bytes of the regular file \p path; none when it cannot be read (the
/// reader's own test of such a path goes on as without capture).
Bytes ReadAll(const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return {};
  try {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception &) {
    return {};
  }
}

bool Capturing() { return std::getenv("KV_FUZZ_SEEDS") != nullptr; }

} // namespace

extern "C" {

CPicture __wrap__Z13DecodePicturePKhm14EPictureFormat(const uint8_t *data, size_t size,
                                                     EPictureFormat format) {
  CPicture picture = RealDecodePicture(data, size, format);
  Keep(PictureTargetName(data, size, format), data, size);
  return picture;
}

ELessonFileResult
__wrap__Z14ReadLessonFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEER7CLesson(
    const std::string &path, CLesson &lesson) {
  Bytes bytes = Capturing() ? ReadAll(path) : Bytes();
  ELessonFileResult result = RealReadLessonFile(path, lesson);
  if (result == ELessonFileResult::ok)
    Keep("lesson", bytes);
  return result;
}

bool __wrap__ZN9CNetStock12LoadFromFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    CNetStock *stock, const std::string &path) {
  Bytes bytes = Capturing() ? ReadAll(path) : Bytes();
  bool loaded = RealLoadStock(stock, path);
  if (!loaded || !Capturing())
    return loaded;
  Keep("stock", bytes);
  for (int i = 0; i < stock->GetCount(); ++i) {
    CNeuronNet *net = stock->GetNet(i);
    if (!net)
      continue;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    net->Serialize(ar);
    ar.Close();
    Keep("net", file.GetData());
  }
  return loaded;
}

void __wrap__ZN15CTeacherManager15LoadTeacherFileEv(CTeacherManager *manager) {
  if (Capturing())
    Keep("teacher", ReadAll(manager->GetUserFilePath()));
  RealLoadTeacherFile(manager);
}

SLessonCsvResult
__wrap__ZN17CLessonExportFile6ImportER7CLessonRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi(
    CLesson &lesson, const std::string &path, int rules) {
  if (Capturing())
    Keep("sectioned_csv", ReadAll(path));
  return RealImportLessonCsv(lesson, path, rules);
}

SRawCsvResult
__wrap__ZN20CRawLessonExportFile6ImportER7CLessonRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEii(
    CLesson &lesson, const std::string &path, int columnSet, int rules) {
  if (Capturing())
    Keep("raw_csv", ReadAll(path));
  return RealImportRawCsv(lesson, path, columnSet, rules);
}

} // extern "C"
