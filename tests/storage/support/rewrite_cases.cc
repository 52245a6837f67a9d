// The rewrites of both families: see rewrite_cases.h.
#include "tests/storage/support/rewrite_cases.h"

namespace kx::storage::testing {
namespace {

using Job = SweepSubject::Job;

// Captures the subject by value, so the function stays valid after the loop's temporary subjects
// are gone.
MakeTableFn Generated(const SweepSubject& s, std::uint32_t records) {
  return [s, records](const std::string& path) { return MakeSubject(path, s, records); };
}

// Only the folder of `path` is used, and the copied files are always named CUSTOMER. That is why
// the Paradox cases give CUSTOMER.DB as their file.
Status CopyCustomer(const std::string& path) {
  for (const char* ext : {"DB", "PX", "MB", "X06", "Y06"}) {
    CopyFile(SourcePath(std::string("tests/data/paradox/db/CUSTOMER.") + ext),
             DirName(path) + "/CUSTOMER." + ext);
  }
  return Status::OK();
}

SweepSubject Dbase(const std::string& name, Job job, RestructureRequest request,
                   const std::string& lang = "") {
  SweepSubject s;
  s.name = name;
  s.layout.max_memo = 300;
  // Without `lang` the layout's own driver stays. With one, extra text of bytes outside ASCII is
  // also set.
  if (!lang.empty()) {
    s.layout.lang = lang;
    s.layout.extra_text = "\x81\x82\x84\x94";
  }
  s.job = job;
  s.request = std::move(request);
  s.indexed = true;
  return s;
}

SweepSubject Paradox(const std::string& name, Job job, RestructureRequest request) {
  SweepSubject s;
  s.name = name;
  s.job = job;
  s.request = std::move(request);
  // No layout is set: the only Paradox cases built here copy the sample files, which bring their
  // own.
  s.paradox = true;
  return s;
}

}  // namespace

// Eleven cases: five dBASE cases on a generated P.DBF, five Paradox cases on the copied sample
// that ignore `records`, and one generated keyed Paradox table.
std::vector<RewriteCase> RewriteCases(std::uint32_t records) {
  std::vector<RewriteCase> cases;
  for (const SweepSubject& s : {
           Dbase("dBASE pack", Job::kPack, {}),
           Dbase("dBASE regeneration", Job::kRegen, {}),
           Dbase("dBASE level 4 to 25", Job::kRestructure, {"LEVEL", "25", false}),
           Dbase("dBASE block size 512 to 1024", Job::kRestructure, {"BLOCK SIZE", "1024", false}),
           Dbase("dBASE driver DB437US0 to DBWINUS0", Job::kRestructure,
                 {"LANGDRIVER", "DBWINUS0", false}, "DB437US0"),
       }) {
    cases.push_back({s, "P.DBF", Generated(s, records)});
  }
  for (const SweepSubject& s : {
           Paradox("Paradox pack", Job::kPack, {}),
           Paradox("Paradox regeneration", Job::kRegen, {}),
           Paradox("Paradox level 7 to 5", Job::kRestructure, {"LEVEL", "5", false}),
           Paradox("Paradox block size 2048 to 4096", Job::kRestructure,
                   {"BLOCK SIZE", "4096", false}),
           Paradox("Paradox driver ANSII850 to ANSIINTL", Job::kRestructure,
                   {"LANGDRIVER", "ANSIINTL", false}),
       }) {
    cases.push_back({s, "CUSTOMER.DB", CopyCustomer});
  }
  // The first Paradox sweep subject, generated as K.DB with `records` records.
  const SweepSubject& keyed = ParadoxSweepSubjects().front();
  cases.push_back({keyed, "K.DB", Generated(keyed, records)});
  return cases;
}

}  // namespace kx::storage::testing
