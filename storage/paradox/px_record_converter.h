// PxRecordConverter: one record of a rewrite, from the old table's form to
// the new one's: alpha fields and text memos transliterated when the code
// page changes, every blob re-homed: kept in the record when it fits the
// field's leader (memo, formatted memo, binary), else written to the new
// blob file with its descriptor repointed. Fields keep their layout (a
// rewrite changes level, block size or driver, never the fields).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/core/lang/transliteration.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

class PxRecordConverter {
 public:
  // `blobs` may be null when the table has no blob file: a record that
  // needs one then gives DBIERR_NOMEMOFILE.
  PxRecordConverter(const PxHeader& header, const Transliteration* text, MbReader* blobs,
                    std::string blob_path);

  // REQUIRES: `out` holds header.record_size bytes. Errors carry "record N,
  // field NAME" in their message and context 1.
  Status Convert(std::uint32_t recno, const std::uint8_t* in, std::uint8_t* out, MbWriter* sink);

  std::uint32_t blobs_written() const { return blobs_written_; }
  std::uint32_t blobs_in_record() const { return blobs_in_record_; }

 private:
  Status ConvertBlob(const PxField& f, const std::uint8_t* in, std::uint8_t* out, MbWriter* sink);

  std::vector<PxField> fields_;
  const Transliteration* text_;
  MbReader* blobs_;
  std::string blob_path_;
  std::vector<std::uint8_t> value_;
  std::uint32_t blobs_written_ = 0;
  std::uint32_t blobs_in_record_ = 0;
};

}  // namespace kx::storage
