//===- PictureMng.cpp - MNG and JNG pictures through libmng --------------===//
//
// libmng reads and displays the file onto a canvas that we hand it row by
// row (8-bit RGB). It calls back for the picture's size (where we check it
// before creating the canvas), for the data and for timers: an animation is
// stopped at its first timer, so the picture is the first frame. libmng's
// allocations go through our allocator, which refuses absurd sizes.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <libmng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

namespace {

/// The most pixels an MNG or JNG file may have per byte (CheckPictureData),
/// as for PNG: deflate packs at most 1032 bytes into one of 8 pixels.
constexpr uint64_t kMaxMngPixelsPerByte = 1032 * 8;

/// The largest single allocation libmng may make.
constexpr mng_size_t kMaxMngAllocation = mng_size_t(1) << 30;

const uint8_t kMngSignature[] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t kJngSignature[] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

/// What the callbacks work on.
struct SMngContext {
  const uint8_t *data;
  size_t size;
  size_t pos;
  CPicture *picture;
  bool drawn;
  char message[256];
};

SMngContext &Context(mng_handle handle) {
  return *static_cast<SMngContext *>(mng_get_userdata(handle));
}

void SetMessage(SMngContext &ctx, const char *message) {
  if (ctx.message[0] == '\0')
    std::snprintf(ctx.message, sizeof ctx.message, "%s", message);
}

/// The live allocations of the decoding running on this thread. libmng
/// does not free everything when it stops on an error, so what is left
/// after its clean-up is freed by the decoder.
thread_local std::unordered_set<void *> *t_allocations = nullptr;

mng_ptr MNG_DECL MngAlloc(mng_size_t length) {
  if (length == 0 || length > kMaxMngAllocation || !t_allocations)
    return nullptr;
  void *p = std::calloc(1, length); // libmng expects zeroed memory
  if (!p)
    return nullptr;
  try {
    t_allocations->insert(p);
  } catch (const std::bad_alloc &) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void MNG_DECL MngFree(mng_ptr pointer, mng_size_t) {
  if (!pointer)
    return;
  if (t_allocations)
    t_allocations->erase(pointer);
  std::free(pointer);
}

mng_bool MNG_DECL MngOpenStream(mng_handle) { return MNG_TRUE; }

mng_bool MNG_DECL MngCloseStream(mng_handle) { return MNG_TRUE; }

mng_bool MNG_DECL MngReadData(mng_handle handle, mng_ptr buffer, mng_uint32 length,
                              mng_uint32p read) {
  SMngContext &ctx = Context(handle);
  const size_t n = std::min<size_t>(length, ctx.size - ctx.pos);
  std::memcpy(buffer, ctx.data + ctx.pos, n);
  ctx.pos += n;
  *read = mng_uint32(n);
  return MNG_TRUE;
}

mng_bool MNG_DECL MngError(mng_handle handle, mng_int32 code, mng_int8, mng_chunkid, mng_uint32,
                           mng_int32, mng_int32, mng_pchar text) {
  SMngContext &ctx = Context(handle);
  if (text && text[0] != '\0') {
    SetMessage(ctx, text);
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "libmng error %d", int(code));
    SetMessage(ctx, message);
  }
  return MNG_TRUE;
}

mng_bool MNG_DECL MngProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
  SMngContext &ctx = Context(handle);
  if (ctx.picture->IsValid())
    return ctx.picture->GetWidth() == width && ctx.picture->GetHeight() == height ? MNG_TRUE
                                                                                  : MNG_FALSE;
  try {
    CheckPictureData(width, height, ctx.size, kMaxMngPixelsPerByte, "MNG/JNG");
    ctx.picture->Create(width, height);
  } catch (const CPictureException &) {
    SetMessage(ctx, width == 0 || height == 0 ? "the picture has no pixels"
                                              : "the picture is too large");
    return MNG_FALSE;
  } catch (const std::bad_alloc &) {
    SetMessage(ctx, "not enough memory for the picture");
    return MNG_FALSE;
  }
  if (mng_set_canvasstyle(handle, MNG_CANVAS_RGB8) != MNG_NOERROR)
    return MNG_FALSE;
  return MNG_TRUE;
}

