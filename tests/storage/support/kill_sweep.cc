// The crash sweep: see kill_sweep.h.
#include "tests/storage/support/kill_sweep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"
#include "tests/storage/support/index_oracle.h"
#include "tests/storage/support/kill_child.h"

namespace kx::storage::testing {
namespace {

// Runs the subject's job (or, without a subject, an open that recovers) in
// a child killed at `kill_at`; the child's count of mutating calls.
long RunChild(const SweepSubject* subject, const std::string& path, const std::string& kill_at,
              bool* killed) {
  // Statuses inside the child are discarded, because the parent judges the folder afterwards.
  // *killed reports whether the child died at the kill point.
  return RunKillChild(kill_at, [&](Env* env) {
    if (subject != nullptr) {
      (void)RunSubject(*subject, env, path);
    } else {
      std::unique_ptr<OpenTable> t;
      (void)Open(env, path, ShareMode::kShared, &t);
    }
  }, killed);
}

}  // namespace

// Reads the table, whose open runs recovery, and snapshots the folder. The outcome is sorted into
// exactly one of missing, corrupt, OLD, NEW or mixed, and lost and leftovers are counted on top.
// Every matching counter is bumped, but only the first problem found is returned.
std::string ClassifyReopened(const SweepSubject& subject, const std::string& dir,
                             const std::string& path, const CrashExpectation& e, KillTally* t) {
  TableImage now;
  Status s = ReadImage(nullptr, path, &now);
  const DirSnapshot files = Snapshot(dir);
  std::string problem;
  if (s.code() == DBIERR_NOSUCHTABLE || s.code() == DBIERR_NOMEMOFILE) {
    ++t->missing;
    problem = "missing: " + s.message();
  } else if (!s.ok()) {
    ++t->corrupt;
    problem = std::to_string(s.code()) + " " + s.message();
  } else if (files == e.old_files) {
    ++t->old_n;
    // OLD's indexes are checked only when the subject did not damage them before its job.
    if (subject.indexed && !subject.damage && !CheckTableIndexes(path).ok()) {
      ++t->bad_index;
      problem = "OLD's indexes disagree with its records";
    }
  } else if (files == e.new_files) {
    ++t->new_n;
    if (subject.indexed && !CheckTableIndexes(path).ok()) {
      ++t->bad_index;
      problem = "NEW's indexes disagree with its records";
    }
  } else {
    ++t->mixed;
    problem = "neither OLD's nor NEW's files";
  }
  // Whatever the files look like, the live records must hash as OLD's or NEW's.
  if (s.ok() && now.live_hash != e.old_image.live_hash && now.live_hash != e.new_image.live_hash) {
    ++t->lost;
    if (problem.empty()) problem = "live records lost or altered";
  }
  if (!Leftovers(dir).empty()) {
    ++t->left;
    if (problem.empty()) problem = "leftovers after reopen";
  }
  return problem;
}

namespace {

void Classify(const SweepSubject& subject, const std::string& dir, const std::string& path,
              const CrashExpectation& e, KillTally* t, const std::string& where) {
  const std::string problem = ClassifyReopened(subject, dir, path, e, t);
  if (!problem.empty()) ADD_FAILURE() << where << ": " << problem;
}

}  // namespace

std::string KillTally::Summary(const std::string& label) const {
  // snprintf truncates the summary if it runs past 399 characters.
  char line[400];
  std::snprintf(line, sizeof line,
                "%-14s kills=%d points=%dx2 OLD=%d NEW=%d MIXED=%d CORRUPT=%d MISSING=%d lost=%d "
                "left=%d bad-index=%d recovery-kills=%d",
                label.c_str(), kills, points, old_n, new_n, mixed, corrupt, missing, lost, left,
                bad_index, recovery_kills);
  return line;
}

void SweepKills(const SweepSubject& subject, std::uint32_t records, KillTally* t) {
  ScratchDir dir;
  const std::string path = dir.File(SubjectFileName(subject, "K"));
  ASSERT_TRUE(MakeSubject(path, subject, records).ok()) << subject.name;
  CrashExpectation e;
  e.old_files = Snapshot(dir.path());
  ASSERT_TRUE(ReadImage(nullptr, path, &e.old_image).ok()) << subject.name;
  bool killed = false;
  // A "count" run is never killed. It returns how many mutating calls the job makes, which is the
  // number of kill points, and leaves NEW's files behind.
  const long points = RunChild(&subject, path, "count", &killed);
  ASSERT_GT(points, 5) << subject.name;
  e.new_files = Snapshot(dir.path());
  ASSERT_TRUE(ReadImage(nullptr, path, &e.new_image).ok()) << subject.name;
  // The ReadImage open just above must leave NEW's files exactly as they were.
  ASSERT_EQ(Snapshot(dir.path()), e.new_files) << subject.name << ": an open changed NEW";
  if (subject.indexed) {
    ASSERT_TRUE(CheckTableIndexes(path).ok()) << subject.name;
  }
  t->points += static_cast<int>(points);

  const std::string intent = IntentPath(path);
  // Each point k is tried twice, just before and just after its call, each time starting from a
  // fresh copy of OLD's files.
  for (long k = 1; k <= points; ++k) {
    for (const char* when : {"before", "after"}) {
      const std::string where = subject.name + ", kill " + std::to_string(k) + ":" + when;
      Restore(dir.path(), e.old_files);
      RunChild(&subject, path, std::to_string(k) + ":" + when, &killed);
      EXPECT_TRUE(killed) << where;
      ++t->kills;
      // An intent file left behind means the kill came after a commit that recovery must finish.
      if (access(intent.c_str(), F_OK) == 0) {
        // Recovery is a subject too: kill it at each of its steps, then
        // let a clean open finish the job.
        const DirSnapshot crashed = Snapshot(dir.path());
        // Recovery is swept only at the "before" position of each of its own steps.
        const long steps = RunChild(nullptr, path, "count", &killed);
        for (long j = 1; j <= steps; ++j) {
          Restore(dir.path(), crashed);
          RunChild(nullptr, path, std::to_string(j) + ":before", &killed);
          ++t->recovery_kills;
          Classify(subject, dir.path(), path, e, t,
                   where + ", recovery killed at " + std::to_string(j));
        }
        // Putting the crashed folder back lets the final Classify's open run recovery to the end
        // without interruption.
        Restore(dir.path(), crashed);
      }
      Classify(subject, dir.path(), path, e, t, where);
    }
  }
}

}  // namespace kx::storage::testing
