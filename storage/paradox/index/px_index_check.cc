// CheckPxIndexes: see px_index_check.h.
#include "storage/paradox/index/px_index_check.h"

#include <cstring>
#include <memory>
#include <set>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"
#include "storage/core/index/external_sorter.h"
#include "storage/paradox/index/px_index_codec.h"
#include "storage/paradox/index/px_index_members.h"
#include "storage/paradox/index/px_secondary_builder.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_key_order.h"

namespace kx::storage {
namespace {

// What the sorters of one check hold together.
constexpr std::size_t kSortBudget = 16u << 20;
// Deeper trees would need more blocks than a file can number.
constexpr int kMaxTreeLevels = 16;

// Example: BlockPlace("tree", 3, 2) gives "tree block 3, entry 2"; callers pass entry numbers
// counted from 1.
std::string BlockPlace(const char* what, std::uint16_t block, std::uint32_t entry) {
  return std::string(what) + " block " + std::to_string(block) + ", entry " + std::to_string(entry);
}

// The blocks of an owner file (the table, an X file) in chain order, as a
// tree's leaves should name them.
struct OwnerBlocks {
  std::string name;  // for messages: "T.DB"
  // Width of the first key stored for each block. It is zero for an unkeyed table, so keys then
  // stays empty.
  std::size_t key_bytes = 0;
  std::vector<std::uint8_t> keys;  // the first key of each block
  std::vector<std::uint16_t> numbers;
  std::vector<std::uint32_t> counts;

  // Copies key_bytes bytes from `first`. The three vectors grow together, so index k names the
  // k-th block on the chain in each of them.
  void Add(std::uint16_t block, const std::uint8_t* first, std::uint32_t count) {
    keys.insert(keys.end(), first, first + key_bytes);
    numbers.push_back(block);
    counts.push_back(count);
  }
};

// Problems of one index file, at most CheckReport::kMaxPerKind of them.
class FileProblems {
 public:
  FileProblems(CheckReport* report, std::string file) : report_(report), file_(std::move(file)) {}
  // Each FileProblems keeps its own count_ and passes it to the report, so the cap applies to each
  // file separately.
  void Add(const std::string& place, const std::string& what, std::uint16_t code = DBIERR_INDEXCORRUPT) {
    report_->Add(&count_, {code, file_, place, what});
  }
  bool any() const { return count_ > 0; }

 private:
  CheckReport* report_;
  std::string file_;
  std::uint32_t count_ = 0;
};

// A tree file (.PX, .Ynn, .YGn) against the blocks of its owner. Stops at
// the first problem: past it the walk has nothing sound to follow.
class TreeCheck {
 public:
  TreeCheck(Env* env, const std::string& path, const OwnerBlocks& owner, CheckReport* report)
      : env_(env), path_(path), owner_(owner), problems_(report, path) {}

  void Run() {
    Fd fd = kNoFd;
    Status s = env_->Open(path_, false, &fd);
    // Every failure in Run records one problem and returns, because the later checks depend on a
    // readable, well-formed header.
    if (!s.ok()) return problems_.Add("", s.message(), s.code());
    ScopedFd closer(env_, fd);
    fd_ = fd;
    s = ReadPxHeader(env_, fd, &h_, &size_);
    if (!s.ok()) return problems_.Add("", "header: " + s.message());
    if (h_.file_type != 1 && h_.file_type != 4 && h_.file_type != 7)
      return problems_.Add("", "not an index tree (file type " + std::to_string(h_.file_type) + ")");
    // An entry is the owner's key followed by six bytes, of which the first four are read as the
    // target block and the record count. Example: a 10-byte key gives 16-byte entries.
    entry_ = owner_.key_bytes + 6;
    if (h_.record_size != entry_) {
      return problems_.Add("", "entries of " + std::to_string(h_.record_size) + " bytes; the key of " +
                                   owner_.name + " makes them " + std::to_string(entry_));
    }
    // Zero levels means an empty tree, which agrees only with an owner that has no blocks.
    if (h_.index_levels == 0) {
      if (!owner_.numbers.empty())
        problems_.Add("", "the tree is empty, but " + owner_.name + " has " +
                              std::to_string(owner_.numbers.size()) + " blocks");
      return;
    }
    if (h_.index_levels > kMaxTreeLevels)
      return problems_.Add("", "a tree of " + std::to_string(h_.index_levels) + " levels");
    std::vector<std::uint8_t> first;
    std::uint32_t records = 0;
    // Walk records its own problem and returns false. The leaf total is then not compared, because
    // next_leaf_ stopped partway.
    if (!Walk(h_.index_root, h_.index_levels, &first, &records)) return;
    // After a full walk, next_leaf_ is the number of leaf entries seen. Fewer than the owner's
    // blocks means some blocks are not reachable from the root.
    if (next_leaf_ != owner_.numbers.size()) {
      problems_.Add("", "its leaves name " + std::to_string(next_leaf_) + " of the " +
                            std::to_string(owner_.numbers.size()) + " blocks of " + owner_.name);
    }
  }

