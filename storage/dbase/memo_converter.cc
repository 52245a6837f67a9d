// MemoConverter: see memo_converter.h.
#include "storage/dbase/memo_converter.h"

#include <algorithm>
#include <cstring>

#include "storage/base/codes.h"
#include "storage/core/lang/transliteration.h"

namespace kx::storage {

// The scratch buffer is allocated once, sized kScratch, the most one read step takes.
MemoConverter::MemoConverter(MemoSource* source, MemoSink* sink, bool verbatim)
    : source_(source), sink_(sink), verbatim_(verbatim), scratch_(new std::uint8_t[kScratch]) {}

Status MemoConverter::Copy(std::uint32_t block, const Transliteration* text,
                           std::uint32_t fpt_type, std::uint32_t* new_block) {
  // The verbatim path runs only when no transliteration is given. An identity one is dropped
  // afterwards, so it still takes the streamed path below.
  if (verbatim_ && text == nullptr) return source_->CopyMemo(block, sink_, new_block);
  MemoExtent extent;
  Status s = source_->Extent(block, &extent);
  if (!s.ok()) return s;
  if (text != nullptr && text->identity()) text = nullptr;
  // A picture or object block under a text field is binary all the same.
  if (source_->kind() == MemoKind::kFpt && extent.fpt_type != 1) text = nullptr;
  // An .fpt keeps the type its source block had.
  std::uint32_t type = fpt_type;
  // An .fpt-to-.fpt copy keeps the source block's type. Any other source gives fpt_type, which
  // only an .fpt sink records.
  if (sink_->kind() == MemoKind::kFpt && source_->kind() == MemoKind::kFpt) type = extent.fpt_type;
  s = sink_->BeginMemo(extent.data_len, type, new_block);
  if (!s.ok()) return s;
  const bool dbt3 = sink_->kind() == MemoKind::kDbt3;
  std::uint64_t done = 0;
  while (done < extent.data_len) {
    const std::uint8_t* p = nullptr;
    std::size_t got = 0;
    // Each step asks for at most 64 KiB, so a memo of any size streams through the same buffers.
    const std::uint64_t want = std::min<std::uint64_t>(extent.data_len - done, kScratch);
    s = source_->Read(extent.data_off + done, want, &p, &got);
    if (!s.ok()) return s;
    // A read that yields nothing before data_len is reached means the file ended early.
    if (got == 0) return Status::Error(DBIERR_MEMOCORRUPT, "memo file shrank while reading");
    // The window may offer more than was asked for. Capping keeps each step inside this memo and
    // inside the scratch buffer.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(got, want));
    const std::uint8_t* out = p;
    if (text != nullptr) {
      TranscodeFailure failure;
      if (!text->Apply(std::span<const std::uint8_t>(p, got), scratch_.get(), &failure)) {
        // Offsets are reported from the start of the memo. A failure at byte 10 of the second step
        // is reported as 65546.
        failure.offset += static_cast<std::size_t>(done);
        return text->FailureStatus(failure);
      }
      out = scratch_.get();
    }
    // The check runs on the bytes actually written, after transliteration. For example, 0x1A at
    // scratch position 5 of the second step gives offset 65541.
    if (dbt3) {
      if (const void* eof = std::memchr(out, 0x1A, got)) {
        std::uint64_t at = done + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(eof) - out);
        return Status::Error(DBIERR_CANNOTCONVERT,
                             "the memo holds the byte 0x1A at offset " + std::to_string(at) +
                                 ", which would end a dBASE III memo there");
      }
    }
    s = sink_->AppendRaw(out, got);
    if (!s.ok()) return s;
    done += got;
  }
  // EndMemo writes the kind's terminator and pads to a whole block.
  return sink_->EndMemo();
}

}  // namespace kx::storage
