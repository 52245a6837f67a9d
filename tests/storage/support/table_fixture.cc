// Storage test fixtures: see table_fixture.h.
#include "tests/storage/support/table_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "storage/api/table_writer.h"
#include "storage/dbase/dbf_table.h"
#include "storage/io/file_names.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace kx::storage::testing {
namespace {

// Folds each byte into h in FNV-1a fashion (xor the byte, then multiply by the 64-bit FNV prime),
// so callers chain calls by passing the last result back in; the hash depends on byte order, not
// only on which bytes occur.
std::uint64_t Mix(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Removes depth-first: every entry of a folder is deleted before rmdir is tried on it, and
// failures are ignored, so whatever cannot be removed is left in place.
void RemoveTree(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (d != nullptr) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = path + "/" + n;
      struct stat st;
      // lstat rather than stat, so a symlink to a folder is unlinked as a link and its target is
      // never entered.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(p);
      } else {
        unlink(p.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

}  // namespace

ScratchDir::ScratchDir(const std::string& parent) {
  const char* tmp = std::getenv("TMPDIR");
  // An explicit parent wins; otherwise a set, non-empty TMPDIR; otherwise /tmp.
  std::string base = !parent.empty() ? parent : tmp != nullptr && *tmp ? tmp : "/tmp";
  std::string tmpl = base + "/kxstorage.XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder; on failure the constructor
  // throws, path_ stays unset and the destructor never runs.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

Status MakeTable(const std::string& path, const GenOptions& layout) {
  TableLayout t;
  t.level = layout.level;
  t.memo_block_size = layout.block_size;
  t.lang_driver = layout.lang;
  t.fields = {{"NAME", 'C', 24, 0}, {"QTY", 'N', 8, 0}, {"PRICE", 'N', 10, 2},
              {"SINCE", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  // Level 3 gets no F field, and the value loop below skips RATIO under the same test, so values
  // keep lining up with fields.
  if (layout.level != 3) t.fields.push_back({"RATIO", 'F', 12, 4});
  if (layout.memo) t.fields.push_back({"NOTES", 'M', 10, 0});
  std::unique_ptr<TableWriter> w;
  Status s = CreateTable(nullptr, path, t, &w);
  if (!s.ok()) return s;
  // Every value comes from this one seeded generator in a fixed order of draws, so the same
  // GenOptions always rebuild the same table; an extra or reordered draw shifts every later value.
  std::mt19937 rng(layout.seed);
  for (std::uint32_t i = 0; i < layout.records; ++i) {
    std::vector<std::string> v;
    v.push_back("Name " + std::to_string(i) + "-" + std::to_string(rng() % 1000) +
                layout.extra_text);
    v.push_back(std::to_string(rng() % 100000));
    char price[32];
    std::snprintf(price, sizeof price, "%.2f", (rng() % 1000000) / 100.0);
    v.push_back(price);
    char date[16];
    // Days stop at 28, so each month/day pair is a valid date; years run 1990 to 2024.
    std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned(1990 + rng() % 35), unsigned(1 + rng() % 12),
                  unsigned(1 + rng() % 28));
    v.push_back(date);
    v.push_back(rng() % 2 ? "T" : "F");
    if (layout.level != 3) {
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.4f", (rng() % 100000) / 1000.0);
      v.push_back(ratio);
    }
    if (layout.memo) {
      // One draw in four gives an empty memo; otherwise a second draw picks 0..max_memo letters.
      std::uint32_t len = rng() % 4 == 0 ? 0 : rng() % (layout.max_memo + 1);
      std::string memo;
      for (std::uint32_t k = 0; k < len; ++k) {
        // extra_text goes in before letters 0, 97, 194, ..., so a memo ends up longer than len:
        // with len 200 and four bytes of extra_text it holds 212 bytes.
        if (!layout.extra_text.empty() && k % 97 == 0) memo += layout.extra_text;
        memo.push_back(static_cast<char>('a' + (i + k) % 26));
      }
      v.push_back(memo);
    }
    // A draw of 0..99 against deleted_pct: 100 deletes every record, 0 none.
    bool deleted = static_cast<int>(rng() % 100) < layout.deleted_pct;
    s = w->Append(v, deleted);
    if (!s.ok()) return s;
  }
  return w->Finish();
}

// A Paradox table's image: every record along the chain, blobs by value
// (Paradox keeps no deleted records, so live and all are the same).
static Status ReadParadoxImage(Env* env, const std::string& path, TableImage* out) {
  std::unique_ptr<PxTable> t;
  Status s = PxTable::Open(env, path, ShareMode::kShared, &t);
  if (!s.ok()) return s;
  out->version = t->header().version;
  ScopedFd blob_fd;
  std::unique_ptr<MbReader> blobs;
  // A table without a blob member gets no reader; a record whose blob is stored outside then fails
  // below.
  if (!t->members().blob.empty()) {
    Fd fd;
    s = env->Open(t->members().blob, false, &fd);
    if (!s.ok()) return s;
    blob_fd = ScopedFd(env, fd);
    FileStat st;
    s = env->Stat(fd, &st);
    if (!s.ok()) return s;
    blobs = std::make_unique<MbReader>(env, fd, st.size);
  }
  std::vector<PxField> fields = t->header().fields;
  // The header's field list is laid out again here to fill in each field's offset within a record
  // before the loop reads at f.offset.
  LayoutPxFields(&fields);
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::vector<std::uint8_t> value;
  PxDataReader reader(env, t->lock()->fd(), t->header(), t->file_size());
  s = reader.ForEach([&](std::span<const std::uint8_t> rec, std::uint16_t) -> Status {
    ++out->records;
    for (const PxField& f : fields) {
      const std::uint8_t* p = rec.data() + f.offset;
      if (!IsBlobType(f.type)) {
        h = Mix(h, p, f.bytes);
        continue;
      }
      // The last 10 bytes of a blob field hold its reference; pointer 0 means the value sits
      // inline at the field's start, ref.length bytes long, otherwise it is read from the blob
      // file.
      const BlobRef ref = ParseBlobRef(p + f.size - 10);
      value.assign(p, p + (ref.pointer == 0 ? ref.length : 0));
      if (ref.pointer != 0) {
        if (blobs == nullptr) return Status::Error(DBIERR_NOMEMOFILE, "blob file missing", path);
        Status r = blobs->Read(ref, &value);
        if (!r.ok()) return r;
      }
      h = Mix(h, value.data(), value.size());
    }
    return Status::OK();
  });
  // Every record read is counted as live, so live always equals records and live_hash equals
  // signature for Paradox.
  out->live = out->records;
  out->signature = out->live_hash = h;
  return s;
}

Status ReadImage(Env* env, const std::string& path, TableImage* out) {
  *out = TableImage();
  {
    const std::string base = BaseName(path);
    const auto dot = base.find_last_of('.');
    // Only an extension of "db" in any case goes to the Paradox reader; "T.DBF" lowers to "dbf"
    // and falls through to dBASE.
    if (dot != std::string::npos && AsciiLower(base.substr(dot + 1)) == "db") {
      return ReadParadoxImage(env == nullptr ? Env::Default() : env, path, out);
    }
  }
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(env == nullptr ? Env::Default() : env, path, ShareMode::kShared, &t);
  if (!s.ok()) return s;
  const DbfHeader& h = t->header();
  out->version = h.version;
  std::uint64_t sig = 0xcbf29ce484222325ull, live = 0xcbf29ce484222325ull;
  std::string memo;
  s = t->ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) -> Status {
    bool is_live = rec[0] != DbfHeader::kDeleted;
    ++out->records;
    if (is_live) ++out->live;
    // The signature takes the deletion flag byte; live_hash never does, so a pack that only drops
    // deleted records keeps live_hash.
    sig = Mix(sig, rec, 1);
    for (const DbfField& f : h.fields) {
      if (f.is_memo) {
        bool present = false;
        Status r = t->ReadMemoField(rec, f, &present, &memo);
        if (!r.ok()) return r;
        // The tag tells an absent memo from a present but empty one, which hash the same bytes
        // otherwise.
        char tag = present ? 'P' : '-';
        sig = Mix(Mix(sig, &tag, 1), memo.data(), memo.size());
        if (is_live) live = Mix(Mix(live, &tag, 1), memo.data(), memo.size());
      } else {
        sig = Mix(sig, rec + f.offset, f.length);
        if (is_live) live = Mix(live, rec + f.offset, f.length);
      }
    }
    return Status::OK();
  });
  out->signature = sig;
  out->live_hash = live;
  return s;
}

std::string SourcePath(const std::string& relative) {
  return std::string(KX_SOURCE_DIR) + "/" + relative;
}

void CopyFile(const std::string& from, const std::string& to) { WriteBytes(to, ReadBytes(from)); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws rather than returning an empty string, so an absent file is never mistaken for an empty
  // one.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream check comes after the write, so it catches a failed open as well as a short write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::uint64_t InodeOf(const std::string& path) {
  struct stat st;
  // 0 stands for a file that cannot be stat'ed.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // Matches ".~pk" anywhere in the name, so both scratch names like "T.~pk.DBF.3000" and temps
    // like "T.INF.~pk" are listed.
    if (n.find(".~pk") != std::string::npos) out.push_back(n);
  }
  closedir(d);
  return out;
}

DirSnapshot Snapshot(const std::string& dir) {
  DirSnapshot out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    struct stat st;
    // Only regular files are kept, so ".", "..", subfolders and symlinks never enter a snapshot.
    if (lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      out.emplace_back(n, ReadBytes(dir + "/" + n));
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());  // comparable whatever order the directory lists
  return out;
}

void Restore(const std::string& dir, const DirSnapshot& snap) {
  // Every regular file now present is deleted first, so files created since the snapshot go and
  // the snapshot's files are written afresh; subfolders are left alone.
  for (const auto& entry : Snapshot(dir)) unlink((dir + "/" + entry.first).c_str());
  for (const auto& [name, bytes] : snap) WriteBytes(dir + "/" + name, bytes);
}

FolderState Capture(const std::string& dir) {
  FolderState state;
  state.files = Snapshot(dir);
  for (const auto& entry : state.files) {
    state.inodes.emplace_back(entry.first, InodeOf(dir + "/" + entry.first));
  }
  return state;
}

bool Unchanged(const std::string& dir, const FolderState& before, std::string* why) {
  FolderState now = Capture(dir);
  // Names in one folder are unique, so equal counts plus every old name found means no new name
  // appeared.
  if (now.files.size() != before.files.size()) {
    *why = "files appeared or disappeared";
    return false;
  }
  for (const auto& [name, bytes] : before.files) {
    bool found = false;
    for (const auto& [now_name, now_bytes] : now.files) {
      if (now_name != name) continue;
      found = true;
      if (now_bytes != bytes) {
        *why = name + " changed";
        return false;
      }
    }
    if (!found) {
      *why = name + " is gone";
      return false;
    }
  }
  // Inodes are checked last: a file swapped in by rename with identical bytes passes the byte
  // check and is caught only here.
  for (const auto& [name, inode] : before.inodes) {
    if (InodeOf(dir + "/" + name) != inode) {
      *why = name + " was replaced";
      return false;
    }
  }
  return true;
}

int OpenFdCount() {
  int n = 0;
  // The count includes ".", ".." and the descriptor opendir itself holds, so it is only meaningful
  // compared with another call; -1 when /proc is unavailable.
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

}  // namespace kx::storage::testing