 private:
  // Walks tree block `b` (at `level`; 1: its entries name owner blocks),
  // giving its first key and the records it covers; false at a problem.
  bool Walk(std::uint16_t b, int level, std::vector<std::uint8_t>* first, std::uint32_t* records) {
    const std::uint32_t bs = h_.block_size();
    // Block numbers start at 1. Block 0, and any block whose offset reaches the file size, cannot
    // be read.
    if (b == 0 || bs == 0 || h_.BlockOffset(b) >= size_) {
      problems_.Add("tree block " + std::to_string(b), "lies outside the file");
      return false;
    }
    // visited_ spans the whole walk, so a block reached twice, whether through a cycle or through
    // two parents, ends the check.
    if (!visited_.insert(b).second) {
      problems_.Add("tree block " + std::to_string(b), "is reached twice: the tree loops");
      return false;
    }
    // A last block cut short by the end of the file (old programs write
    // them so) reads as zero-filled when its entries lie in the file.
    std::vector<std::uint8_t> block(bs, 0);
    // got can be less than bs for a short last block; the zero-filled vector then supplies the
    // missing tail.
    std::size_t got = 0;
    Status s = env_->ReadAt(fd_, h_.BlockOffset(b), block.data(), bs, &got);
    if (!s.ok()) {
      problems_.Add("tree block " + std::to_string(b), s.message(), s.code());
      return false;
    }
    // The two bytes at offset 4 are the byte offset of the last entry. They are read as signed, so
    // a value with the top bit set fails the check below. Example: with a 2048-byte block and
    // 16-byte entries, capacity is (2048-6)/16 = 127, and last = 32 gives n = 3.
    const int last = static_cast<std::int16_t>(GetLe16(block.data() + 4));
    const std::uint32_t capacity = (bs - 6) / entry_;
    if (got < 6 || last < 0 || last % entry_ != 0 || static_cast<std::uint32_t>(last / entry_) >= capacity) {
      problems_.Add("tree block " + std::to_string(b), "its entry count is damaged");
      return false;
    }
    const int n = last / entry_ + 1;
    // The entries themselves must lie within the bytes actually read; only the part of the block
    // past them may be zero-filled.
    if (6 + std::size_t(n) * entry_ > got) {
      problems_.Add("tree block " + std::to_string(b), "its entries run past the end of the file");
      return false;
    }
    const std::size_t kb = owner_.key_bytes;
    *records = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* e = block.data() + 6 + std::size_t(i) * entry_;
      const std::uint16_t target = GetPxShort(e + kb);
      const std::uint16_t count = GetPxShort(e + kb + 2);
      const std::string place = BlockPlace("tree", b, i + 1);
      std::vector<std::uint8_t> key;
      std::uint32_t covered = 0;
      if (level == 1) {
        // Leaf entries are matched to owner blocks in walk order, so the k-th leaf entry of the
        // whole tree must name the k-th block on the owner's chain.
        const std::size_t k = next_leaf_++;
        if (k >= owner_.numbers.size()) {
          problems_.Add(place, "names " + owner_.name + " block " + std::to_string(target) +
                                   ", past the last of its " + std::to_string(owner_.numbers.size()) +
                                   " blocks");
          return false;
        }
        if (target != owner_.numbers[k]) {
          problems_.Add(place, "names " + owner_.name + " block " + std::to_string(target) +
                                   "; block " + std::to_string(owner_.numbers[k]) + " is next on its chain");
          return false;
        }
        // At level 1, the expected key and count come from the owner block itself; on upper levels
        // they come from the subtree's first key and total.
        key.assign(owner_.keys.begin() + k * kb, owner_.keys.begin() + (k + 1) * kb);
        covered = owner_.counts[k];
      } else if (!Walk(target, level - 1, &key, &covered)) {
        return false;
      }
      const std::string below = level == 1 ? owner_.name + " block " + std::to_string(target)
                                           : "tree block " + std::to_string(target);
      // The stored count is 16 bits wide, so only the low 16 bits of the total are compared.
      // Example: 70000 records below must be stored as 70000 - 65536 = 4464.
      if (count != (covered & 0xFFFF)) {
        problems_.Add(place, "counts " + std::to_string(count) + " records; " + below + " holds " +
                                 std::to_string(covered));
        return false;
      }
      // The entry's key must equal, byte for byte, the first key of what it names. With key_bytes
      // zero, memcmp compares nothing.
      if (std::memcmp(e, key.data(), kb) != 0) {
        problems_.Add(place, "holds the key " + ShownBytes(e, kb) + "; " + below + " begins with " +
                                 ShownBytes(key.data(), kb));
        return false;
      }
      // The first entry's key becomes this block's first key, which the parent compares against
      // its own entry.
      if (i == 0) *first = key;
      *records += covered;
    }
    return true;
  }

