// The lock scenarios, as one table: each holder state (L1-L10) with the
// holder in another process and in this one, for every rewrite (pack,
// regeneration, the three property changes) of a table of each family (an
// indexed dBASE table with its memo, a keyed Paradox table with its .px and
// .mb), and holders that are our engine or foreign programs locking with
// classic fcntl() locks, OFD locks or flock(). A table in use elsewhere must
// be refused at once with DBIERR_FILEBUSY and left alone (inodes, bytes and
// mtimes); a lock that its holder no longer has must not stop anyone.
// Two broken builds are calibrated: locks taken with F_SETLK instead of
// F_OFD_SETLK, and descriptors opened without O_CLOEXEC (test hooks).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "storage/api/table_api.h"
#include "storage/base/codes.h"
#include "tests/storage/support/lock_holder.h"
#include "tests/storage/support/sweep_subjects.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::HoldKind;
using testing::Holder;

struct Operation {
  const char* name;
  RestructureRequest request;  // property empty: pack; "REGEN": regeneration
};

struct Family {
  const char* name;
  testing::SweepSubject subject;
  std::vector<Operation> ops;
};

std::vector<Family> Families() {
  testing::SweepSubject dbase = testing::SweepSubjects(true).front();  // memo, .mdx, .ndx
  testing::SweepSubject paradox = testing::ParadoxSweepSubjects().front();  // .px, .mb
  return {{"dBASE", dbase,
           {{"pack", {}}, {"regen", {"REGEN", "", false}}, {"level", {"LEVEL", "25", false}},
            {"block size", {"BLOCK SIZE", "1024", false}},
            {"langdriver", {"LANGDRIVER", "DB437US0", false}}}},
          {"Paradox", paradox,
           {{"pack", {}}, {"regen", {"REGEN", "", false}}, {"level", {"LEVEL", "5", false}},
            {"block size", {"BLOCK SIZE", "4096", false}},
            {"langdriver", {"LANGDRIVER", "ANSIINTL", false}}}}};
}

// Calls back at the first sign of work (the rewrite holds its exclusive
// lock and is writing) and at its closing message (committed, not yet
// unlocked).
class HookSink : public ProgressSink {
 public:
  std::function<void()> at_start, at_close;
  void PhaseStart(const std::string&) override { Start(); }
  void Percent(int) override { Start(); }
  void RestructureStep(std::uint32_t, const std::string&) override { Start(); }
  void Message(const std::string&) override {
    if (at_close && !closed_) at_close();
    closed_ = true;
  }
  bool started() const { return started_; }
  bool closed() const { return closed_; }

 private:
  void Start() {
    if (at_start && !started_) at_start();
    started_ = true;
  }
  bool started_ = false, closed_ = false;
};

Status RunOperation(const Operation& op, const std::string& path, ProgressSink* sink) {
  if (op.request.property.empty()) return Pack(nullptr, path, sink, nullptr);
  if (op.request.property == "REGEN") return RegenIndexes(nullptr, path, OpenOptions(), sink);
  return Restructure(nullptr, path, op.request, sink, nullptr);
}

// Names, bytes, inodes and mtimes of every file of the folder, as one
// digest. Read in a child process: a close of the table's data file by this
// process would drop a classic fcntl() lock that a holder here has on it.
std::uint64_t FolderFingerprint(const std::string& dir) {
  int p[2];
  if (::pipe(p) != 0) return 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const std::string& bytes) {
      for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    };
    for (const auto& f : testing::Snapshot(dir)) {
      struct stat st;
      ::stat((dir + "/" + f.first).c_str(), &st);
      mix(f.first);
      mix(f.second);
      mix(std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
          std::to_string(st.st_mtim.tv_nsec));
    }
    (void)!::write(p[1], &h, sizeof h);
    ::_exit(0);
  }
  ::close(p[1]);
  std::uint64_t h = 0;
  (void)!::read(p[0], &h, sizeof h);
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  return h;
}

struct Figures {
  int runs = 0, busy_expected = 0, busy_seen = 0, rewritten_in_use = 0, changed_under_holder = 0;
  int stale = 0, orphan = 0, slow_refusals = 0;
  double max_refuse_ms = 0;
};

// One run of one scenario: the steps and what each step must give.
class Scenario {
 public:
  Scenario(const std::string& dir, const std::string& path, const Operation& op, Figures* fig)
      : dir_(dir), path_(path), op_(op), fig_(fig) {}

