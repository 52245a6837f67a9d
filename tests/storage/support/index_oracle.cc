// The index oracle: see index_oracle.h.
#include "tests/storage/support/index_oracle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "storage/dbase/dbf_table.h"
#include "storage/dbase/index/index_key_codec.h"
#include "storage/dbase/index/index_reader.h"
#include "storage/dbase/index_plan.h"
#include "storage/io/file_names.h"

namespace kx::storage::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The stored key of one record for a tag, in the file's encoding.
Bytes Encode(const PlannedTag& tag, IndexFormat format, const DbfHeader& h,
             const std::string& record) {
  // A key that fails to evaluate comes back empty instead of as an error.
  const auto* rec = reinterpret_cast<const unsigned char*>(record.data());
  KeyValue v;
  if (!tag.key->Evaluate(rec, &v).ok()) return {};
  // Eight bytes hold the double encodings. The MDX numeric branch resizes the buffer to the BCD
  // length, and the character and logical branches build their own.
  Bytes out(8);
  switch (tag.def.key_type) {
    case IndexKeyType::kCharacter: return Bytes(v.bytes.begin(), v.bytes.end());
    // Logical keys are stored as a single 'T' or 'F' byte.
    case IndexKeyType::kLogical: return Bytes{static_cast<std::uint8_t>(v.logical ? 'T' : 'F')};
    case IndexKeyType::kNumeric:
      if (format == IndexFormat::kMdx) {
        out.resize(kMdxBcdLength);
        // When number_field is 0 or more, the BCD is built from the field's text, taken at its
        // offset and length in the record, rather than from the evaluated double.
        if (tag.number_field >= 0) {
          const DbfField& f = h.fields[tag.number_field];
          EncodeMdxBcdFromText(std::string_view(record.data() + f.offset, f.length), out.data());
        } else {
          EncodeMdxBcdFromDouble(v.number, out.data());
        }
        return out;
      }
      // Numeric keys outside MDX get the same double encodings as dates and every other type.
      [[fallthrough]];
    default:
      // CDX stores EncodeOrderedDouble's form. Every other format stores the plain little-endian
      // double.
      if (format == IndexFormat::kCdx) EncodeOrderedDouble(v.number, out.data());
      else PutDoubleLE(v.number, out.data());
      return out;
  }
}

// Number reverses Encode's choice. CDX keys of any type go through DecodeOrderedDouble, MDX
// numeric keys are read as BCD, and everything else is read as a little-endian double.
double Number(const Bytes& k, IndexFormat format, IndexKeyType type) {
  if (format == IndexFormat::kCdx) return DecodeOrderedDouble(k.data());
  if (format == IndexFormat::kMdx && type == IndexKeyType::kNumeric) return DecodeMdxBcd(k.data());
  return GetDoubleLE(k.data());
}

// <0, 0, >0 in the tag's stored order, ignoring record numbers.
int Compare(const Bytes& a, const Bytes& b, const PlannedTag& tag, IndexFormat format,
            const Collation& collation) {
  int c = 0;
  const IndexKeyType type = tag.def.key_type;
  // Numeric and date keys compare by decoded value, so two encodings of the same number compare
  // equal.
  if (type == IndexKeyType::kNumeric || type == IndexKeyType::kDate) {
    const double x = Number(a, format, type), y = Number(b, format, type);
    c = x < y ? -1 : x > y ? 1 : 0;
  } else if (type == IndexKeyType::kCharacter && format != IndexFormat::kCdx) {
    c = collation.Compare(std::span<const std::uint8_t>(a), std::span<const std::uint8_t>(b));
  } else {
    // Logical keys, and character keys in CDX, compare bytewise over the shorter length. A key
    // that is a prefix of the other therefore compares equal.
    c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  }
  // Only MDX flips the sign for descending tags. Other formats keep the ascending comparison even
  // when descending is set.
  return tag.def.descending && format == IndexFormat::kMdx ? -c : c;
}

// The enumerator's value is used directly as the type letter.
char TypeLetter(IndexKeyType t) { return static_cast<char>(t); }