  Env* env_;
  std::string path_;
  // Held by reference, so the OwnerBlocks must outlive the TreeCheck, as the callers' local ones
  // do.
  const OwnerBlocks& owner_;
  FileProblems problems_;
  Fd fd_ = kNoFd;
  PxHeader h_;
  std::uint64_t size_ = 0;
  std::uint32_t entry_ = 0;
  std::size_t next_leaf_ = 0;
  std::set<std::uint16_t> visited_;
};

// One secondary index: its X file against the X records that the table's
// records give, then its Y tree against the X file's blocks. The file's
// entries are sorted too (by sort key, then file position), so that the
// two sorted streams meet whatever the damage to the file's order.
class SecondaryCheck {
 public:
  SecondaryCheck(const PxIndexCheckInput& in, const PxSecondaryFiles& files, PxSecondaryBuilder* builder,
                 const std::vector<std::uint16_t>& block_of, std::size_t budget, const std::string& scratch,
                 CheckReport* report)
      : in_(in), files_(files), b_(*builder), block_of_(block_of), report_(report),
        problems_(report, files.x_path), key_len_(builder->sort_key_length()),
        x_record_(builder->x_header().record_size) {
    ExternalSortOptions options;
    options.env = in.env;
    options.temp_path_prefix = scratch;
    options.memory_budget = budget;
    options.expected_records = builder->x_header().record_count;
    // Each row is the sort key, a 4-byte ordinal, a 2-byte block number, a 2-byte entry number,
    // and then the X record. The sorter compares key_len_ + 4 bytes, so entries with equal keys
    // stay in file order.
    found_ = std::make_unique<ExternalSorter>(options, key_len_ + 8 + x_record_, key_len_ + 4);
  }

  Status Run() {
    Fd fd = kNoFd;
    Status s = in_.env->Open(files_.x_path, false, &fd);
    // The comma expression records the problem and then returns OK: an X file that cannot be
    // opened is damage to the index, not a failure of the check.
    if (!s.ok()) return problems_.Add("", s.message(), s.code()), Status::OK();
    ScopedFd closer(in_.env, fd);
    FileStat st;
    s = in_.env->Stat(fd, &st);
    if (!s.ok()) return s;
    const PxHeader& x = b_.x_header();
    // An index the engine does not maintain (file types 3 and 6) may lag
    // behind the records: only its order and its own tree are judged.
    const bool maintained = x.file_type == 5 || x.file_type == 8;
    OwnerBlocks x_blocks;
    x_blocks.name = BaseName(files_.x_path);
    x_blocks.key_bytes = static_cast<std::size_t>(b_.x_key_bytes());
    PxDataReader reader(in_.env, fd, x, st.size);
    std::uint32_t found = 0;
    std::vector<std::uint8_t> row(key_len_ + 8 + x_record_), previous(key_len_);
    bool out_of_order = false;
    Status failed;  // of a scratch file, which is no damage of the index
    s = reader.ForEachBlock([&](std::uint16_t block, const std::uint8_t* recs, std::uint32_t count) {
      x_blocks.Add(block, recs, count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* rec = recs + std::size_t{i} * x_record_;
        b_.SortKeyOf(rec, row.data());
        // Only the first inversion is reported. After it, out_of_order stays set and later
        // inversions pass silently.
        if (found > 0 && !out_of_order && std::memcmp(row.data(), previous.data(), key_len_) < 0) {
          out_of_order = true;
          problems_.Add(BlockPlace("X", block, i + 1), "out of index order: it sorts before the entry before it");
        }
        std::memcpy(previous.data(), row.data(), key_len_);
        // The ordinal is written big-endian so that the sorter's byte comparison orders ties by
        // file position.
        PutBe32(row.data() + key_len_, found++);
        PutBe16(row.data() + key_len_ + 4, block);
        PutBe16(row.data() + key_len_ + 6, static_cast<std::uint16_t>(i + 1));
        std::memcpy(row.data() + key_len_ + 8, rec, x_record_);
        // A scratch-file failure is kept in `failed`, so it can be told apart from a read error of
        // the X chain, which s carries.
        if (!(failed = found_->Add(row.data())).ok()) return failed;
      }
      return Status::OK();
    });
    if (!failed.ok()) return failed;
    // Damage met while reading the X chain is recorded, and the file is then not compared any
    // further.
    if (!s.ok()) return problems_.Add("", s.message()), Status::OK();
    ++report_->index_tags;
    report_->index_keys += found;
    // Example: a header that counts 12 entries over a chain holding 10 is named here, and the
    // check goes on.
    if (x.record_count != found) {
      problems_.Add("", "the header counts " + std::to_string(x.record_count) + " entries, the file holds " +
                            std::to_string(found));
    }
    if (maintained) {
      if (!(s = Compare()).ok()) return s;
      // block_of_ has one element per table record, so its size is the table's record count.
      if (found != block_of_.size()) {
        problems_.Add("", "holds " + std::to_string(found) + " entries for the " +
                              std::to_string(block_of_.size()) + " records of the table");
      }
    }
    // A missing Y file is recorded against the Y path; when the file is present, its tree is
    // walked against the X file's blocks.
    if (!files_.y_exists) {
      FileProblems(report_, files_.y_path).Add("", "the tree of " + x_blocks.name + " is absent");
    } else {
      TreeCheck(in_.env, files_.y_path, x_blocks, report_).Run();
    }
    return Status::OK();
  }

