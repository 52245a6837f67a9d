// Two tables of one stem in one folder, one of each family: a pack of K.DBF
// killed at every mutating call, with K.DB opened (and so recovered) in
// between. K.DB's files stay byte for byte as they were throughout, its
// recovery leaves K.DBF's commit alone, and K.DBF comes back wholly OLD or
// wholly NEW. K.DB is a placeholder: only its family's names matter here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "storage/api/table_api.h"
#include "storage/io/file_names.h"
#include "storage/io/table_lock.h"
#include "storage/paradox/paradox_family.h"
#include "tests/storage/support/kill_child.h"
#include "tests/storage/support/sweep_subjects.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::DirSnapshot;

// Splits a folder's files into those with a member extension of `kinds`
// and the rest.
void Split(const DirSnapshot& snap, const MemberKinds& kinds, DirSnapshot* members,
           DirSnapshot* rest) {
  members->clear();
  rest->clear();
  for (const auto& f : snap) {
    const auto dot = f.first.find_last_of('.');
    const bool member =
        dot != std::string::npos && kinds.IsMember(AsciiLower(f.first.substr(dot + 1)));
    (member ? members : rest)->push_back(f);
  }
}

// What a Paradox open does before it reads anything: lock K.DB and recover
// its family.
void RecoverParadoxSide(const std::string& db_path) {
  TableLock lock;
  Status s = lock.Acquire(Env::Default(), db_path, LockKind::kExclusive, ParadoxFamily().members());
  EXPECT_TRUE(s.ok()) << s.message();
}

TEST(TwoFamilies, APackOfOneKilledAnywhereNeverTouchesTheOther) {
#ifndef KX_TEST_HOOKS
  GTEST_SKIP() << "kill points need KX_TEST_HOOKS";
#endif
  const MemberKinds& db = ParadoxFamily().members();
  testing::ScratchDir dir;
  const std::string dbf_path = dir.File("K.DBF"), db_path = dir.File("K.DB");
  const testing::SweepSubject subject = testing::SweepSubjects(false).front();  // a pack
  ASSERT_TRUE(testing::MakeSubject(dbf_path, subject, 300).ok());
  testing::WriteBytes(db_path, std::string(2048, '\x02') + "placeholder Paradox table");
  testing::WriteBytes(dir.File("K.MB"), std::string(4096, '\x00') + "blobs");
  testing::WriteBytes(dir.File("K.PX"), std::string(2048, '\x01'));
  const DirSnapshot old_files = testing::Snapshot(dir.path());
  DirSnapshot paradox_files, old_dbf;
  Split(old_files, db, &paradox_files, &old_dbf);
  ASSERT_EQ(paradox_files.size(), 3u);

  auto pack = [&](Env* env) { (void)testing::RunSubject(subject, env, dbf_path); };
  bool killed = false;
  const long points = testing::RunKillChild("count", pack, &killed);
  ASSERT_GT(points, 5);
  DirSnapshot unused, new_dbf;
  Split(testing::Snapshot(dir.path()), db, &unused, &new_dbf);
  ASSERT_NE(old_dbf, new_dbf);

  int old_n = 0, new_n = 0, damaged = 0;
  for (long k = 1; k <= points; ++k) {
    for (const char* when : {"before", "after"}) {
      const std::string where = "kill " + std::to_string(k) + ":" + when;
      testing::Restore(dir.path(), old_files);
      testing::RunKillChild(std::to_string(k) + ":" + when, pack, &killed);
      EXPECT_TRUE(killed) << where;
      const DirSnapshot crashed = testing::Snapshot(dir.path());

      RecoverParadoxSide(db_path);
      {
        std::unique_ptr<OpenTable> other;  // whatever its family makes of the placeholder
        (void)Open(nullptr, db_path, ShareMode::kShared, &other);
      }
      const DirSnapshot after_db_open = testing::Snapshot(dir.path());
      EXPECT_EQ(after_db_open, crashed) << where << ": K.DB's open touched K.DBF's files";

      std::unique_ptr<OpenTable> t;
      Status s = Open(nullptr, dbf_path, ShareMode::kShared, &t);
      EXPECT_TRUE(s.ok()) << where << ": " << s.message();
      t.reset();
      DirSnapshot db_now, dbf_now;
      Split(testing::Snapshot(dir.path()), db, &db_now, &dbf_now);
      EXPECT_EQ(db_now, paradox_files) << where << ": K.DB's files changed";
      if (dbf_now == old_dbf) {
        ++old_n;
      } else if (dbf_now == new_dbf) {
        ++new_n;
      } else {
        ++damaged;
        ADD_FAILURE() << where << ": K.DBF is neither wholly OLD nor wholly NEW";
      }
    }
  }
  std::printf("two families: %ld kill points x2, K.DBF OLD=%d NEW=%d damaged=%d, K.DB unchanged\n",
              points, old_n, new_n, damaged);
  EXPECT_GT(old_n, 0);
  EXPECT_GT(new_n, 0);
}

}  // namespace
}  // namespace kx::storage
