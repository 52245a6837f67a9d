// PxSecondaryBuilder: rebuilds one secondary index (an X file and its Y
// tree) from the records of its table.
//
// Add() takes every table record with the block that holds it; each becomes
// an X record (the indexed fields, upper-cased for a case-insensitive
// index, then the record's key fields and block, or its number, block and
// slot on an unkeyed table) and goes into an external sort by the index's
// sort key (px_sort_key.h), the record's ordinal breaking ties. Write()
// then fills X blocks to capacity in that order (their count is known from
// the record count, so the header is written first), collects the first key
// of each X block, and builds the Y tree over them (px_tree_writer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/lang/collation.h"
#include "storage/core/progress_meter.h"
#include "storage/core/index/external_sorter.h"
#include "storage/io/env.h"
#include "storage/paradox/index/px_index_members.h"
#include "storage/paradox/index/px_secondary_def.h"
#include "storage/paradox/index/px_sort_key.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxSecondaryJob {
  Env* env = nullptr;
  PxSecondaryFiles files;
  const PxHeader* table = nullptr;  // the table's new header
  const Collation* collation = nullptr;
  std::string table_path;           // for messages
  std::string scratch_prefix;       // sort runs: "<prefix>.<n>"
  std::size_t memory_budget = 8u << 20;
  std::uint8_t px_stamp = 0;        // the primary index's 0x2C (keyed tables)
  std::uint32_t now_unix = 0;
};

struct PxStagedFile {
  std::string temp;
  std::string final_path;
};

class PxSecondaryBuilder {
 public:
  explicit PxSecondaryBuilder(const PxSecondaryJob& job);

  // Reads the X and Y headers and the index definition (their codes).
  Status Start();
  Status Add(const std::uint8_t* record, std::uint16_t block, std::uint16_t slot);
  // Sorts, writes the X and Y temps (synced and closed) and appends them to
  // `temps` as they are created.
  Status Write(ProgressMeter* meter, std::vector<PxStagedFile>* temps);

  std::string name() const;  // for progress: "index ste (AREACODES.XG0)"
  std::uint64_t records() const { return ordinal_; }

  // For a check, instead of Write(): sorts, then hands out the X records in
  // the order Write() lays them out, each with the ordinal of the table
  // record it comes from (0 for the first in chain order).
  Status FinishSort() { return sorter_->Finish(); }
  Status NextSorted(const std::uint8_t** x, std::uint32_t* ordinal, bool* has);
  // The sort key of an X record as a file holds it (sort_key_length() bytes,
  // compared with memcmp); records with equal sort keys are the same entry.
  void SortKeyOf(const std::uint8_t* x, std::uint8_t* out) const { sort_key_->Build(x, out); }
  std::size_t sort_key_length() const { return sort_key_->length(); }
  const PxHeader& x_header() const { return x_; }
  int x_key_bytes() const { return x_key_bytes_; }

 private:
  Status CheckLevelHoldsIndex() const;
  Status WriteX(ProgressMeter* meter, const std::string& temp, std::vector<std::uint8_t>* y_keys,
                std::vector<std::uint32_t>* y_counts, std::uint16_t* x_blocks);
  Status WriteY(const std::string& temp, const std::vector<std::uint8_t>& y_keys,
                const std::vector<std::uint32_t>& y_counts);

  PxSecondaryJob job_;
  PxHeader x_;
  PxHeader y_;
  bool have_y_ = false;
  PxSecondaryDef def_;
  std::vector<int> x_offsets_;
  std::vector<int> table_offsets_;
  int x_record_ = 0;
  int x_key_bytes_ = 0;
  std::unique_ptr<PxSortKey> sort_key_;
  std::unique_ptr<ExternalSorter> sorter_;
  std::vector<std::uint8_t> work_;
  std::uint32_t ordinal_ = 0;
};

// Creates `path` for writing (mode and owner of `like` when it exists).
Status CreatePxTemp(Env* env, const std::string& path, const std::string& like, Fd* fd);

}  // namespace kx::storage