// Rebuilds tag i from the definition stored in the index file and derives the records it must
// hold. It then walks the tag and checks each entry against the records. It returns an empty
// string when everything agrees, otherwise one line naming the first problem. Each walked entry
// adds 1 to *keys.
std::string CheckTag(IndexFileReader* reader, std::size_t i, IndexFormat format,
                     const DbfHeader& h, const std::vector<std::string>& records,
                     std::uint64_t* keys) {
  const IndexTagInfo& info = reader->tags()[i];
  IndexTagDef def;
  def.name = info.name;
  def.key_expression = info.key_expression;
  def.for_expression = info.for_expression;
  def.unique = info.unique;
  def.descending = info.descending;
  PlannedTag tag;
  // Compiling the stored key and FOR expressions against the table header gives the evaluators
  // that Encode and the filter use.
  Status s = PlanTag(def, format, h, &tag);
  if (!s.ok()) return "tag " + info.name + " does not compile: " + s.message();
  reader->DeclareKeyType(i, TypeLetter(tag.def.key_type));
  const Collation& collation = TableCollation(h);

  // The records the tag must hold, in record order.
  std::vector<std::uint32_t> expected;
  std::vector<Bytes> kept;
  // Record numbers start at 1, so record r is records[r - 1].
  for (std::uint32_t r = 1; r <= records.size(); ++r) {
    const auto* rec = reinterpret_cast<const unsigned char*>(records[r - 1].data());
    if (tag.filter != nullptr) {
      KeyValue f;
      // A record is left out if its filter fails to evaluate or yields false.
      if (!tag.filter->Evaluate(rec, r, &f).ok() || !f.logical) continue;
    }
    // For unique tags, only the first record in record order with a given key is expected. Later
    // records whose keys compare equal to a kept one are skipped.
    if (info.unique) {
      Bytes k = Encode(tag, format, h, records[r - 1]);
      bool seen = false;
      for (const Bytes& o : kept) seen = seen || Compare(o, k, tag, format, collation) == 0;
      if (seen) continue;
      kept.push_back(k);
    }
    expected.push_back(r);
  }

  std::vector<std::uint32_t> walked;
  Bytes prev;
  std::uint32_t prev_recno = 0;
  std::string problem;
  // Each entry is checked in turn: the record number must be in range, the key must match a fresh
  // encoding of that record byte for byte, and the entry must not sort before the previous one.
  // Equal keys must come in ascending record number, so equal keys from records 7 and then 3 are
  // reported out of order.
  s = reader->Walk(i, [&](const std::uint8_t* key, std::size_t length, std::uint32_t recno) {
    Bytes k(key, key + length);
    if (recno == 0 || recno > records.size()) {
      problem = "record number " + std::to_string(recno) + " out of range";
    } else if (Encode(tag, format, h, records[recno - 1]) != k) {
      problem = "key of record " + std::to_string(recno) + " differs from its record's";
    } else if (!walked.empty()) {
      int c = Compare(prev, k, tag, format, collation);
      if (c > 0 || (c == 0 && prev_recno >= recno)) {
        problem = "keys out of order at record " + std::to_string(recno);
      }
    }
    walked.push_back(recno);
    prev = std::move(k);
    prev_recno = recno;
    ++*keys;
    // A non-OK status stops the walk at the first problem. problem keeps its text, so it is
    // reported ahead of the walk's own status.
    return problem.empty() ? Status::OK() : Status::Error(1, problem);
  });
  if (!problem.empty()) return "tag " + info.name + ": " + problem;
  if (!s.ok()) return "tag " + info.name + ": walk: " + s.message();
  // Once sorted, the walked numbers can be compared with expected, which is already in record
  // order. A record walked twice, or one left out, makes the two differ.
  std::sort(walked.begin(), walked.end());
  if (walked != expected) {
    return "tag " + info.name + " holds " + std::to_string(walked.size()) + " records, " +
           std::to_string(expected.size()) + " expected";
  }
  return {};
}

// Opens the table shared and copies record_length bytes of each record into *records, in the order
// ForEachRecord yields them. CheckTag indexes that vector by record number.
Status OpenTable(const std::string& path, const OpenOptions& options,
                 std::unique_ptr<DbfTable>* t, std::vector<std::string>* records) {
  Status s = DbfTable::Open(Env::Default(), path, ShareMode::kShared, t, options);
  if (!s.ok()) return s;
  const std::size_t reclen = (*t)->header().record_length;
  return (*t)->ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) {
    records->emplace_back(reinterpret_cast<const char*>(rec), reclen);
    return Status::OK();
  });
}

}  // namespace

