/*
 * Copies a table's whole family of files into a folder while the table is held open shared.
 * CopyFamily describes the table through a DescribedTable, and Members turns that description into
 * the list of files. Each file is then copied and compared byte for byte with its original by
 * SameBytes. With no_overwrite, every target name is checked before the first copy is made.
 */
#include "cli/family_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/described_table.h"

namespace kx::cli {
namespace fs = std::filesystem;
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Reads both files in 64 KiB chunks. They are equal only if every chunk has the same length and
// bytes and both end together. A file that cannot be opened counts as different.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[1 << 16], bb[1 << 16];
  while (true) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount()) return false;
    if (fa.gcount() == 0) return true;
    if (!std::equal(ba, ba + fa.gcount(), bb)) return false;
  }
}

// The family's files, described with the table held shared.
std::vector<fs::path> Members(const KxTableInfo& info) {
  std::vector<fs::path> files{info.path};
  if (!info.memo_file.empty()) files.emplace_back(info.memo_file);
  for (const auto& i : info.index_files) files.emplace_back(i);
  fs::path data(info.path);
  const std::string stem = Lower(data.stem().string());
  std::error_code ec;
  // A folder that cannot be listed leaves its error in ec and adds no entries.
  for (const auto& e : fs::directory_iterator(data.parent_path(), ec)) {
    // The stem is compared case-insensitively, so CUST.DBF also takes in cust.inf.
    if (!e.is_regular_file(ec) || Lower(e.path().stem().string()) != stem) continue;
    const std::string ext = Lower(e.path().extension().string());
    if (ext.find('~') != std::string::npos || ext == ".lck") continue;  // temps and locks are no members
    // Files the description already named are not added a second time.
    if (std::find(files.begin(), files.end(), e.path()) == files.end()) files.push_back(e.path());
  }
  return files;
}

}  // namespace

bool CopyFamily(const std::string& table, const std::vector<std::string>& index_files,
                const std::string& dir, bool no_overwrite, std::vector<std::string>* copied,
                std::string* problem) {
  // The object lives until return, so the shared hold lasts through every copy and comparison.
  DescribedTable described(table, index_files);  // held shared while the files are copied
  bool ok = described.result() == 0;
  if (!ok) {
    char text[DBIMAXMSGLEN + 1] = {};
    DbiGetErrorString(described.result(), text);
    *problem = std::string("cannot read the table: ") + text;
  }
  std::vector<fs::path> files = ok ? Members(described.info()) : std::vector<fs::path>{};
  for (const auto& f : files) {
    if (no_overwrite && fs::exists(fs::path(dir) / f.filename())) {
      *problem = (fs::path(dir) / f.filename()).string() + " exists already; it is not overwritten";
      ok = false;
      break;
    }
  }
  // The loop stops at the first failed copy or comparison.
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    fs::path to = fs::path(dir) / files[i].filename();
    std::error_code ec;
    fs::copy_file(files[i], to, fs::copy_options::overwrite_existing, ec);
    // The path is recorded as soon as the copy itself succeeds, before the comparison.
    if (!ec) copied->push_back(to.string());
    if (ec || !SameBytes(files[i], to)) {
      *problem = "copying " + files[i].string() + " to " + to.string() + " failed" +
                 (ec ? ": " + ec.message() : ": the copy differs from the original");
      ok = false;
    }
  }
  return ok;
}

}  // namespace kx::cli
