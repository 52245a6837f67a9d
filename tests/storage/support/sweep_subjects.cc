// Sweep subjects: see sweep_subjects.h.
#include "tests/storage/support/sweep_subjects.h"

#include <algorithm>

#include "storage/dbase/index_builder.h"
#include "storage/paradox/px_creator.h"
#include "storage/paradox/px_values.h"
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
  s.push_back({"pack, level 4 memo", Layout(4), Job::kPack, {}});
  s.push_back({"pack, level 3 memo", Layout(3), Job::kPack, {}});
  s.push_back({"pack, FoxPro memo", Layout(25), Job::kPack, {}});
  s.push_back({"pack, no memo", Layout(4, false), Job::kPack, {}});
  s.push_back({"pack, every record deleted", all_deleted, Job::kPack, {}});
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

std::vector<SweepSubject> MakeParadoxSubjects() {
  auto px = [](std::string name, SweepSubject::Job job, RestructureRequest request) {
    SweepSubject s;
    s.name = std::move(name);
    s.job = job;
    s.request = std::move(request);
    s.paradox = true;
    return s;
  };
  return {px("Paradox pack", Job::kPack, {}),
          px("Paradox block size 2048 to 4096", Job::kRestructure, {"BLOCK SIZE", "4096", false}),
          px("Paradox level 7 to 5", Job::kRestructure, {"LEVEL", "5", false}),
          // 437 to 1252: names and memos are transliterated and the keys re-sorted.
          px("Paradox driver ascii to ANSIINTL", Job::kRestructure, {"LANGDRIVER", "ANSIINTL", false}),
          px("Paradox regeneration", Job::kRegen, {})};
}

// Keyed on Name, whose byte order (upper case first) differs from the
// dictionary order of other drivers; every name ends in 0x81 (u-umlaut in
// code page 437); one memo in three is empty, some fit the leader, some
// take a shared or a block of their own in the .mb.
Status MakeParadoxSubject(const std::string& path, std::uint32_t records) {
  PxTableSpec spec;
  spec.level = 7;
  spec.key_fields = 1;
  spec.fill_percent = 70;
  spec.fields = {{"Name", 'A', 12}, {"Qty", 'I', 0}, {"Notes", 'M', 10}};
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < records; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%05u\x81", "ABCDabcd"[i % 8], i);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::unique_ptr<PxTableBuilder> b;
  Status s = PxTableBuilder::Create(nullptr, path, spec, &b);
  for (std::uint32_t i = 0; s.ok() && i < records; ++i) {
    PutPxAlpha(b->field(0), 12, names[i]);
    PutPxInteger(b->field(1), 4, i);
    const std::size_t length = i % 3 == 0 ? 0 : i % 11 == 0 ? 3000 : i % 2 == 0 ? 8 : 100 + i;
    const std::string note(length, static_cast<char>(i % 2 ? 'x' : 0x81));
    s = b->SetBlob(2, reinterpret_cast<const std::uint8_t*>(note.data()),
                   static_cast<std::uint32_t>(note.size()));
    if (s.ok()) s = b->Append();
  }
  if (s.ok()) s = b->Finish();
  if (!s.ok()) return s;
  return RegenIndexes(nullptr, path, OpenOptions(), nullptr, nullptr);
}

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

const std::vector<SweepSubject>& ParadoxSweepSubjects() {
  static const std::vector<SweepSubject> subjects = MakeParadoxSubjects();
  return subjects;
}

std::string SubjectFileName(const SweepSubject& subject, const std::string& stem) {
  if (subject.paradox) return stem + ".DB";
  return stem + (subject.indexed ? ".DBF" : ".dbf");
}

Status MakeSubject(const std::string& path, const SweepSubject& subject, std::uint32_t records) {
  if (subject.paradox) return MakeParadoxSubject(path, records);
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
