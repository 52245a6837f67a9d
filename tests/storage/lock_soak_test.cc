// The lock soak: two reader processes loop open shared, read everything,
// verify, close, while this process loops changing a property of the table
// and packing it, for both families. Every state the rewrites leave is
// recorded (a digest over all of the table's files) while the rewrite still
// holds the table, so a reader that got in must find exactly one of them:
// anything else is a torn read. A reader whose descriptor no longer names
// the file at the path reads an orphan. KX_LOCK_SOAK_SECONDS sets the
// length per family (default 2; `./run long` soaks 300 per family).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "storage/api/table_api.h"
#include "storage/base/codes.h"
#include "tests/storage/support/sweep_subjects.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

std::uint64_t Fnv(std::uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// Every file of the table's folder, names and bytes.
std::uint64_t FolderDigest(const std::string& dir) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const auto& f : testing::Snapshot(dir)) h = Fnv(Fnv(h, f.first), f.second);
  return h;
}

std::set<std::uint64_t> ReadStates(const std::string& file) {
  std::set<std::uint64_t> out;
  std::ifstream in(file);
  unsigned long long d;
  while (in >> d) out.insert(d);
  return out;
}

void AddState(const std::string& file, std::uint64_t digest) {
  std::ofstream out(file, std::ios::app);
  out << digest << "\n";
}

struct ReaderTally {
  long reads = 0, busy = 0, torn = 0, orphan = 0, lost = 0;
};

// A reader process: loops until `deadline`, writes its tally to `out_fd`.
void Reader(const std::string& dir, const std::string& path, const std::string& states,
            std::uint32_t live, std::chrono::steady_clock::time_point deadline, int out_fd) {
  ReaderTally t;
  while (std::chrono::steady_clock::now() < deadline) {
    std::unique_ptr<OpenTable> table;
    Status s = Open(nullptr, path, ShareMode::kShared, &table);
    if (s.code() == DBIERR_FILEBUSY) {
      ++t.busy;
      ::usleep(500);
      continue;
    }
    if (!s.ok()) {
      ++t.torn;
      continue;
    }
    struct stat at_path;
    ::stat(path.c_str(), &at_path);
    const std::uint64_t digest = FolderDigest(dir);
    std::uint32_t deleted = 0;
    if (!table->CountDeleted(&deleted).ok() || ReadStates(states).count(digest) == 0) ++t.torn;
    if (table->Info().record_count - deleted != live) ++t.lost;
    struct stat still;
    if (::stat(path.c_str(), &still) != 0 || still.st_ino != at_path.st_ino) ++t.orphan;
    ++t.reads;
    table.reset();
    ::usleep(1000);  // let the packer in now and then
  }
  (void)!::write(out_fd, &t, sizeof t);
}

// REQUIRES: the exclusive handle `t` has just committed; records the state
// it leaves before anyone else can open the table.
void Record(const std::string& dir, const std::string& states) { AddState(states, FolderDigest(dir)); }

struct SoakFamily {
  testing::SweepSubject subject;
  const char* property;
  const char* values[2];
};

TEST(LockSoak, ReadersNeverSeeATornOrOrphanedTableWhileItIsRewritten) {
  const char* env = std::getenv("KX_LOCK_SOAK_SECONDS");
  const int seconds = env ? std::atoi(env) : 2;
  const SoakFamily families[] = {
      {testing::SweepSubjects(true).front(), "BLOCK SIZE", {"1024", "512"}},
      {testing::ParadoxSweepSubjects().front(), "BLOCK SIZE", {"4096", "2048"}}};
  for (const SoakFamily& f : families) {
    testing::ScratchDir root;
    const std::string dir = root.File("table"), states = root.File("states");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/" + testing::SubjectFileName(f.subject, "SOAK");
    ASSERT_TRUE(testing::MakeSubject(path, f.subject, 300).ok());
    TableInfo info;
    ASSERT_TRUE(Describe(nullptr, path, &info).ok());
    const std::uint32_t live = info.record_count - info.reclaim.deleted_records;
    Record(dir, states);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    pid_t readers[2];
    for (pid_t& pid : readers) {
      pid = ::fork();
      if (pid == 0) {
        Reader(dir, path, states, live, deadline, pipes[1]);
        ::_exit(0);
      }
    }
    ::close(pipes[1]);
    long packs = 0, changes = 0, busy = 0, failed = 0, lost = 0;
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
      std::unique_ptr<OpenTable> t;
      Status s = Open(nullptr, path, ShareMode::kExclusive, &t);
      if (s.code() == DBIERR_FILEBUSY) {
        ++busy;
        ::usleep(500);
        continue;
      }
      if (s.ok()) s = t->Restructure({f.property, f.values[round % 2], false}, nullptr, nullptr);
      if (s.ok()) {
        Record(dir, states);
        ++changes;
        s = t->Pack(nullptr, nullptr);
      }
      if (s.ok()) {
        Record(dir, states);
        ++packs;
        if (t->Info().record_count != live) ++lost;
      } else {
        ++failed;
        ADD_FAILURE() << "round " << round << ": " << s.message();
      }
      t.reset();
      ::usleep(5000);  // let the readers in now and then
    }
    ReaderTally all;
    for (pid_t pid : readers) {
      ReaderTally t;
      EXPECT_EQ(::read(pipes[0], &t, sizeof t), static_cast<ssize_t>(sizeof t));
      all.reads += t.reads;
      all.busy += t.busy;
      all.torn += t.torn;
      all.orphan += t.orphan;
      all.lost += t.lost;
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    ::close(pipes[0]);
    std::printf("locks soak %s %ds: %ld reads (%ld busy), %ld property changes and %ld packs ok "
                "(%ld busy, %ld failed); torn reads %ld, orphan reads %ld, lost records %ld\n",
                f.subject.paradox ? "Paradox" : "dBASE", seconds, all.reads, all.busy, changes,
                packs, busy, failed, all.torn, all.orphan, all.lost + lost);
    EXPECT_GT(all.reads, 0);
    EXPECT_GT(packs, 0);
    EXPECT_EQ(all.torn, 0);
    EXPECT_EQ(all.orphan, 0);
    EXPECT_EQ(all.lost + lost, 0);
  }
}

}  // namespace
}  // namespace kx::storage