  // The operation must be refused and leave everything alone.
  void ExpectBusy(const char* step) {
    const std::uint64_t before = FolderFingerprint(dir_);
    const auto start = std::chrono::steady_clock::now();
    Status s = RunOperation(op_, path_, nullptr);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++fig_->busy_expected;
    const bool untouched = FolderFingerprint(dir_) == before;
    if (s.code() == DBIERR_FILEBUSY) {
      ++fig_->busy_seen;
      if (ms > fig_->max_refuse_ms) fig_->max_refuse_ms = ms;
      if (ms > 50) ++fig_->slow_refusals;  // a loaded machine; blocking would take seconds
      if (ms > 1000) Fail(step, "refused after " + std::to_string(ms) + " ms: it waited");
    } else {
      Fail(step, "expected busy, got " + std::to_string(s.code()) + " " + s.message());
      if (s.ok()) ++fig_->rewritten_in_use;
    }
    if (!untouched) {
      ++fig_->changed_under_holder;
      Fail(step, "a file was changed, replaced, added or removed under the holder");
    }
  }
  void ExpectProceeds(const char* step, HookSink* sink = nullptr) {
    Status s = RunOperation(op_, path_, sink);
    if (!s.ok()) Fail(step, "expected to proceed, got " + std::to_string(s.code()) + " " + s.message());
  }
  void Expect(bool busy, const char* step) { busy ? ExpectBusy(step) : ExpectProceeds(step); }
  void Fail(const char* step, const std::string& what) {
    failures_ += std::string(step) + ": " + what + "; ";
  }
  const std::string& failures() const { return failures_; }

 private:
  std::string dir_, path_;
  const Operation& op_;
  Figures* fig_;
  std::string failures_;
};

struct Context {
  std::string dir, path, memo;
  const Operation* op;
  bool remote;
  Figures* fig;
  std::string mutant;  // for the holder's process
};

using Steps = std::function<void(Holder&, HoldKind, Context&, Scenario&)>;

struct ScenarioCase {
  const char* id;
  const char* holder_state;
  Steps steps;
  bool remote_only = false;
};

void Take(Holder& h, HoldKind kind, Context& c, Scenario& sc) {
  int r = h.Take(kind, c.path);
  if (r != 0) sc.Fail("take", std::string("the holder could not take the table: ") + std::to_string(r));
}

const std::vector<ScenarioCase>& Scenarios() {
  static const std::vector<ScenarioCase> cases = {
      {"L1/L2/L3", "table held (shared or exclusive); asked twice, then released",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         sc.ExpectBusy("held");
         sc.ExpectBusy("held, asked again");  // the first refusal dropped nothing
         h.Close();
         sc.ExpectProceeds("released");
       }},
      {"L4", "holder dup()s its descriptor and closes the duplicate",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         h.Dup();
         h.CloseDup();
         // A classic fcntl() lock dies with any close of the file in its
         // process: the holder's own pitfall, the lock is really gone.
         sc.Expect(!testing::IsClassicFcntl(k), "after close of the duplicate");
       }},
      {"L5", "another part of the holder's process opens and closes a member, then reads the table through our engine",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         h.OpenClose(c.memo);
         sc.ExpectBusy("after a member was opened and closed");
         h.Describe(c.path);
         sc.ExpectBusy("after our engine read the table in the holder's process");
       }},
      {"L6", "holder forks, the parent closes, the child keeps the descriptor",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         h.ForkThenClose();
         // A classic lock is not inherited by a fork: it went with the close.
         sc.Expect(!testing::IsClassicFcntl(k), "child keeps the descriptor");
         h.EndChild();
         sc.ExpectProceeds("child exited");
       }},
      {"L7", "holder starts a program, then closes its handle",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         h.ExecThenClose();
         sc.ExpectProceeds("handle closed, the program still running");
       }},
      {"L8", "holder killed with -9",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         Take(h, k, c, sc);
         h.Kill();
         Status s = RunOperation(*c.op, c.path, nullptr);
         if (!s.ok()) {
           ++c.fig->stale;
           sc.Fail("killed", "a lock outlived its holder: " + s.message());
         }
       },
       true},
      {"L9", "the rewrite holds the table; the holder tries to take it meanwhile",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         HookSink sink;
         sink.at_start = [&] {
           if (h.Take(k, c.path) == 0) sc.Fail("during the rewrite", "the holder got in");
         };
         sc.ExpectProceeds("rewrite", &sink);
         if (!sink.started()) sc.Fail("rewrite", "no progress to hook");
         if (h.Take(k, c.path) != 0) sc.Fail("after the rewrite", "the holder is still kept out");
       }},
      {"L10", "the rewrite pauses after its commit, before unlocking; the holder retries",
       [](Holder& h, HoldKind k, Context& c, Scenario& sc) {
         HookSink sink;
         sink.at_close = [&] {
           if (h.Take(k, c.path) == 0) sc.Fail("after the commit", "the holder got in before the unlock");
         };
         sc.ExpectProceeds("rewrite", &sink);
         if (!sink.closed()) sc.Fail("rewrite", "no closing message to hook");
         if (h.Take(k, c.path) != 0) sc.Fail("after the rewrite", "the holder is still kept out");
         testing::HeldFacts f = h.Facts();
         h.Close();
         TableInfo now;
         (void)Describe(nullptr, c.path, &now);
         if (f.held_ino != f.path_ino) {
           ++c.fig->orphan;
           sc.Fail("admitted", "the holder reads the replaced inode");
         }
         if (testing::IsEngine(k) && f.records != now.record_count) sc.Fail("admitted", "not NEW's records");
       }},
  };
  return cases;
}

