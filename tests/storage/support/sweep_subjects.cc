// Sweep subjects: see sweep_subjects.h.
#include "tests/storage/support/sweep_subjects.h"

#include "storage/dbase/index_builder.h"
#include "tests/storage/support/index_oracle.h"

namespace kx::storage::testing {
namespace {

using Job = SweepSubject::Job;

GenOptions Layout(int level, bool memo = true) {
  GenOptions g;
  g.level = level;
  g.memo = memo;
  return g;
}

std::vector<SweepSubject> MakeSubjects() {
  GenOptions all_deleted = Layout(4);
  all_deleted.deleted_pct = 100;
  GenOptions accented = Layout(4);  // cp437 text that a driver change converts
  accented.lang = "DB437US0";
  accented.extra_text = "\x81\x82\x84\x94";
  GenOptions indexed4 = Layout(4);
  indexed4.max_memo = 200;
  GenOptions indexed25 = indexed4;
  indexed25.level = 25;
  std::vector<SweepSubject> s;
  s.push_back({"pack, level 4 memo", Layout(4)});
  s.push_back({"pack, level 3 memo", Layout(3)});
  s.push_back({"pack, FoxPro memo", Layout(25)});
  s.push_back({"pack, no memo", Layout(4, false)});
  s.push_back({"pack, every record deleted", all_deleted});
  // The memo file changes name (.dbt to .fpt): one member appears, one goes.
  s.push_back({"level 4 to 25", Layout(4), Job::kRestructure, {"LEVEL", "25", false}});
  s.push_back({"level 25 to 3 with pack", Layout(25), Job::kRestructure, {"LEVEL", "3", true}});
  s.push_back({"driver DB437US0 to DBWINUS0", accented, Job::kRestructure,
               {"LANGDRIVER", "DBWINUS0", false}});
  s.push_back({"indexed pack", indexed4, Job::kPack, {}, true});
  s.push_back({"regeneration, runs spilled", indexed4, Job::kRegen, {}, true, true, true});
  // The production index changes format (.mdx to .cdx) and the data
  // header is patched after the pass.
  s.push_back({"indexed level 4 to 25", indexed4, Job::kRestructure, {"LEVEL", "25", false}, true});
  s.push_back({"indexed FoxPro pack, runs spilled", indexed25, Job::kPack, {}, true, false, true});
  return s;
}

}  // namespace

const std::vector<SweepSubject>& SweepSubjects() {
  static const std::vector<SweepSubject> subjects = MakeSubjects();
  return subjects;
}

std::vector<SweepSubject> SweepSubjects(bool indexed) {
  std::vector<SweepSubject> out;
  for (const SweepSubject& s : SweepSubjects()) {
    if (s.indexed == indexed) out.push_back(s);
  }
  return out;
}

Status MakeSubject(const std::string& path, const SweepSubject& subject, std::uint32_t records) {
  GenOptions g = subject.layout;
  g.records = records;
  Status s = MakeTable(path, g);
  if (!s.ok() || !subject.indexed) return s;
  s = AddIndexes(path, TestIndexes(true));
  if (!s.ok() || !subject.damage) return s;
  const std::string ndx = DirName(path) + "/BYQTY.NDX";
  std::string b = ReadBytes(ndx);
  b[512 + 8] ^= 1;  // a leaf entry points at another record
  WriteBytes(ndx, b);
  return Status::OK();
}

Status RunSubject(const SweepSubject& subject, Env* env, const std::string& path) {
  SetIndexSortBudgetForTesting(subject.spill ? 1024 : 0);
  Status s;
  switch (subject.job) {
    case Job::kPack:
      s = Pack(env, path, nullptr, nullptr);
      break;
    case Job::kRestructure:
      s = Restructure(env, path, subject.request, nullptr, nullptr);
      break;
    case Job::kRegen:
      s = RegenIndexes(env, path, OpenOptions(), nullptr, nullptr);
      break;
  }
  SetIndexSortBudgetForTesting(0);
  return s;
}

}  // namespace kx::storage::testing