 private:
  // Merges the entries the records give with the file's, both sorted.
  Status Compare() {
    // Both sides must finish sorting before either can be read in order.
    Status s = b_.FinishSort();
    if (s.ok()) s = found_->Finish();
    if (!s.ok()) return s;
    const std::uint8_t* want = nullptr;
    const std::uint8_t* got = nullptr;
    std::uint32_t ordinal = 0;
    bool has_want = false, has_got = false;
    std::vector<std::uint8_t> want_key(key_len_), matched;
    std::string matched_place;
    // Keeps want_key in step with want, so that the merge compares sort keys on both sides.
    auto pull_want = [&] {
      Status p = b_.NextSorted(&want, &ordinal, &has_want);
      if (p.ok() && has_want) b_.SortKeyOf(want, want_key.data());
      return p;
    };
    if (!(s = pull_want()).ok() || !(s = found_->Next(&got, &has_got)).ok()) return s;
    while (has_want || has_got) {
      // An exhausted side sorts after everything else: if only records remain, they are missing
      // entries; if only file entries remain, they are surplus.
      const int order = !has_got ? -1 : !has_want ? 1 : std::memcmp(want_key.data(), got, key_len_);
      if (order < 0) {
        Missing(want, ordinal);
        if (!(s = pull_want()).ok()) return s;
        continue;
      }
      const std::string place = BlockPlace("X", GetBe16(got + key_len_ + 4), GetBe16(got + key_len_ + 6));
      const std::uint8_t* rec = got + key_len_ + 8;
      // A match remembers its key and place. A following file entry with the same key is then
      // named as a second copy, not as an entry of no record.
      if (order == 0) {
        matched.assign(got, got + key_len_);
        matched_place = place;
        if (!(s = pull_want()).ok()) return s;
      } else if (!matched.empty() && std::memcmp(matched.data(), got, key_len_) == 0) {
        problems_.Add(place, "holds " + ShownBytes(rec, b_.x_key_bytes()) + " a second time (as " + matched_place + ")");
      } else {
        problems_.Add(place, "holds " + ShownBytes(rec, b_.x_key_bytes()) + ", which no record of the table gives");
      }
      // On a match both streams advance; on a surplus entry only the file's stream advances.
      if (!(s = found_->Next(&got, &has_got)).ok()) return s;
    }
    return Status::OK();
  }

  // r is the record's zero-based ordinal, and messages count from 1. An ordinal past the end of
  // block_of_ shows data block 0.
  void Missing(const std::uint8_t* want, std::uint32_t r) {
    const std::string where = "record " + std::to_string(r + 1) + " (data block " +
                              std::to_string(r < block_of_.size() ? block_of_[r] : 0) + ")";
    problems_.Add(where, "the record has no entry in " + b_.name() + " (its entry would be " +
                             ShownBytes(want, b_.x_key_bytes()) + ")");
  }

  const PxIndexCheckInput& in_;
  const PxSecondaryFiles& files_;
  PxSecondaryBuilder& b_;
  const std::vector<std::uint16_t>& block_of_;
  CheckReport* report_;
  FileProblems problems_;
  std::size_t key_len_;
  std::size_t x_record_;
  std::unique_ptr<ExternalSorter> found_;
};

}  // namespace

