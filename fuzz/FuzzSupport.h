//===- FuzzSupport.h - Pieces the fuzz targets share -------------*- C++ -*-===//
//
// The fuzz targets feed libFuzzer's inputs to the program's readers. Readers
// that open a path read the input through CFuzzInputFile, a file in memory
// with a path; ResetReaderState puts back the process-wide settings a reader
// changes, so that every run starts from the same state and a crash can be
// reproduced from its input alone.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CArchive;

/// Puts back the process-wide settings that loading a net or stock changes
/// (randomisation settings, file version) to their values at start-up.
void ResetReaderState();

/// Calls \p write with a storing archive over a memory file and closes the
/// archive, as a save would: what a reader loaded must store again without
/// fault.
void StoreToMemory(const std::function<void(CArchive &)> &write);

/// A file in memory (memfd) that holds the current input and can be opened
/// by its path like any other file.
class CFuzzInputFile {
public:
  CFuzzInputFile();
  ~CFuzzInputFile();
  CFuzzInputFile(const CFuzzInputFile &) = delete;
  CFuzzInputFile &operator=(const CFuzzInputFile &) = delete;

  /// Replaces the file's contents with the \p size bytes at \p data and
  /// returns the path to open it by. Aborts when the file cannot be written.
  const std::string &Fill(const uint8_t *data, size_t size);

private:
  int m_fd = -1;
  std::string m_path;
};

/// The fuzz target's name for the picture decoder of \p format ("bmp",
/// "png", ...), or nullptr for formats that are not decoded.
const char *PictureTargetName(EPictureFormat format);
/// The fuzz target's name for the picture in the \p size bytes at \p data
/// read as \p format: PictureTargetName, and for a Windows metafile "emf"
/// or "wmf" by its header.
const char *PictureTargetName(const uint8_t *data, size_t size, EPictureFormat format);
