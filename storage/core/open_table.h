// OpenTable: a table held open (and locked) by its family's code, and the
// statistics its operations report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/progress_sink.h"
#include "storage/base/status.h"
#include "storage/core/restructure_request.h"
#include "storage/core/table_info.h"

namespace kx::storage {

enum class ShareMode { kShared, kExclusive };

// How a table is opened beyond its path and share mode.
struct OpenOptions {
  // Index files the application attaches to the table besides those the
  // table names itself: names in the table's folder (any letter case) or
  // absolute paths into it; .ndx, .idx, .mdx or .cdx. A name that is not
  // there gives DBIERR_NOSUCHINDEX (0x220D), one outside the table's folder
  // or of another kind DBIERR_INVALIDPARAM. They are rebuilt by a pack, a
  // restructure and a regeneration like the table's own.
  std::vector<std::string> index_files;
  // An index that belongs to the table but is absent (header byte 28 set
  // without the production .mdx/.cdx, an .inf entry without its file)
  // makes a pack, restructure or regeneration refuse with
  // DBIERR_NOSUCHINDEX, naming the file. With this set they go on without
  // it instead: the new family drops it (byte 28 and the field index flags
  // cleared, or the entry removed from the .inf) in the same commit, and a
  // progress Message says what was dropped. A regeneration then rewrites
  // the data file too, records unchanged.
  bool drop_missing_indexes = false;
  // A shared open for describing the table goes on when its memo file is
  // missing: TableInfo::missing_memo_file names it and reading a memo gives
  // DBIERR_NOMEMOFILE. Exclusive opens (every rewrite) refuse such a table
  // with DBIERR_NOMEMOFILE whatever this says.
  bool allow_missing_memo = false;
};

struct PackStats {
  std::uint32_t records_before = 0;
  std::uint32_t records_after = 0;
  std::uint64_t bytes_before = 0;
  std::uint64_t bytes_after = 0;
  std::uint64_t memo_bytes_reclaimed = 0;
};

struct RegenStats {
  std::uint32_t index_files = 0;  // files rewritten
  std::uint32_t tags = 0;         // tags rebuilt (an .ndx or .idx is one)
  std::uint64_t keys = 0;         // keys written, all tags
};

// An open table: holds its lock (shared or exclusive) until destroyed.
// Info() is what the headers of the table and its members say, read at
// open; nothing at open reads the records.
class OpenTable {
 public:
  virtual ~OpenTable() = default;
  virtual const TableInfo& Info() const = 0;
  // Counts the records flagged deleted (one pass over the records, once:
  // the count is kept in Info() from then on). Codes: the data file's read
  // and corruption codes.
  virtual Status CountDeleted(std::uint32_t* deleted) = 0;
  // Packs the table through this handle (see Pack below). REQUIRES: opened
  // kExclusive, else DBIERR_INVALIDPARAM. On success the handle stays open
  // and locked on the new files and Info() describes them. After a failure
  // past the commit point (an error code, but the table reads as NEW at its
  // next open) the handle should be closed and the table reopened.
  virtual Status Pack(ProgressSink* progress, PackStats* stats) = 0;
  // Restructures the table through this handle (see Restructure below).
  // REQUIRES: opened kExclusive, else DBIERR_INVALIDPARAM. Afterwards as
  // for Pack: on success the handle is open and locked on the new files.
  virtual Status Restructure(const RestructureRequest& request, ProgressSink* progress,
                             RestructureStats* stats) = 0;
  // Regenerates the table's indexes through this handle (see RegenIndexes
  // below). REQUIRES: opened kExclusive, else DBIERR_INVALIDPARAM. The
  // handle stays open and locked; Info() describes the new files.
  virtual Status RegenIndexes(ProgressSink* progress, RegenStats* stats) = 0;
};

}  // namespace kx::storage
