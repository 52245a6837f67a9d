// PowerLossEnv and crash images: see power_loss_env.h.
#include "tests/storage/support/power_loss_env.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>

namespace kx::storage::testing {
namespace {

// Resolves symlinks and dot components so directories can be compared as strings. A path that
// cannot be resolved is returned as given.
std::string Canonical(const std::string& dir) {
  char buf[PATH_MAX];
  return realpath(dir.c_str(), buf) != nullptr ? std::string(buf) : dir;
}

}  // namespace

// Files already in the folder get ids 0, 1, 2 and so on in snapshot order. CrashImage numbers
// start the same way, so recorded ops refer to the right files.
PowerLossEnv::PowerLossEnv(Env* base, const std::string& dir)
    : base_(base), dir_(Canonical(dir)), start_(Snapshot(dir)) {
  for (const auto& file : start_) names_[file.first] = next_file_++;
}

// Caches, for each directory string, whether it resolves to the watched folder.
bool PowerLossEnv::Watched(const std::string& dir) {
  auto it = watched_.find(dir);
  if (it == watched_.end()) it = watched_.emplace(dir, Canonical(dir) == dir_).first;
  return it->second;
}

// Returns -1 for paths outside the folder and for names it does not know.
int PowerLossEnv::FileAt(const std::string& path) {
  if (!Watched(DirName(path))) return -1;
  auto it = names_.find(BaseName(path));
  return it == names_.end() ? -1 : it->second;
}

// Opening records no op. It only maps the descriptor of a watched file so later writes, truncates
// and syncs are recorded against that file's id.
Status PowerLossEnv::Open(const std::string& path, bool writable, Fd* fd) {
  Status s = base_->Open(path, writable, fd);
  const int file = s.ok() ? FileAt(path) : -1;
  if (file >= 0) files_[*fd] = file;
  return s;
}

// Every create gets a new id, even for a name used before, so a recreated file is never confused
// with its predecessor.
Status PowerLossEnv::Create(const std::string& path, std::uint32_t mode, Fd* fd) {
  Status s = base_->Create(path, mode, fd);
  if (!s.ok() || !Watched(DirName(path))) return s;
  const int file = next_file_++;
  names_[BaseName(path)] = file;
  files_[*fd] = file;
  ops_.push_back({PowerOp::Kind::kCreate, file, BaseName(path)});
  return s;
}

// Only successful calls on mapped descriptors are recorded, and each write keeps its own copy of
// the bytes.
Status PowerLossEnv::WriteAt(Fd fd, std::uint64_t off, const void* buf, std::size_t n) {
  Status s = base_->WriteAt(fd, off, buf, n);
  auto it = files_.find(fd);
  if (s.ok() && it != files_.end()) {
    ops_.push_back({PowerOp::Kind::kWrite, it->second, {}, {}, off,
                    std::string(static_cast<const char*>(buf), n)});
  }
  return s;
}

Status PowerLossEnv::Truncate(Fd fd, std::uint64_t size) {
  Status s = base_->Truncate(fd, size);
  auto it = files_.find(fd);
  if (s.ok() && it != files_.end()) {
    ops_.push_back({PowerOp::Kind::kTruncate, it->second, {}, {}, size});
  }
  return s;
}

Status PowerLossEnv::Sync(Fd fd) {
  Status s = base_->Sync(fd);
  auto it = files_.find(fd);
  if (s.ok() && it != files_.end()) ops_.push_back({PowerOp::Kind::kSync, it->second});
  return s;
}

Status PowerLossEnv::Close(Fd fd) {
  // Closing only forgets the mapping; close makes nothing durable, so no op is recorded.
  files_.erase(fd);
  return base_->Close(fd);
}

Status PowerLossEnv::Rename(const std::string& from, const std::string& to) {
  // The id is looked up before the rename, while the old name still leads to it.
  const int file = FileAt(from);
  Status s = base_->Rename(from, to);
  if (s.ok() && file >= 0 && Watched(DirName(to))) {
    names_.erase(BaseName(from));
    names_[BaseName(to)] = file;
    ops_.push_back({PowerOp::Kind::kRename, file, BaseName(from), BaseName(to)});
  }
  return s;
}

Status PowerLossEnv::Unlink(const std::string& path) {
  const int file = FileAt(path);
  Status s = base_->Unlink(path);
  if (s.ok() && file >= 0) {
    names_.erase(BaseName(path));
    ops_.push_back({PowerOp::Kind::kUnlink, file, BaseName(path)});
  }
  return s;
}

Status PowerLossEnv::SyncDir(const std::string& dir) {
  Status s = base_->SyncDir(dir);
  // A directory sync carries no file id. CrashImage uses it to make all earlier name changes
  // durable.
  if (s.ok() && Watched(dir)) ops_.push_back({PowerOp::Kind::kDirSync});
  return s;
}

namespace {

using Kind = PowerOp::Kind;

// A truncate sets the size to op.off. A write past the end first pads with zero bytes, so 4 bytes
// written at 12 into a 10-byte file give 16 bytes, with bytes 10 and 11 zero.
void Apply(const PowerOp& op, std::string* bytes) {
  if (op.kind == Kind::kTruncate) {
    bytes->resize(op.off);
    return;
  }
  if (bytes->size() < op.off + op.bytes.size()) bytes->resize(op.off + op.bytes.size());
  bytes->replace(op.off, op.bytes.size(), op.bytes);
}

struct FileState {
  // durable holds the contents as of the file's last sync.
  std::string durable;
  std::vector<const PowerOp*> pending;  // writes and truncates since the last sync
};

// What the damage does to one unsynced write or truncate.
enum class Fate { kApplied, kDropped, kTorn, kDroppedLonger };

// The contents a file is left with: its durable bytes and each unsynced
// change as its fate says.
std::string Survivor(const FileState& f, std::uint32_t seed, std::mt19937* rng) {
  // Seed 0 drops every unsynced change and seed 1 applies every one. Higher seeds draw a fate for
  // each change from rng, in order.
  std::string bytes = f.durable;
  for (const PowerOp* op : f.pending) {
    Fate fate = seed == 0 ? Fate::kDropped : seed == 1 ? Fate::kApplied
                                                       : static_cast<Fate>((*rng)() % 4);
    // A truncate is either applied or dropped; it is never torn or lengthened.
    if (op->kind == Kind::kTruncate && fate != Fate::kApplied) fate = Fate::kDropped;
    const std::uint64_t end = op->off + op->bytes.size();
    switch (fate) {
      case Fate::kApplied:
        Apply(*op, &bytes);
        break;
      case Fate::kDropped:
        break;
      case Fate::kDroppedLonger:  // the size reached the disk, the data did not
        while (bytes.size() < end) bytes.push_back(static_cast<char>((*rng)()));
        break;
      case Fate::kTorn: {
        Apply(*op, &bytes);
        // The write is applied, then one random 512-byte sector it touches is scrambled, clipped
        // to the write's range. For 1000 bytes at offset 300, end is 1300 and the sectors run 0 to
        // 2; if sector 2 is picked, bytes 1024 to 1299 are scrambled.
        const std::uint64_t first = op->off / 512, last = (end - 1) / 512;
        const std::uint64_t sector = first + (*rng)() % (last - first + 1);
        for (std::uint64_t i = std::max(sector * 512, op->off);
             i < std::min((sector + 1) * 512, end); ++i) {
          bytes[i] = static_cast<char>((*rng)());
        }
        break;
      }
    }
  }
  return bytes;
}

// Applies one name change to `names`; skipped when its file is not where it
// names (an earlier change it relied on was lost).
void ApplyName(const PowerOp& op, std::map<std::string, int>* names) {
  auto at = names->find(op.name);
  switch (op.kind) {
    case Kind::kCreate:
      // A create leaves an existing name untouched.
      if (at == names->end()) (*names)[op.name] = op.file;
      break;
    case Kind::kRename:
      if (at != names->end() && at->second == op.file) {
        names->erase(at);
        (*names)[op.to] = op.file;
      }
      break;
    case Kind::kUnlink:
      if (at != names->end() && at->second == op.file) names->erase(at);
      break;
    default:
      break;
  }
}

}  // namespace

// Replays the first `point` ops over start and returns one folder that a power loss at that point
// could leave. The same seed and point always give the same image.
DirSnapshot CrashImage(const DirSnapshot& start, const std::vector<PowerOp>& ops,
                       std::size_t point, std::uint32_t seed) {
  // rng mixes seed and point, so each pair draws its own repeatable sequence.
  std::mt19937 rng(seed * 2654435761u + static_cast<std::uint32_t>(point));
  // Seeds from 2 cycle through: names kept as a prefix; any subset, a
  // file's sync making its own name durable; any subset, only directory
  // syncs making names durable (all that POSIX promises).
  const bool reordered = seed >= 2 && seed % 3 != 2;
  const bool sync_names = seed % 3 == 0;
  std::map<int, FileState> files;
  std::map<std::string, int> durable_names;
  int n = 0;
  for (const auto& file : start) {
    files[n].durable = file.second;
    durable_names[file.first] = n++;
  }
  std::vector<const PowerOp*> pending_names;
  // Ops at index point and beyond have not happened yet.
  for (std::size_t i = 0; i < point && i < ops.size(); ++i) {
    const PowerOp& op = ops[i];
    switch (op.kind) {
      case Kind::kCreate:
        files[op.file] = FileState();
        pending_names.push_back(&op);
        break;
      case Kind::kWrite:
      case Kind::kTruncate:
        files[op.file].pending.push_back(&op);
        break;
      case Kind::kSync: {
        FileState& f = files[op.file];
        // A sync makes every pending write and truncate of that file durable, in order.
        for (const PowerOp* w : f.pending) Apply(*w, &f.durable);
        f.pending.clear();
        if (reordered && sync_names) {  // the sync made the file's own name durable
          for (auto it = pending_names.begin(); it != pending_names.end(); ++it) {
            if ((*it)->kind == Kind::kCreate && (*it)->file == op.file) {
              ApplyName(**it, &durable_names);
              pending_names.erase(it);
              break;
            }
          }
        }
        break;
      }
      case Kind::kRename:
      case Kind::kUnlink:
        pending_names.push_back(&op);
        break;
      case Kind::kDirSync:
        // A directory sync makes every pending name change durable, in recorded order.
        for (const PowerOp* p : pending_names) ApplyName(*p, &durable_names);
        pending_names.clear();
        break;
    }
  }
  std::map<std::string, int> names = durable_names;
  // Seed 0 keeps no pending name change and seed 1 keeps all of them. Other seeds that are not
  // reordered keep a random prefix, while reordered seeds ignore kept and flip a coin for each
  // change.
  const std::size_t kept = seed == 0 ? 0 : seed == 1 ? pending_names.size()
                                         : rng() % (pending_names.size() + 1);
  for (std::size_t i = 0; i < pending_names.size(); ++i) {
    const bool survives = reordered ? rng() % 2 == 0 : i < kept;
    if (survives) ApplyName(*pending_names[i], &names);
  }
  DirSnapshot image;
  // Each surviving name gets its file's surviving contents. A file left with no name is not in the
  // image.
  for (const auto& [name, file] : names) image.emplace_back(name, Survivor(files[file], seed, &rng));
  return image;
}

}  // namespace kx::storage::testing