mng_ptr MNG_DECL MngCanvasLine(mng_handle handle, mng_uint32 line) {
  SMngContext &ctx = Context(handle);
  if (!ctx.picture->IsValid())
    return nullptr; // cannot happen: drawing starts after the header
  // libmng asks only for rows of the size it announced; should it ever ask
  // for more, it gets the last row rather than memory we do not own.
  return ctx.picture->GetRow(std::min<mng_uint32>(line, ctx.picture->GetHeight() - 1));
}

mng_bool MNG_DECL MngRefresh(mng_handle handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) {
  Context(handle).drawn = true;
  return MNG_TRUE;
}

mng_uint32 MNG_DECL MngTickCount(mng_handle) { return 0; }

mng_bool MNG_DECL MngSetTimer(mng_handle, mng_uint32) { return MNG_TRUE; }

/// Registers the allocation set for this thread; when the decoder leaves,
/// frees libmng's handle and then whatever libmng left allocated.
struct SMngGuard {
  mng_handle handle = nullptr;
  std::unordered_set<void *> allocations;
  SMngGuard() { t_allocations = &allocations; }
  ~SMngGuard() {
    if (handle)
      mng_cleanup(&handle);
    for (void *p : allocations)
      std::free(p);
    t_allocations = nullptr;
  }
  SMngGuard(const SMngGuard &) = delete;
  SMngGuard &operator=(const SMngGuard &) = delete;
};

} // namespace

CPicture DecodeMng(const uint8_t *data, size_t size) {
  if (size < 8 ||
      (std::memcmp(data, kMngSignature, 8) != 0 && std::memcmp(data, kJngSignature, 8) != 0))
    ThrowPictureError("MNG/JNG", "the file has no MNG or JNG signature");

  CPicture picture;
  SMngContext ctx{data, size, 0, &picture, false, {}};
  SMngGuard guard;
  guard.handle = mng_initialize(&ctx, MngAlloc, MngFree, MNG_NULL);
  if (!guard.handle)
    throw std::bad_alloc();
  const mng_handle h = guard.handle;
  if (mng_setcb_openstream(h, MngOpenStream) != MNG_NOERROR ||
      mng_setcb_closestream(h, MngCloseStream) != MNG_NOERROR ||
      mng_setcb_readdata(h, MngReadData) != MNG_NOERROR ||
      mng_setcb_errorproc(h, MngError) != MNG_NOERROR ||
      mng_setcb_processheader(h, MngProcessHeader) != MNG_NOERROR ||
      mng_setcb_getcanvasline(h, MngCanvasLine) != MNG_NOERROR ||
      mng_setcb_refresh(h, MngRefresh) != MNG_NOERROR ||
      mng_setcb_gettickcount(h, MngTickCount) != MNG_NOERROR ||
      mng_setcb_settimer(h, MngSetTimer) != MNG_NOERROR ||
      // A damaged critical chunk is an error (as in libpng), not a warning.
      mng_set_crcmode(h, MNG_CRC_INPUT_PRESENT | MNG_CRC_ANCILLARY_DISCARD |
                             MNG_CRC_CRITICAL_ERROR | MNG_CRC_OUTPUT_GENERATE) != MNG_NOERROR)
    ThrowPictureError("MNG/JNG", "the decoder could not be set up");

  const mng_retcode rc = mng_readdisplay(h);
  // MNG_NEEDTIMERWAIT: an animation paused after its first frame.
  if (rc != MNG_NOERROR && rc != MNG_NEEDTIMERWAIT) {
    if (ctx.message[0] == '\0')
      std::snprintf(ctx.message, sizeof ctx.message, "the file is damaged (libmng error %d)",
                    int(rc));
    ThrowPictureError("MNG/JNG", ctx.message);
  }
  if (!picture.IsValid() || !ctx.drawn)
    ThrowPictureError("MNG/JNG", "the file holds no image");
  return picture;
}
