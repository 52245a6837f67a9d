// Paradox test helpers: see px_test_util.h.
#include "tests/paradox/support/px_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace fs = std::filesystem;

namespace kx::storage::test {

// Samples are read from the source tree and never written; tests work on copies.
std::string PxSampleDir() { return std::string(KX_SOURCE_DIR) + "/tests/data/paradox"; }

// The folder is wiped and recreated on each call, so every caller starts empty. Reusing a name
// discards the earlier contents.
std::string PxScratchDir(const std::string& name) {
  const fs::path dir = fs::path(KX_BINARY_DIR) / "scratch" / "paradox" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Copies the named table and every file in its folder with the same stem, ignoring case, whose
// extension is listed in exts. A first entry of "*" takes them all, and the table itself is always
// copied. Returns the copy's path under its original file name.
std::string CopyPxTable(const std::string& rel, const std::string& dir,
                        const std::vector<std::string>& exts) {
  const fs::path src = fs::path(PxSampleDir()) / rel;
  const std::string stem = AsciiLower(src.stem().string());
  for (const auto& e : fs::directory_iterator(src.parent_path())) {
    const std::string name = e.path().filename().string();
    if (AsciiLower(e.path().stem().string()) != stem) continue;
    std::string ext = AsciiLower(e.path().extension().string());
    // Drops the leading dot, so ".MB" compares as "mb".
    if (!ext.empty()) ext = ext.substr(1);
    const bool all = !exts.empty() && exts.front() == "*";
    if (e.path() != src && !all && std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
    fs::copy_file(e.path(), fs::path(dir) / name, fs::copy_options::overwrite_existing);
  }
  return (fs::path(dir) / src.filename()).string();
}

// Reads the whole file. A missing or empty file gives an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string PxlibDump(const std::string& path) {
#ifdef KX_PXDUMP
  // The output file sits beside the table, takes both stdout and stderr, and is removed after
  // reading. A non-zero exit prefixes the text with "pxlib refused: ".
  const std::string out = path + ".pxdump";
  const std::string cmd = std::string("'") + KX_PXDUMP + "' '" + path + "' > '" + out + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string text = ReadFileBytes(out);
  fs::remove(out);
  return rc == 0 ? text : "pxlib refused: " + text;
#else
  // Without the tool the result is empty, and callers skip their pxlib checks on that.
  return std::string();
#endif
}

// Every .db file, in any case, found anywhere under the sample folder, as relative paths sorted to
// give stable test names.
std::vector<std::string> PxSampleTables() {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(PxSampleDir())) {
    if (AsciiLower(e.path().extension().string()) != ".db") continue;
    out.push_back(fs::relative(e.path(), PxSampleDir()).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each record as one string. Non-blob fields add their raw bytes in field order; blob fields add
// "type:length:" and then the value, taken from the record when it is stored inline or from the
// blob file otherwise.
Status ReadPxContent(const std::string& path, std::vector<std::string>* records) {
  Env* env = Env::Default();
  std::unique_ptr<PxTable> t;
  Status s = PxTable::Open(env, path, ShareMode::kShared, &t);
  if (!s.ok()) return s;
  ScopedFd blob_fd;
  std::unique_ptr<MbReader> blobs;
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
  LayoutPxFields(&fields);
  records->clear();
  PxDataReader reader(env, t->lock()->fd(), t->header(), t->file_size());
  return reader.ForEach([&](std::span<const std::uint8_t> rec, std::uint16_t) -> Status {
    std::string out;
    for (const PxField& f : fields) {
      const char* p = reinterpret_cast<const char*>(rec.data() + f.offset);
      if (!IsBlobType(f.type)) {
        out.append(p, f.bytes);
        continue;
      }
      // The blob reference takes the last 10 bytes of the field, and the inline leader comes
      // before it; a 20-byte field has a 10-byte leader.
      const std::uint32_t leader = f.size - 10;
      BlobRef ref = ParseBlobRef(rec.data() + f.offset + leader);
      out += std::to_string(f.type) + ":" + std::to_string(ref.length) + ":";
      if (ref.length == 0) continue;
      // A zero pointer means the value is in the leader, so its bytes are read from the start of
      // the field.
      if (ref.pointer == 0) {
        out.append(p, ref.length);
        continue;
      }
      // A value that needs the blob file when the table has none fails the whole read with
      // DBIERR_NOMEMOFILE.
      if (blobs == nullptr) return Status::Error(DBIERR_NOMEMOFILE, "no blob file");
      std::vector<std::uint8_t> value;
      Status bs = blobs->Read(ref, &value);
      if (!bs.ok()) return bs;
      out.append(value.begin(), value.end());
    }
    records->push_back(std::move(out));
    return Status::OK();
  });
}

}  // namespace kx::storage::test
