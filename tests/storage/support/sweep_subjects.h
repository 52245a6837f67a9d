// The rewrites that the crash and fault sweeps put through every kill point
// and every failing Env call: one table, so that a rewrite added here is
// swept both ways.
//
// A subject is a table shape (GenOptions, optionally with indexes of every
// kind: a production index of five tags and BYQTY.NDX) and the job run on
// it: a pack, one restructure, or a regeneration of indexes spoiled first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/api/table_api.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage::testing {

struct SweepSubject {
  enum class Job { kPack, kRestructure, kRegen };

  std::string name;
  GenOptions layout;          // the sweep sets the record count
  Job job = Job::kPack;
  RestructureRequest request;  // for kRestructure
  bool indexed = false;        // a production index of five tags and BYQTY.NDX
  bool damage = false;         // one .ndx entry spoiled first (what a regeneration is for)
  bool spill = false;          // index sorters spill runs as scratch files
  // A keyed Paradox table (alpha key with bytes above 0x7F, a memo blob
  // field, blocks 70 percent full, its primary index) instead of a dBASE one.
  bool paradox = false;
};

// The rewrites of Paradox tables, swept the same ways.
const std::vector<SweepSubject>& ParadoxSweepSubjects();
// The subject's data file name in a sweep's folder: `stem` with the
// family's extension ("F.DB", "F.DBF", "F.dbf").
std::string SubjectFileName(const SweepSubject& subject, const std::string& stem);

const std::vector<SweepSubject>& SweepSubjects();
// The subjects with (or without) indexes.
std::vector<SweepSubject> SweepSubjects(bool indexed);

// Writes the subject's table at `path` with `records` records.
Status MakeSubject(const std::string& path, const SweepSubject& subject, std::uint32_t records);
// Runs the subject's job on the table at `path` through `env`.
Status RunSubject(const SweepSubject& subject, Env* env, const std::string& path);

}  // namespace kx::storage::testing