const HoldKind kAllKinds[] = {HoldKind::kEngineShared, HoldKind::kEngineExclusive,
                              HoldKind::kFcntlRead,    HoldKind::kFcntlWrite,
                              HoldKind::kOfdRead,      HoldKind::kOfdWrite,
                              HoldKind::kFlockShared,  HoldKind::kFlockExclusive};

std::string RunCase(const ScenarioCase& sc_case, HoldKind kind, Context& c) {
  std::unique_ptr<Holder> h = c.remote ? testing::RemoteHolder(c.mutant) : testing::LocalHolder();
  Scenario sc(c.dir, c.path, *c.op, c.fig);
  ++c.fig->runs;
  sc_case.steps(*h, kind, c, sc);
  return sc.failures();
}

struct Table {
  testing::ScratchDir dir;
  std::string path, memo;
  testing::DirSnapshot pristine;
};

void MakeLockTable(const Family& f, Table* t) {
  t->path = t->dir.File(testing::SubjectFileName(f.subject, "LCK"));
  ASSERT_TRUE(testing::MakeSubject(t->path, f.subject, 40).ok());
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, t->path, &info).ok());
  t->memo = info.memo_file;
  t->pristine = testing::Snapshot(t->dir.path());
}

void RunFamily(const Family& family) {
  Figures fig;
  Table t;
  MakeLockTable(family, &t);
  for (const Operation& op : family.ops) {
    testing::Restore(t.dir.path(), t.pristine);
    ASSERT_TRUE(RunOperation(op, t.path, nullptr).ok()) << family.name << " " << op.name;
    for (const ScenarioCase& sc : Scenarios()) {
      for (bool remote : {true, false}) {
        if (sc.remote_only && !remote) continue;
        for (HoldKind kind : kAllKinds) {
          testing::Restore(t.dir.path(), t.pristine);
          Context c{t.dir.path(), t.path, t.memo, &op, remote, &fig, ""};
          std::string failures = RunCase(sc, kind, c);
          EXPECT_EQ(failures, "") << sc.id << " (" << sc.holder_state << "), " << family.name
                                  << " " << op.name << ", holder " << testing::HoldKindName(kind)
                                  << (remote ? " in another process" : " in this process");
        }
      }
    }
  }
  std::printf("locks %s: L1-L10 x 2 placements (L8 another process only) x 5 operations x "
              "8 holders (engine, fcntl, OFD, flock; shared and exclusive) = %d runs; FILEBUSY where "
              "expected %d/%d; rewritten while in use %d; inode, bytes or mtime changed under a holder "
              "%d; max time to refuse %.1f ms (%d over 50 ms); stale locks after holder kill %d; "
              "orphan reads %d\n",
              family.name, fig.runs, fig.busy_seen, fig.busy_expected, fig.rewritten_in_use,
              fig.changed_under_holder, fig.max_refuse_ms, fig.slow_refusals, fig.stale, fig.orphan);
}

TEST(LockScenarios, ADbaseTableInUseElsewhereIsRefusedAndNeverRewritten) { RunFamily(Families()[0]); }
TEST(LockScenarios, AParadoxTableInUseElsewhereIsRefusedAndNeverRewritten) { RunFamily(Families()[1]); }

// The suite must catch a lock built the wrong way: each mutant (test
// hooks) makes a scenario fail that the sound build passes.
TEST(LockScenarios, CatchesLocksTakenWithSetlkOrDescriptorsLeakedToPrograms) {
#ifndef KX_TEST_HOOKS
  GTEST_SKIP() << "the mutants need KX_TEST_HOOKS";
#endif
  const Family family = Families().front();
  Table t;
  MakeLockTable(family, &t);
  Figures fig;
  int caught = 0;
  {  // F_SETLK: a classic lock of this process does not exclude its own.
    ::setenv("KX_TEST_LOCK_MUTANT", "setlk", 1);
    testing::Restore(t.dir.path(), t.pristine);
    Context c{t.dir.path(), t.path, t.memo, &family.ops[0], false, &fig, ""};
    if (!RunCase(Scenarios()[0], HoldKind::kFcntlWrite, c).empty()) ++caught;
    ::unsetenv("KX_TEST_LOCK_MUTANT");
  }
  {  // No O_CLOEXEC: a program the holder started keeps its lock.
    testing::Restore(t.dir.path(), t.pristine);
    Context c{t.dir.path(), t.path, t.memo, &family.ops[0], true, &fig, "no-cloexec"};
    if (!RunCase(Scenarios()[4], HoldKind::kEngineExclusive, c).empty()) ++caught;
  }
  std::printf("locks: mutants caught (F_SETLK variant, no O_CLOEXEC) %d/2\n", caught);
  EXPECT_EQ(caught, 2);
}

}  // namespace
}  // namespace kx::storage
