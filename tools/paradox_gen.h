// The Paradox side of gentable (gentable OUT.db --paradox ...): a table of
// customers like the dBASE one, at any level and block size, keyed on its
// first field or not, with a memo blob field, blocks filled to a chosen
// percent (tables grown by inserts are about 70 percent full), its
// primary index built when keyed and the secondary indexes asked for.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/paradox/index/px_index_create.h"
#include "storage/paradox/px_creator.h"
#include "storage/paradox/px_table.h"
#include "storage/paradox/px_values.h"

namespace gentable_paradox {

// Settings for Generate; each default holds unless the caller overrides it.
struct Options {
  unsigned long records = 0;
  unsigned long seed = 1;
  // Levels 5 and up give Id type 'I' and add Active; below that Id is 'N' and there is no Active
  // field.
  int level = 7;
  std::uint32_t block_size = 2048;
  std::string lang = "ascii";
  bool keyed = false;
  bool blob = false;
  // Passed through as spec.fill_percent, the percent of each block's capacity to fill.
  int fill = 100;
  std::vector<kx::storage::PxSecondarySpec> indexes;
};

// "FIELD[,FIELD...][:ci][:desc][:unique][:name=NAME]"; false when malformed.
inline bool ParseIndex(const std::string& text, kx::storage::PxSecondarySpec* out) {
  // Splits on ':'. For example "Id,Name:ci:name=ByName" gives {"Id,Name", "ci", "name=ByName"}:
  // the field list first, then options.
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t colon = text.find(':', at);
    // When no colon is left, colon - at is still a count past the end, so substr takes the rest of
    // the text.
    parts.push_back(text.substr(at, colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  for (std::size_t at = 0;;) {
    const std::size_t comma = parts[0].find(',', at);
    out->fields.push_back(parts[0].substr(at, comma - at));
    // A leading, trailing or doubled comma, or an empty field list, gives an empty name and is
    // refused.
    if (out->fields.back().empty()) return false;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Options may come in any order and may repeat, with a later name= replacing an earlier one;
  // "name=" with nothing after it, or any unknown word, is refused.
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const std::string& p = parts[k];
    if (p == "ci") out->case_insensitive = true;
    else if (p == "desc") out->descending = true;
    else if (p == "unique") out->unique = true;
    else if (p.rfind("name=", 0) == 0 && p.size() > 5) out->name = p.substr(5);
    else return false;
  }
  return true;
}

template <std::size_t N>
const char* PickFrom(const char* const (&list)[N], std::mt19937& rng) {
  return list[rng() % N];
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D>
kx::storage::Status Generate(const std::string& out, const Options& o, const char* const (&first)[A],
                             const char* const (&last)[B], const char* const (&city)[C],
                             const char* const (&words)[D]) {
  using namespace kx::storage;
  PxTableSpec spec;
  spec.level = o.level;
  spec.block_size = o.block_size;
  spec.lang_driver = o.lang;
  spec.key_fields = o.keyed ? 1 : 0;
  spec.fill_percent = o.fill;
  const bool modern = o.level >= 5;
  // Name and City lengths 24 and 16 match the widths that PutPxAlpha writes below.
  spec.fields = {{"Id", modern ? 'I' : 'N', 0}, {"Name", 'A', 24}, {"City", 'A', 16},
                 {"Balance", '$', 0},           {"Joined", 'D', 0}};
  if (modern) spec.fields.push_back({"Active", 'L', 0});
  if (o.blob) spec.fields.push_back({"Notes", 'M', 20});
  std::unique_ptr<PxTableBuilder> b;
  Status s = PxTableBuilder::Create(nullptr, out, spec, &b);
  if (!s.ok()) return s;
  std::mt19937 rng(static_cast<std::uint32_t>(o.seed));
  for (unsigned long r = 0; r < o.records && s.ok(); ++r) {
    // f walks the fields in spec.fields order, so every Put and SetBlob below must keep that order
    // and skip the same optional fields.
    int f = 0;
    if (modern) PutPxInteger(b->field(f++), 4, static_cast<std::int64_t>(r + 1));
    else PutPxDouble(b->field(f++), static_cast<double>(r + 1));
    const std::string name = std::string(PickFrom(first, rng)) + " " + PickFrom(last, rng);
    PutPxAlpha(b->field(f++), 24, name);
    PutPxAlpha(b->field(f++), 16, PickFrom(city, rng));
    // Balance ranges from -20000.00 to 79999.99 in cents.
    PutPxDouble(b->field(f++), static_cast<double>(rng() % 10000000) / 100.0 - 20000.0);
    // Joined is stored as a 4-byte day number; days stop at 28 so every month is valid, and years
    // run from 1985 to 2024.
    PutPxInteger(b->field(f++), 4,
                 PxDayNumber(1985 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 12),
                             1 + static_cast<int>(rng() % 28)));
    if (modern) PutPxLogical(b->field(f++), rng() % 5 != 0);
    if (o.blob) {
      std::string notes;
      if (rng() % 3 != 0) {
        // A third of records get empty notes; of the rest, one in eight has 1 to 400 words and the
        // others 1 to 40.
        const unsigned n = 1 + (rng() % 8 == 0 ? rng() % 400 : rng() % 40);
        for (unsigned k = 0; k < n; ++k) {
          if (k) notes += ' ';
          notes += PickFrom(words, rng);
        }
      }
      s = b->SetBlob(f++, reinterpret_cast<const std::uint8_t*>(notes.data()),
                     static_cast<std::uint32_t>(notes.size()));
      if (!s.ok()) break;
    }
    s = b->Append();
  }
  if (!s.ok()) return s;
  s = b->Finish();
  if (!s.ok()) return s;
  // Returns straight away, so the keyed branch below does not run; the list of names made is
  // dropped.
  if (!o.indexes.empty()) {  // the regeneration builds the primary index too
    std::vector<std::string> made;
    return AddPxSecondaryIndexes(nullptr, out, o.indexes, &made);
  }
  if (!o.keyed) return s;
  std::unique_ptr<PxTable> t;  // the primary index
  // Opened exclusively, and RegenIndexes builds the primary index; the table closes when t leaves
  // scope.
  s = PxTable::Open(nullptr, out, ShareMode::kExclusive, &t);
  RegenStats stats;
  if (s.ok()) s = t->RegenIndexes(nullptr, &stats);
  return s;
}

}  // namespace gentable_paradox