Status CheckPxIndexes(const PxIndexCheckInput& in, CheckReport* report) {
  const PxHeader& t = *in.table;
  PxIndexMembers members;
  // When sorting the members' names fails, the problem is filed against the path in the status
  // context, or against the data file if none is given. The check then stops without a failure.
  Status s = SortPxIndexMembers(in.index_paths, &members);
  if (!s.ok()) {
    FileProblems(report, s.context(0).empty() ? in.data_path : s.context(0)).Add("", s.message(), s.code());
    return Status::OK();
  }
  // Only file type 0 with key fields counts as keyed, and only then is a primary tree walked.
  const bool keyed = t.file_type == 0 && t.key_fields > 0;
  if (!keyed && !members.primary.empty()) {
    FileProblems(report, members.primary).Add("", "a primary index beside a table that has no key");
  }

  const Collation& collation = PxCollationOf(t);
  std::vector<std::unique_ptr<PxSecondaryBuilder>> builders;
  std::vector<const PxSecondaryFiles*> files;
  for (std::size_t i = 0; i < members.secondaries.size(); ++i) {
    PxSecondaryJob job;
    job.env = in.env;
    job.files = members.secondaries[i];
    job.table_path = in.data_path;
    job.table = &t;
    job.collation = &collation;
    job.scratch_prefix = in.scratch_prefix + "." + std::to_string(i);
    // Half of kSortBudget is split evenly among the builders; the other half goes to each
    // SecondaryCheck's sorter in turn. Example: four secondaries get 2 MiB each.
    job.memory_budget = kSortBudget / 2 / members.secondaries.size();
    auto b = std::make_unique<PxSecondaryBuilder>(job);
    s = b->Start();
    // A builder that cannot start drops its index from the rest of the check; files is kept
    // parallel to builders.
    if (!s.ok()) {
      FileProblems(report, members.secondaries[i].x_path).Add("", s.message(), s.code());
      continue;
    }
    builders.push_back(std::move(b));
    files.push_back(&members.secondaries[i]);
  }

  // One pass over the records: the primary tree's leaves, key order, and
  // every secondary index's entries.
  PxKeyOrder order(t, collation);
  OwnerBlocks data_blocks;
  data_blocks.name = BaseName(in.data_path);
  data_blocks.key_bytes = keyed ? static_cast<std::size_t>(order.key_bytes()) : 0;
  std::vector<std::uint16_t> block_of;  // a record's data block, by its ordinal
  FileProblems data_problems(report, in.data_path);
  const std::uint8_t* last = nullptr;
  std::vector<std::uint8_t> last_record;
  Status failed;
  PxDataReader reader(in.env, in.data_fd, t, in.data_size);
  s = reader.ForEachBlock([&](std::uint16_t block, const std::uint8_t* recs, std::uint32_t count) {
    if (keyed) data_blocks.Add(block, recs, count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* rec = recs + std::size_t{i} * t.record_size;
      block_of.push_back(block);
      // Each record is compared with the one before it, across block boundaries too, which is why
      // the previous record is kept.
      if (keyed && last != nullptr && order.Compare(last, rec) > 0) {
        data_problems.Add("record " + std::to_string(block_of.size()) + " (data block " + std::to_string(block) + ")",
                          "out of key order: its key sorts before the record before it; a pack puts the "
                          "records in order",
                          DBIERR_FILECORRUPT);
      }
      // The record is copied rather than pointed at, so the next comparison does not depend on the
      // reader's buffer outliving this callback.
      last_record.assign(rec, rec + t.record_size);
      last = last_record.data();
      for (auto& b : builders) {
        // The record's position is passed as its block number and its zero-based index within that
        // block.
        failed = b->Add(rec, block, static_cast<std::uint16_t>(i));
        if (!failed.ok()) return failed;
      }
    }
    return Status::OK();
  });
  if (!failed.ok()) return failed;
  if (!s.ok()) return Status::OK();  // the data file's own check names the damage

  if (keyed && !members.primary.empty()) {
    TreeCheck(in.env, members.primary, data_blocks, report).Run();
    ++report->index_tags;
    // The primary index is counted as one key per data block, one leaf entry each.
    report->index_keys += data_blocks.numbers.size();
  }
  for (std::size_t i = 0; i < builders.size(); ++i) {
    // The secondary checks run one after another. Each gets half the budget and the same ".found"
    // scratch prefix.
    s = SecondaryCheck(in, *files[i], builders[i].get(), block_of, kSortBudget / 2,
                       in.scratch_prefix + ".found", report)
            .Run();
    if (!s.ok()) return s;
  }
  return Status::OK();
}

}  // namespace kx::storage
