//===- FileEx.h - File with an optional chunk filter ------------*- C++ -*-===//
//
// CFileEx is the file through which net and lesson files are read and written.
// It is a mirror file (saving over a file writes a temporary file that only
// replaces the target when the save is closed successfully). While its filter
// is on, everything written is cut into chunks of at most 4096 plain bytes and
// passed through the encode callback, and everything read is decoded chunk by
// chunk through the decode callback (CEncryption supplies both). Positions
// (seek, length) are raw file positions; the filter does not translate them.
//
// Chunk framing while the filter is on:
//   2 bytes  L, the number of encoded bytes that follow (unsigned, little-endian)
//   L bytes  the encoded chunk (16..4112 bytes for 1..4096 plain bytes)
// One filtered Write of n bytes writes ceil(n / 4096) chunks, all but the last
// carrying 4096 plain bytes; a reader assumes no chunk size but these bounds.
//
// End of the filtered data. A filtered Read ends at a short chunk header, a
// length over 4112, a short chunk body, a failed decode or a decoded chunk over
// 4096 bytes, and returns what it delivered. When it delivered nothing:
//  - if no filtered Read has delivered a byte since the filter was last
//    switched (EnableFilter) or the chunk filter was last set
//    (SetChunkFilter), it hands out the filler 87 C3 61 30: the first min(n, 4)
//    bytes of the buffer take the next filler bytes not yet handed out, and
//    it returns that count. The four filler bytes come once; after them the
//    read returns 0. A failed first read thus looks like data, not like the
//    end of the file: a reader that checks a value right after switching the
//    filter on sees a wrong value (a wrong password) rather than an
//    end-of-file error, and a reader that reads to the end still ends;
//  - otherwise (data has been delivered before) it returns 0: the end of the
//    filtered data after real data is an ordinary end of file.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/ByteFifo.h"
#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// A mirror file that can run its reads and writes through a chunk filter.
class CFileEx : public CMirrorFile {
public:
  /// A chunk filter: turns \p length bytes of \p input into bytes in
  /// \p output and returns how many, or a negative number for failure.
  /// \p context is the object registered with the callback. The encode
  /// callback gets at most 4096 bytes and an output of 4112 bytes; the decode
  /// callback gets at most 4112 bytes and an output of 4112 bytes, of which a
  /// result may use at most 4096.
  using ChunkFilter = int (*)(const uint8_t *input, int length,
                              uint8_t *output, void *context);

  static constexpr size_t kPlainChunkSize = 4096;  ///< Most plain bytes a chunk carries.
  static constexpr size_t kCipherBufferSize = 4112; ///< Most encoded bytes a chunk carries.

  /// Creates a closed file with the filter off and no callbacks. The work
  /// buffers and the read-ahead are allocated here, once.
  CFileEx();
  ~CFileEx() override;

  /// Sets the callbacks and their contexts and empties the read-ahead. A null
  /// callback makes that direction unfiltered.
  void SetChunkFilter(ChunkFilter encode, void *encodeContext,
                      ChunkFilter decode, void *decodeContext);

  /// Switches the filter on or off; the next Read or Write follows the new
  /// setting. The read-ahead is kept.
  void EnableFilter(bool on);
  /// Whether the filter is switched on.
  bool IsFilterEnabled() const { return m_filterOn; }

  /// Reads up to \p count bytes. With the filter on and a decode callback
  /// set, decodes chunks as described at the top of this file and returns
  /// the number of bytes delivered (which may be fewer than \p count), the
  /// filler count, or 0 at the end of the filtered data; otherwise reads
  /// raw bytes as the base does.
  /// \throws CFileException on an I/O error of the file.
  size_t Read(void *buffer, size_t count) override;

  /// Writes \p count bytes. With the filter on and an encode callback set,
  /// writes them as chunks of at most 4096 plain bytes; otherwise writes raw
  /// bytes as the base does.
  /// \throws CFileException (genericException, with the file name) when the
  /// encode callback fails (the chunks already written stay, so a mirror save
  /// must then be aborted); CFileException on an I/O error of the file.
  void Write(const void *data, size_t count) override;
  /// With the filter on, a chunk never decodes to more bytes than it occupies
  /// on disk, so the raw bytes left plus the read-ahead (and the filler bytes
  /// not yet handed out, while no data was delivered) bound what Read can
  /// still deliver.
  std::optional<uint64_t> GetReadLimit() const override;

private:
  /// Reads until \p count raw bytes have arrived or the file ends; returns
  /// the number read.
  size_t ReadRaw(uint8_t *buffer, size_t count);

  /// Reads and decodes the next chunk into the read-ahead. Returns false at
  /// the end of the filtered data or at a damaged chunk.
  bool ReadChunk();

  size_t FilteredRead(uint8_t *buffer, size_t count);
  void FilteredWrite(const uint8_t *data, size_t count);

  ChunkFilter m_encode = nullptr;
  void *m_encodeContext = nullptr;
  ChunkFilter m_decode = nullptr;
  void *m_decodeContext = nullptr;
  bool m_filterOn = false;
  /// A filtered Read has delivered data since the filter was last switched
  /// or set: from then on the end of the data reads as the end of the file.
  bool m_delivered = false;
  /// Filler bytes handed out since the filter was last switched or set.
  size_t m_fillerGiven = 0;
  /// The chunk length (2 bytes) followed by room for the encoded bytes.
  std::unique_ptr<uint8_t[]> m_frame;
  /// Decoded bytes; as large as an encoded chunk so that no decode result
  /// can overrun it, though results over 4096 bytes are refused.
  std::unique_ptr<uint8_t[]> m_plain;
  CByteFifo m_readAhead;
};
