//===- FuzzSupport.cpp - Pieces the fuzz targets share -------------------===//

#include "fuzz/FuzzSupport.h"

#include "core/GraphObj.h"
#include "core/RandomizeDefinition.h"
#include "lessons/MetafileRenderer.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

/// The reader state as it was before the first run.
struct SReaderState {
  CRandomizeDefinition weights = g_weightRandomization;
  CRandomizeDefinition thresholds = g_thresholdRandomization;
  int32_t fileVersion = GetFileVersion();
};

[[noreturn]] void Die(const char *what) {
  std::perror(what);
  std::abort();
}

} // namespace

void ResetReaderState() {
  // The snapshot is taken during the first call and kept from then on, so that call has to come
  // before a reader changes any of these settings.
  static const SReaderState initial;
  g_weightRandomization = initial.weights;
  g_thresholdRandomization = initial.thresholds;
  SetFileVersion(initial.fileVersion);
}

void StoreToMemory(const std::function<void(CArchive &)> &write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
}

CFuzzInputFile::CFuzzInputFile() {
  m_fd = memfd_create("kv_fuzz_input", MFD_CLOEXEC);
  if (m_fd < 0)
    Die("memfd_create");
  // Opening this path gives a reader its own descriptor with its own file position, starting at 0.
  // The path works only while m_fd stays open.
  m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

CFuzzInputFile::~CFuzzInputFile() { close(m_fd); }

const std::string &CFuzzInputFile::Fill(const uint8_t *data, size_t size) {
  // Without the cut to zero, a shorter input would keep the tail of a longer one before it.
  if (ftruncate(m_fd, 0) != 0)
    Die("ftruncate");
  size_t done = 0;
  while (done < size) {
    // A write may be partial: if 4 of 10 bytes go through, the next pass writes 6 bytes at offset
    // 4.
    ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    // Zero bytes written counts as failure too, since the loop would otherwise never advance.
    if (n <= 0)
      Die("pwrite");
    done += size_t(n);
  }
  return m_path;
}

const char *PictureTargetName(EPictureFormat format) {
  switch (format) {
  case PF_BMP: return "bmp";
  case PF_JPEG: return "jpeg";
  case PF_GIF: return "gif";
  case PF_PNG: return "png";
  case PF_MNG: return "mng";
  case PF_ICO: return "ico";
  case PF_TIFF: return "tiff";
  case PF_TGA: return "tga";
  case PF_PCX: return "pcx";
  case PF_WBMP: return "wbmp";
  case PF_JP2:
  case PF_JPC: return "jpeg2000";
  case PF_PGX: return "pgx";
  case PF_RAS: return "ras";
  case PF_PNM: return "pnm";
  // The format alone does not tell wmf from emf; the overload that takes the bytes decides that.
  case PF_WMF:
  case PF_UNKNOWN: return nullptr;
  }
  return nullptr;
}

const char *PictureTargetName(const uint8_t *data, size_t size, EPictureFormat format) {
  if (format != PF_WMF)
    return PictureTargetName(format);
  try {
    return ReadMetafileHeader(data, size).kind == MK_EMF ? "emf" : "wmf";
  } catch (const CPictureException &) {
    // A metafile whose header cannot be read gets no target, like an undecoded format.
    return nullptr;
  }
}
