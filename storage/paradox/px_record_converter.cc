// PxRecordConverter: see px_record_converter.h; blob descriptors in
// storage/doc/paradox_format.md.
#include "storage/paradox/px_record_converter.h"

#include <algorithm>
#include <cstring>

#include "storage/base/codes.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {
namespace {

// Size of the blob descriptor at the end of every blob field. The field bytes before it form the
// leader.
constexpr int kDescriptor = 10;

std::size_t TextLength(const std::uint8_t* p, std::size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return nul == nullptr ? n : static_cast<const std::uint8_t*>(nul) - p;
}

// Graphic and OLE values start with an 8-byte prefix and their leader holds
// the bytes after it, so they always keep their block.
bool LeaderMayHoldWhole(std::uint8_t type) {
  return type == px_type::kMemo || type == px_type::kFmtMemo || type == px_type::kBinary;
}

}  // namespace

PxRecordConverter::PxRecordConverter(const PxHeader& header, const Transliteration* text,
                                     MbReader* blobs, std::string blob_path)
    : fields_(header.fields), text_(text), blobs_(blobs), blob_path_(std::move(blob_path)) {
  // Lays out the copied fields so offset and bytes are set before Convert reads them.
  LayoutPxFields(&fields_);
}

Status PxRecordConverter::ConvertBlob(const PxField& f, const std::uint8_t* in, std::uint8_t* out,
                                      MbWriter* sink) {
  // The field's size byte covers the leader plus the descriptor. For example, a memo field of size
  // 20 has a 10-byte leader at offsets 0-9 and its descriptor at 10-19.
  const std::uint32_t leader = f.size - kDescriptor;
  const BlobRef ref = ParseBlobRef(in + leader);
  // A zero length marks a blank blob. The whole field, leader and descriptor, is zeroed.
  if (ref.length == 0) {
    std::memset(out, 0, f.size);  // blank
    return Status::OK();
  }
  const bool text = text_ != nullptr && f.type == px_type::kMemo;
  // With pointer 0 the value is already in `out`, copied there by Convert. Only in-place
  // transliteration of its first ref.length bytes may be needed.
  if (ref.pointer == 0) {  // wholly in the leader
    if (ref.length > leader) {
      return Status::Error(DBIERR_FILECORRUPT, "blob longer than its leader has no block");
    }
    ++blobs_in_record_;
    if (!text) return Status::OK();
    TranscodeFailure failure;
    if (!text_->Apply(std::span<std::uint8_t>(out, ref.length), &failure)) return text_->FailureStatus(failure);
    return Status::OK();
  }
  if (blobs_ == nullptr) {
    return Status::Error(DBIERR_NOMEMOFILE, "the table's blob file (.mb) is missing", blob_path_);
  }
  // Otherwise the value is read from the old blob file into value_, a buffer reused across
  // records.
  Status s = blobs_->Read(ref, &value_);
  if (!s.ok()) return s;
  // A text memo is transliterated first. Its leader is then rebuilt from the converted value's
  // first bytes, zero-padded, so the leader agrees with the new text.
  if (text) {
    TranscodeFailure failure;
    if (!text_->Apply(std::span<std::uint8_t>(value_), &failure)) return text_->FailureStatus(failure);
    std::memset(out, 0, leader);
    std::memcpy(out, value_.data(), std::min<std::size_t>(leader, value_.size()));
  }
  // A memo, formatted memo or binary value that fits the leader moves into it. Its descriptor gets
  // pointer 0 and the old length, so no block is written for it.
  if (LeaderMayHoldWhole(f.type) && value_.size() <= leader) {
    std::memset(out, 0, leader);
    std::memcpy(out, value_.data(), value_.size());
    PutBlobRef(out + leader, BlobRef{0, ref.length, 0});
    ++blobs_in_record_;
    return Status::OK();
  }
  BlobRef placed;
  // Anything else goes to the new blob file, and the descriptor is repointed to where the sink
  // placed it.
  s = sink->Add(value_.data(), ref.length, &placed);
  if (!s.ok()) return s;
  PutBlobRef(out + leader, placed);
  ++blobs_written_;
  return Status::OK();
}

Status PxRecordConverter::Convert(std::uint32_t recno, const std::uint8_t* in, std::uint8_t* out,
                                  MbWriter* sink) {
  // Copies every field's bytes at once, up to the end of the last field. The conversions below
  // then edit `out` in place.
  std::memcpy(out, in, fields_.empty() ? 0 : fields_.back().offset + fields_.back().bytes);
  for (const PxField& f : fields_) {
    Status s;
    std::uint8_t* p = out + f.offset;
    // Alpha transliteration runs in place over the text before the first NUL, so the padding stays
    // zero.
    if (f.type == px_type::kAlpha && text_ != nullptr) {
      TranscodeFailure failure;
      if (!text_->Apply(std::span<std::uint8_t>(p, TextLength(p, f.bytes)), &failure)) {
        s = text_->FailureStatus(failure);
      }
    } else if (IsBlobType(f.type)) {
      s = ConvertBlob(f, in + f.offset, p, sink);
    }
    if (!s.ok()) {
      // Rewraps a failure, keeping its code and context 0. "record N, field NAME" goes before the
      // message and also into context 1.
      const std::string where = "record " + std::to_string(recno) + ", field " + f.name;
      Status out_s = Status::Error(s.code(), where + ": " + s.message(), s.context(0), where);
      return out_s;
    }
  }
  return Status::OK();
}

}  // namespace kx::storage
