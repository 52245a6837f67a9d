// PxTable: an open Paradox table: its data file under the table lock, its
// parsed header and the member files found beside it (blob file, index
// files, validity checks), by the table's stem in any letter case.
//
// Opening reads headers only. An encrypted table is refused with
// DBIERR_ENCRYPTED before anything else happens to it. As an OpenTable it
// packs (px_rewriter.h), restructures (LEVEL, BLOCK SIZE, LANGDRIVER) and
// regenerates its indexes (index/px_index_regen.h) through the handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/core/open_table.h"
#include "storage/io/table_lock.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxMembers {
  std::string blob;                  // T.mb, empty when absent
  std::string val;                   // T.val, empty when absent
  std::vector<std::string> indexes;  // .px, .Xnn, .Ynn, .XGn, .YGn present
};

// The members of the table at `data_path` among `dir_entries`.
PxMembers FindPxMembers(const std::string& data_path, const std::vector<std::string>& dir_entries);
// True for the extensions of the index files of a table (px, xNN, yNN, xgN,
// ygN; any case).
bool IsPxIndexExtension(const std::string& ext);

class PxTable : public OpenTable {
 public:
  // Codes: the lock's (busy, no such table), header codes, DBIERR_ENCRYPTED.
  static Status Open(Env* env, const std::string& path, ShareMode mode, std::unique_ptr<PxTable>* out);

  Env* env() const { return env_; }
  TableLock* lock() { return &lock_; }
  const std::string& path() const { return lock_.path(); }
  const PxHeader& header() const { return header_; }
  std::uint64_t file_size() const { return file_size_; }
  const PxMembers& members() const { return members_; }
  ShareMode mode() const { return mode_; }
  // The table's description (field letters as the engine shows them; the
  // table's block size; the language driver's name; bytes: data, blob and
  // index files).
  const TableInfo& Info() const override { return info_; }
  // A Paradox table removes a record when it is deleted: there are none
  // flagged, and the count is known from the header (0).
  Status CountDeleted(std::uint32_t* deleted) override {
    *deleted = 0;
    return Status::OK();
  }
  // Re-reads header and members (after a commit adopted new files).
  Status Load();

  // `progress` and `stats` may be null.
  Status Pack(ProgressSink* progress, PackStats* stats) override;
  Status Restructure(const RestructureRequest& request, ProgressSink* progress,
                     RestructureStats* stats) override;
  Status RegenIndexes(ProgressSink* progress, RegenStats* stats) override;

 private:
  TableInfo Describe() const;

  Env* env_ = nullptr;
  ShareMode mode_ = ShareMode::kShared;
  TableLock lock_;
  PxHeader header_;
  std::uint64_t file_size_ = 0;
  PxMembers members_;
  TableInfo info_;
};

// The engine's name of the table's language driver ("ascii", "ANSIINTL"):
// the header's name where there is one, else the driver of its sort-order
// byte; empty when neither is known.
std::string PxLangDriverName(const PxHeader& h);

}  // namespace kx::storage