// Checks every tag of every index file the table lists and stops at the first problem. files, tags
// and keys count only what was reached by then.
IndexCheck CheckTableIndexes(const std::string& table_path, const OpenOptions& options) {
  IndexCheck out;
  std::unique_ptr<DbfTable> t;
  std::vector<std::string> records;
  Status s = OpenTable(table_path, options, &t, &records);
  if (!s.ok()) {
    out.problem = "open: " + s.message();
    return out;
  }
  for (const TableIndexFile& f : t->indexes().files) {
    ++out.files;
    std::unique_ptr<IndexFileReader> reader;
    s = IndexFileReader::Open(Env::Default(), f.path, &reader);
    if (!s.ok()) {
      out.problem = BaseName(f.path) + ": " + s.message();
      return out;
    }
    // The reader's own reading of the file must match the format the table lists for it.
    if (reader->format() != f.format) {
      out.problem = BaseName(f.path) + ": read as another format";
      return out;
    }
    for (std::size_t i = 0; i < reader->tags().size(); ++i) {
      ++out.tags;
      std::string p = CheckTag(reader.get(), i, f.format, t->header(), records, &out.keys);
      if (!p.empty()) {
        out.problem = BaseName(f.path) + ": " + p;
        return out;
      }
    }
  }
  return out;
}

// Dumps each entry of each tag as "file|tag|hexkey|recno", in walk order. An unreadable file or a
// failing walk adds a line instead of stopping the dump.
std::vector<std::string> IndexWalks(const std::string& table_path, const OpenOptions& options) {
  std::vector<std::string> out;
  TableInfo info;
  if (!Describe(nullptr, table_path, options, &info).ok()) return {"describe failed"};
  for (const std::string& path : info.index_files) {
    std::unique_ptr<IndexFileReader> reader;
    if (!IndexFileReader::Open(Env::Default(), path, &reader).ok()) {
      out.push_back(BaseName(path) + ": unreadable");
      continue;
    }
    for (std::size_t i = 0; i < reader->tags().size(); ++i) {
      const std::string head = BaseName(path) + "|" + reader->tags()[i].name + "|";
      Status s = reader->Walk(i, [&](const std::uint8_t* key, std::size_t n, std::uint32_t recno) {
        static const char* const kHex = "0123456789abcdef";
        std::string line = head;
        for (std::size_t b = 0; b < n; ++b) {
          // Each byte becomes two lowercase hex digits, high nibble first, so 0x4A gives "4a".
          line += kHex[key[b] >> 4];
          line += kHex[key[b] & 15];
        }
        out.push_back(line + "|" + std::to_string(recno));
        return Status::OK();
      });
      if (!s.ok()) out.push_back(head + "walk failed: " + s.message());
    }
  }
  return out;
}

std::vector<IndexSpec> TestIndexes(bool ndx) {
  std::vector<IndexSpec> specs = {
      {"NAME", "UPPER(NAME)", "", false, false, ""},
      {"QTY", "QTY", "", false, false, ""},
      {"SINCE", "SINCE", "", false, true, ""},
      {"ACTIVE", "DTOS(SINCE)+NAME", "ACTIVE .AND. QTY > 20000", false, false, ""},
      {"PRICE", "PRICE", "", true, false, ""},
  };
  // With ndx set, a sixth spec is added after the five, with an empty tag name and its own file
  // name.
  if (ndx) specs.push_back({"", "STR(QTY,8)+NAME", "", false, false, "BYQTY.NDX"});
  return specs;
}

// Stops at the first failing AddIndex. Indexes added before it stay in place.
Status AddIndexes(const std::string& table_path, const std::vector<IndexSpec>& specs) {
  for (const IndexSpec& spec : specs) {
    Status s = AddIndex(nullptr, table_path, spec);
    if (!s.ok()) return s;
  }
  return Status::OK();
}

}  // namespace kx::storage::testing
