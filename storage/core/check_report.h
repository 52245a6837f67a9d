// CheckReport: what a table check found. Each problem names the file it is
// in, the place (a record, a memo block, an index tag and entry) and what is
// wrong; `code` is the corrupt code the problem would give an operation
// (header, file, memo or index corrupt). A check that finds nothing leaves
// `problems` empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::storage {

struct CheckProblem {
  std::uint16_t code = 0;
  std::string file;   // full path
  std::string place;  // "record 17, field NAME", "tag NAME, entry 12", "" for the whole file
  std::string what;
};

struct CheckReport {
  std::vector<CheckProblem> problems;
  std::uint32_t records = 0;       // records read
  std::uint64_t memos = 0;         // memos followed
  std::uint32_t index_tags = 0;    // tags compared with the records
  std::uint64_t index_keys = 0;    // keys compared
  std::uint64_t problems_left_out = 0;  // past the cap of one kind

  // Adds a problem unless `kind_count` (problems of this kind so far) has
  // reached the cap; counts the rest in problems_left_out.
  void Add(std::uint32_t* kind_count, CheckProblem problem) {
    if (++*kind_count > kMaxPerKind) {
      ++problems_left_out;
      return;
    }
    problems.push_back(std::move(problem));
  }
  static constexpr std::uint32_t kMaxPerKind = 20;
};

// Bytes as a problem shows them: quoted, printable ASCII as it is, any other
// byte as \xNN.
std::string ShownBytes(const std::uint8_t* p, std::size_t n);

}  // namespace kx::storage
