/*
 * Gives each fuzz target a scratch folder per process, helpers that fill it with fixtures and
 * input parts, and readers that walk a table the way a user would. FreshScratch makes the folder
 * once with mkdtemp and registers its removal at exit, then empties it on each call. PutFile,
 * CopyBase and CopySource write into that folder, and SplitParts cuts one input into several
 * files. ReadDbaseTable and ReadParadoxTable run describe, check and a full record walk, tracing
 * each status only when KX_FUZZ_VERBOSE is set. LiveRecords returns record images for comparison
 * through FirstDifference, and Fail aborts so that the fuzzer reports it.
 */
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "storage/api/table_api.h"
#include "storage/api/table_check.h"
#include "storage/dbase/dbf_table.h"
#include "storage/io/env.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace kx::fuzz {
namespace {

using storage::Env;
using storage::Status;

// Empty until the first FreshScratch call; RemoveScratch reads it at exit.
std::string scratch_path;

// Names come in readdir's order, unsorted. A folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// Only files go: unlink fails on a subfolder and leaves it in place.
void EmptyDir(const std::string& dir) {
  for (const std::string& name : Entries(dir)) unlink((dir + "/" + name).c_str());
}

void RemoveScratch() {
  if (scratch_path.empty()) return;
  EmptyDir(scratch_path);
  rmdir(scratch_path.c_str());
}

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

const std::string& FreshScratch() {
  // Only the first call creates the folder and registers its removal, so the atexit handler is
  // added once.
  if (scratch_path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kxfuzz.XXXXXX";
    // mkdtemp replaces the XXXXXX in the pattern's own buffer, so pattern then holds the real
    // path.
    if (!mkdtemp(pattern.data())) Fail("cannot make a scratch folder under " + pattern);
    scratch_path = pattern;
    std::atexit(RemoveScratch);
  }
  EmptyDir(scratch_path);
  return scratch_path;
}

void PutFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

void CopySource(const std::string& relative, const std::string& dir, const std::string& as) {
  const std::string from = std::string(KX_SOURCE_DIR) + "/" + relative;
  std::ifstream in(from, std::ios::binary);
  // Checked first so that a missing fixture stops with its path, instead of being written as an
  // empty file.
  if (!in) Fail("missing fixture " + from);
  PutFile(dir + "/" + as, ReadWhole(from));
}

void CopyBase(const std::string& name, const std::string& dir) {
  const std::string base = std::string(KX_SOURCE_DIR) + "/tests/fuzz/base/" + name;
  const std::vector<std::string> files = Entries(base);
  // A missing folder and an empty one are treated alike, since Entries returns nothing for either.
  if (files.empty()) Fail("missing fixture folder " + base);
  for (const std::string& file : files) PutFile(dir + "/" + file, ReadWhole(base + "/" + file));
}

// At most `max` parts; the last keeps any further separators. With max 3,
// "a--KXPART--b--KXPART--c--KXPART--d" gives "a", "b" and "c--KXPART--d". A max of 0 or 1 returns
// the whole input. There is always at least one part, possibly empty. The views point into `data`,
// which must outlive them.
std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size,
                                         std::size_t max) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max) {
    const std::size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  parts.push_back(rest);
  return parts;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  // Keyed by name in a map, so two snapshots compare name by name whatever order readdir gave.
  for (const std::string& name : Entries(dir)) files[name] = ReadWhole(dir + "/" + name);
  return files;
}

namespace {

// Every live record of a dBASE table, memos resolved; `all` reads the
// deleted ones too.
Status DbaseRecords(const std::string& path, bool all, std::vector<std::string>* out) {
  // Open, the deleted count and the record walk run in that order; the first status that is not OK
  // is returned.
  std::unique_ptr<storage::DbfTable> table;
  Status s = storage::DbfTable::Open(Env::Default(), path, storage::ShareMode::kShared, &table);
  if (!s.ok()) return s;
  std::uint32_t deleted = 0;
  s = table->CountDeleted(&deleted);
  if (!s.ok()) return s;
  const std::size_t reclen = table->header().record_length;
  return table->ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) {
    // The first byte is the record's deletion flag.
    if (!all && rec[0] == storage::DbfHeader::kDeleted) return Status::OK();
    std::string image(reinterpret_cast<const char*>(rec), reclen);
    for (const storage::DbfField& f : table->header().fields) {
      if (!f.is_memo) continue;
      bool present = false;
      std::string memo;
      Status m = table->ReadMemoField(rec, f, &present, &memo);
      if (!m.ok()) return m;
      // The memo pointer bytes become '#' so that images compare by memo content and not by block
      // number. A 10-byte memo field becomes ten '#', and the image gains "|a memo", or "|-" when
      // no memo is present.
      image.replace(f.offset, f.length, std::string(f.length, '#'));
      image += present ? "|" + memo : "|-";
    }
    if (out) out->push_back(std::move(image));
    return Status::OK();
  });
}

// A blob field ends in this many descriptor bytes; the bytes before them are the leader, and
// shorter fields are skipped.
constexpr int kBlobDescriptor = 10;

