// The storage engine's face to the engine layer: open, inspect, pack and
// restructure tables on disk. Everything here is synchronous and runs on the
// caller's thread. Paths name the table's data file (".dbf", ".db"); its
// extension chooses the table's family (table_families.h), and member files
// (memo or blob, indexes) are found beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/base/progress_sink.h"
#include "storage/base/status.h"
#include "storage/core/open_table.h"
#include "storage/core/restructure_request.h"
#include "storage/core/table_info.h"

namespace kx::storage {

class Env;  // storage/io/env.h; null means the process-wide POSIX Env

// Opens a table: resolves symlinks, locks the data file (shared: other
// shared users allowed; exclusive: nobody else), finishes or rolls back an
// interrupted pack, then reads the headers of the table and its members
// (no record: OpenTable::CountDeleted counts deleted records when asked)
// and keeps the memo file open. Codes:
// DBIERR_NOSUCHTABLE, DBIERR_FILEBUSY, DBIERR_NOMEMOFILE, corrupt codes
// 0x2301-0x2303, DBIERR_ENCRYPTED, DBIERR_NOTSUPPORTED, I/O codes.
Status Open(Env* env, const std::string& path, ShareMode mode, std::unique_ptr<OpenTable>* out);
// The same, with the application's index files (OpenOptions): besides the
// codes above, DBIERR_NOSUCHINDEX and DBIERR_INVALIDPARAM for them.
Status Open(Env* env, const std::string& path, ShareMode mode, const OpenOptions& options,
            std::unique_ptr<OpenTable>* out);

// Reads a table's description, deleted records counted, without keeping it
// open (takes a shared lock for the duration, runs recovery first when it
// can).
Status Describe(Env* env, const std::string& path, TableInfo* out);
Status Describe(Env* env, const std::string& path, const OpenOptions& options, TableInfo* out);

// Packs the table: drops deleted records, compacts the memo file, writes
// the new family of files beside the old one and commits it crash-safely.
// Takes the exclusive lock itself (busy: 0x2803). Never rewrites a table
// whose data or memo is corrupt. Every index file that belongs to the table
// (TableInfo::index_files) is rebuilt from the new records and committed
// with them, as RegenIndexes rebuilds it; an index that belongs but is
// absent refuses the pack with DBIERR_NOSUCHINDEX (0x220D) naming it, an
// index whose definitions cannot be read or evaluated with its reader's
// code (0x2305) or DBIERR_INDEXNOTSUPPORTED (0x3002); a hard-linked member
// with 0x2407. Progress: the copy of the records starts with StepStart (a
// dBASE table: no index build) or PhaseStart (a Paradox table), then
// Percent in about 1% steps; then a PhaseStart per index tag as
// RegenIndexes gives them, a closing Message.
// `progress` and `stats` may be null.
Status Pack(Env* env, const std::string& path, ProgressSink* progress, PackStats* stats);
Status Pack(Env* env, const std::string& path, const OpenOptions& options,
            ProgressSink* progress, PackStats* stats);

// Rewrites the table's family (data and memo file) in the form the request
// asks for and commits it crash-safely, as Pack does; Pack is the request
// with no property and `pack` set. Takes the exclusive lock itself (busy:
// 0x2803). Whatever fails leaves the table byte-for-byte as it was.
//
// LEVEL: new header layout, version byte, date convention, language byte
// (and level-7 name), memo file of the level (.dbt III, .dbt IV, .fpt: a
// memo file that changes kind is created under its new name and the old one
// removed in the same commit). Fields the target cannot hold give
// DBIERR_CANNOTCONVERT naming the field; F becomes N at level 3 when the
// width fits and every value is plain decimal text (else CANNOTCONVERT
// naming record and field). A memo holding the byte 0x1A cannot become a
// dBASE III memo (CANNOTCONVERT). The driver is kept when the target level
// can record it, else replaced by its code page's driver of the target's
// family; none: DBIERR_INVALIDLANGDRV.
// LANGDRIVER: character fields and text memos (M) are transliterated from
// the old driver's code page to the new one; B, G and P memos are copied
// as they are. The first character the new code page lacks gives
// DBIERR_CANNOTCONVERT with context "record N, field NAME". An unknown
// name, or a driver of another family, is DBIERR_INVALIDLANGDRV (10043).
// BLOCK SIZE: the memo file is rewritten with the new block size. Level 3
// (fixed 512-byte blocks) and tables without a memo file give
// DBIERR_NOTSUPPORTED (0x3001). .dbt IV: a multiple of 512, 512-16384;
// .fpt: 1-32 (x 512) or 33-16384 bytes; otherwise DBIERR_INVALIDVALUE.
// Unknown property: DBIERR_INVALIDOPTPARAM (0x270A); a value that is no
// whole number or no level: DBIERR_INVALIDVALUE (0x2712).
// A table whose field widths and deletion flag do not add up to the
// header's record length (TableInfo::fields_record_length) is refused with
// DBIERR_RECLENMISMATCH (0x2306) by every request but a pack of a table
// without memo fields, which copies its records whole.
// Indexes: every index of the table is rebuilt for the new records, as for
// Pack; after a level change the production index takes the level's format
// (.mdx at levels 3-7, structural .cdx at 25; the file of the other format
// is removed in the same commit), after a driver change character tags of
// .mdx/.ndx files sort by the new driver. A tag the new format cannot hold
// is DBIERR_INDEXNOTSUPPORTED naming it. Also as Pack: missing indexes
// 0x220D, hard links 0x2407, corrupt data or memo 0x2301-0x2303, I/O and
// space codes.
// Progress: RestructureStep(11, "Table") when the new table is created,
// StepStart (dBASE) or PhaseStart (Paradox) for the copy of the records,
// RestructureStep(0, "") as records are processed, Percent at
// most once per whole percent, and a closing Message. `progress` and
// `stats` may be null. The context of an error: 0 the table's path, 1 the
// field or "record N, field NAME" where one is at fault.
Status Restructure(Env* env, const std::string& path, const RestructureRequest& request,
                   ProgressSink* progress, RestructureStats* stats);
Status Restructure(Env* env, const std::string& path, const OpenOptions& options,
                   const RestructureRequest& request, ProgressSink* progress,
                   RestructureStats* stats);

// Regenerates every index that belongs to the table (TableInfo::index_files)
// from its records: one pass over the data file feeds every tag's sorter
// (memory bounded, sorted runs spilled beside the table for large tables),
// then each file is written bottom-up in its own format to a temp and all
// of them are committed as one family (pack_protocol.md). Only index files
// are replaced; data and memo are not touched. An index file whose trees
// are damaged is rebuilt (that is what this is for); its definitions (file
// header and tag headers) must be readable, else its reader's code
// (DBIERR_INDEXCORRUPT 0x2305) naming it. A table without indexes: OK,
// nothing written. Deleted records are indexed, as dBASE keeps them. Takes
// the exclusive lock itself (busy: 0x2803). Codes also: DBIERR_NOSUCHINDEX
// (an index that belongs but is absent), DBIERR_INDEXNOTSUPPORTED (a key or
// FOR expression this engine cannot evaluate, naming file and tag), corrupt
// data 0x2301-0x2302, hard-linked index 0x2407, I/O and space codes.
// Progress: a PhaseStart per tag (an .ndx or .idx file is one tag; an .mdx
// or .cdx one per tag), in file order, then Percent in whole percents; the
// first phase also covers the pass over the records. A closing Message.
// `progress` and `stats` may be null.
Status RegenIndexes(Env* env, const std::string& path, const OpenOptions& options,
                    ProgressSink* progress, RegenStats* stats = nullptr);

}  // namespace kx::storage
