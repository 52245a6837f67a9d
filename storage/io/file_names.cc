// Auxiliary file names: see file_names.h.
#include "storage/io/file_names.h"

#include <unistd.h>

#include <cstdlib>

#include "storage/io/env.h"

namespace kx::storage {
namespace {

// Checking the size first keeps the subtraction from wrapping when tail is longer than s, and an
// empty tail always matches.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string TempPathFor(const std::string& member_path) { return member_path + kTempSuffix; }

// For example, "D/CUST.DBF" gives "CUST" and "A.B.DBF" gives "A.B"; a name whose only dot is its
// first character, such as ".dbf", is returned whole rather than as an empty stem.
std::string TableStem(const std::string& data_path) {
  std::string base = BaseName(data_path);
  auto dot = base.find_last_of('.');
  return (dot == std::string::npos || dot == 0) ? base : base.substr(0, dot);
}

namespace {

// "T.~pk.ext" for the data file "T.ext" ("T.~pk" when it has no extension).
std::string CommitBase(const std::string& data_name) {
  auto dot = data_name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return data_name + kTempSuffix;
  // The extension keeps its own case and its dot, so "CUST.DBF" becomes "CUST.~pk.DBF".
  return data_name.substr(0, dot) + kTempSuffix + data_name.substr(dot);
}

// True for "<head><digit>[digits and dots]".
bool IsNumberedAfter(const std::string& head, const std::string& name) {
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
  // The first character after head must be a digit, so "head" followed by "new" or by nothing is
  // not numbered. Later characters may be digits or dots, so nested run names such as
  // "T.~pk.DBF.3.1" still match.
  if (name[head.size()] < '0' || name[head.size()] > '9') return false;
  for (std::size_t i = head.size(); i < name.size(); ++i) {
    if ((name[i] < '0' || name[i] > '9') && name[i] != '.') return false;
  }
  return true;
}

}  // namespace

std::string IntentPath(const std::string& data_path) {
  return JoinPath(DirName(data_path), CommitBase(BaseName(data_path)));
}

std::string IntentNewPath(const std::string& data_path) { return IntentPath(data_path) + ".new"; }

// For example, "D/T.DBF" with n = 3 gives "D/T.~pk.DBF.3".
std::string ScratchPathFor(const std::string& data_path, std::uint32_t n) {
  return IntentPath(data_path) + "." + std::to_string(n);
}

std::string LegacyIntentPath(const std::string& data_path) {
  // Only the stem is used and the extension is dropped, so "D/T.DBF" and "D/T.DB" give the same
  // "D/T.~pk".
  return JoinPath(DirName(data_path), TableStem(data_path) + kTempSuffix);
}

bool IsScratchOf(const std::string& data_name, const std::string& name) {
  // The comparison is case-sensitive, so a scratch name must spell the data file's extension
  // exactly as data_name does.
  return IsNumberedAfter(CommitBase(data_name) + ".", name);
}

bool IsIntentOf(const std::string& data_name, const std::string& name) {
  return name == CommitBase(data_name);
}

bool IsLegacyIntentOf(const std::string& data_name, const std::string& name) {
  return name == TableStem(data_name) + kTempSuffix;
}

bool IsLegacyLeftoverOf(const std::string& data_name, const std::string& name) {
  const std::string base = TableStem(data_name) + kTempSuffix;
  // The legacy intent "T.~pk" itself is not matched here; IsLegacyIntentOf covers that name.
  return name == base + ".new" || IsNumberedAfter(base + ".", name);
}

bool IsLeftoverOf(const std::string& data_name, const MemberKinds& kinds,
                  const std::string& name) {
  // The pending intent and scratch files are matched exactly, while member temps below are matched
  // with case ignored.
  if (name == CommitBase(data_name) + ".new" || IsScratchOf(data_name, name)) return true;
  const std::string stem = TableStem(data_name);
  const std::string suffix = kTempSuffix;
  // The length check leaves room for at least one extension character between "stem." and the
  // suffix. With stem "T" the name must be longer than 6 characters, so "T..~pk" is rejected.
  if (!EndsWith(name, suffix) || name.size() <= stem.size() + 1 + suffix.size()) return false;
  // Members may differ from the data file in case (CUST.DBF, cust.dbt).
  if (AsciiLower(name.substr(0, stem.size())) != AsciiLower(stem) || name[stem.size()] != '.') {
    return false;
  }
  // This is the text between "stem." and ".~pk". For "cust.dbt.~pk" with stem "CUST" it is "dbt".
  std::string ext = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - suffix.size());
  // A dot inside ext rejects another table's temp. "T.X.DBF.~pk" with stem "T" gives ext "X.DBF",
  // so it is not counted as a leftover.
  return ext.find('.') == std::string::npos && kinds.IsMember(AsciiLower(ext));
}

std::string CheckScratchPrefix() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated as if it were unset. The process id keeps concurrent checks from
  // sharing one prefix.
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kxcheck." + std::to_string(::getpid());
}

}  // namespace kx::storage