Status ParadoxRecords(const std::string& path, std::vector<std::string>* out) {
  Env* env = Env::Default();
  std::unique_ptr<storage::PxTable> table;
  Status s = storage::PxTable::Open(env, path, storage::ShareMode::kShared, &table);
  if (!s.ok()) return s;
  const storage::PxHeader& h = table->header();
  storage::ScopedFd blob_fd;
  std::unique_ptr<storage::MbReader> blobs;
  // The blob file is opened only when the table names one. ScopedFd closes it when the function
  // returns, and its header is checked before any read.
  if (!table->members().blob.empty()) {
    storage::Fd fd;
    s = env->Open(table->members().blob, false, &fd);
    if (!s.ok()) return s;
    blob_fd = storage::ScopedFd(env, fd);
    storage::FileStat st;
    s = env->Stat(fd, &st);
    if (!s.ok()) return s;
    blobs = std::make_unique<storage::MbReader>(env, fd, st.size);
    s = blobs->CheckHeader();
    if (!s.ok()) return s;
  }
  storage::PxDataReader reader(env, table->lock()->fd(), h, table->file_size());
  std::vector<std::uint8_t> contents;
  return reader.ForEach([&](std::span<const std::uint8_t> rec, std::uint16_t) {
    std::string image(reinterpret_cast<const char*>(rec.data()), rec.size());
    for (const storage::PxField& f : h.fields) {
      if (!storage::IsBlobType(f.type) || f.bytes < kBlobDescriptor) continue;
      // The value, wherever it lies: a short one may live in the leader
      // (the descriptor's pointer 0) or in a block, and a pack may move it.
      const std::uint32_t leader = f.bytes - kBlobDescriptor;
      // The descriptor sits after the leader. For a 15-byte field the leader is 5 bytes, so a
      // reference with pointer 0 and length 3 is read from the field's first 3 bytes.
      const storage::BlobRef ref = storage::ParseBlobRef(rec.data() + f.offset + leader);
      image.replace(f.offset, f.bytes, std::string(f.bytes, '#'));
      if (ref.length == 0) {
        // An empty value appends a bare "|", unlike the dBASE walk's "|-" for a missing memo.
        image += "|";
        continue;
      }
      if (ref.pointer == 0 && ref.length <= leader) {
        image += "|" + std::string(reinterpret_cast<const char*>(rec.data() + f.offset), ref.length);
        continue;
      }
      // A value that lives in a block needs the blob file; without one the walk stops with a
      // memo-corrupt status.
      if (!blobs) return Status::Error(storage::DBIERR_MEMOCORRUPT, "no blob file", path);
      Status b = blobs->Read(ref, &contents);
      if (!b.ok()) return b;
      image += "|" + std::string(contents.begin(), contents.end());
    }
    if (out) out->push_back(std::move(image));
    return Status::OK();
  });
}

// Matches the extension case-blind: "T.DB" counts, "T.dbf" does not, and a path with no dot gives
// an empty extension.
bool IsParadox(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "db";
}

// With KX_FUZZ_VERBOSE set, what each step answered (to see what a corpus
// reaches).
void Trace(const char* step, const Status& s) {
  // Static, so the environment is read only once per process.
  static const bool verbose = std::getenv("KX_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "  %s: 0x%04X %s\n", step, s.code(), s.message().c_str());
}

void DescribeAndCheck(const std::string& path) {
  storage::TableInfo info;
  // The Describe status is only traced. The checker's first problem is traced only when the check
  // itself ran without error.
  Trace("describe", storage::Describe(nullptr, path, &info));
  storage::CheckReport report;
  Status s = storage::CheckTable(nullptr, path, storage::OpenOptions(), &report);
  Trace("check", s);
  if (s.ok() && !report.problems.empty())
    Trace("check found", Status::Error(report.problems[0].code, report.problems[0].what));
}

}  // namespace

void ReadDbaseTable(const std::string& path) {
  DescribeAndCheck(path);
  // Reads deleted records too and keeps no images; only reaching every record matters.
  Trace("records", DbaseRecords(path, true, nullptr));
}

void ReadParadoxTable(const std::string& path) {
  DescribeAndCheck(path);
  Trace("records", ParadoxRecords(path, nullptr));
}

void RegenIndexes(const std::string& path) {
  Trace("regen", storage::RegenIndexes(nullptr, path, storage::OpenOptions(), nullptr, nullptr));
}

void FuzzDbaseIndexFile(const std::string& ext, const std::uint8_t* data, std::size_t size) {
  const std::string& dir = FreshScratch();
  // The fixtures go in first, so the input written as T.<ext> replaces any fixture file of that
  // name.
  CopyBase(ext, dir);
  PutFile(dir + "/T." + ext, {reinterpret_cast<const char*>(data), size});
  ReadDbaseTable(dir + "/T.dbf");
  RegenIndexes(dir + "/T.dbf");
}

storage::Status LiveRecords(const std::string& path, std::vector<std::string>* out) {
  out->clear();
  // The dBASE walk here skips deleted records, matching what the Paradox walk returns.
  return IsParadox(path) ? ParadoxRecords(path, out) : DbaseRecords(path, false, out);
}

// The first record that differs is reported with its byte position and both bytes in hex. For
// {"AB"} and {"AC"} this gives "record 1 of 1/1, byte 1 (lengths 2/2): 42 vs 43". Past the end of
// the shorter record, its byte prints as 00. When every shared record matches, only the counts are
// reported.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::string counts = std::to_string(a.size()) + "/" + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    std::size_t at = 0;
    while (at < a[i].size() && at < b[i].size() && a[i][at] == b[i][at]) ++at;
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%02X vs %02X",
                  at < a[i].size() ? static_cast<unsigned char>(a[i][at]) : 0u,
                  at < b[i].size() ? static_cast<unsigned char>(b[i][at]) : 0u);
    return "record " + std::to_string(i + 1) + " of " + counts + ", byte " + std::to_string(at) +
           " (lengths " + std::to_string(a[i].size()) + "/" + std::to_string(b[i].size()) +
           "): " + bytes;
  }
  return "record counts " + counts;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  // abort runs no atexit handlers and flushes nothing, so the message is flushed first. The
  // scratch folder stays behind for inspection.
  std::fflush(stderr);
  std::abort();
}

}  // namespace kx::fuzz
