// Every sync a commit relies on, checked over the FaultEnv's record of the
// calls of a successful rewrite: a rewrite whose results are right can
// still have dropped a sync, and only a power cut would show it.
//
// The order judged (storage/doc/pack_protocol.md): each staged temp is
// synced after its last change and closed before the intent is created;
// the intent is synced and closed before it is renamed into place; the
// directory is synced before the intent's rename (the temps' names),
// after it (before any member is
// renamed), after the members' renames and removals (before the intent is
// removed) and after the intent's removal (before the call returns); and
// any file written outside the commit (a header patched in place) is synced
// after its last write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "storage/api/table_api.h"
#include "storage/api/table_writer.h"
#include "storage/io/file_names.h"
#include "tests/storage/support/fault_sweep.h"
#include "tests/storage/support/index_oracle.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::EnvCall;
using testing::FaultEnv;
using testing::GenOptions;
using testing::ScratchDir;

// Index of the first call at or after `from` that matches, or calls.size().
std::size_t Find(const std::vector<EnvCall>& calls, std::size_t from,
                 const std::function<bool(const EnvCall&)>& match) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (match(calls[i])) return i;
  }
  return calls.size();
}

bool Changes(EnvOp op) {
  return op == EnvOp::kWrite || op == EnvOp::kTruncate || op == EnvOp::kChmod;
}

// The problems with the syncs of one successful rewrite of `data_path`;
// empty when every sync is where it must be.
std::vector<std::string> SyncProblems(const std::vector<EnvCall>& calls,
                                      const std::string& data_path) {
  std::vector<std::string> problems;
  const std::string dir = DirName(data_path);
  const std::string intent = IntentPath(data_path), intent_new = IntentNewPath(data_path);
  const std::size_t end = calls.size();
  const std::size_t commit = testing::CommitPoint(calls, data_path);
  if (commit == 0) return {"no commit"};
  const std::size_t intent_rename = commit - 1;
  const std::size_t intent_create = Find(calls, 0, [&](const EnvCall& c) {
    return c.op == EnvOp::kCreate && c.path == intent_new;
  });
  const std::size_t intent_unlink = Find(calls, commit, [&](const EnvCall& c) {
    return c.op == EnvOp::kUnlink && c.path == intent;
  });
  if (intent_create > intent_rename || intent_unlink == end) return {"intent calls out of order"};

  // The staged temps: what is renamed over the members after the commit.
  std::vector<std::size_t> member_steps;
  std::set<std::string> temps;
  for (std::size_t i = commit; i < intent_unlink; ++i) {
    if (calls[i].op == EnvOp::kRename) temps.insert(calls[i].path);
    if (calls[i].op == EnvOp::kRename || calls[i].op == EnvOp::kUnlink) member_steps.push_back(i);
  }
  if (temps.empty()) problems.push_back("no member renamed");
  auto synced_and_closed = [&](const std::string& file, std::size_t before) {
    std::size_t last_change = end;
    for (std::size_t i = 0; i < before; ++i) {
      if (Changes(calls[i].op) && calls[i].path == file) last_change = i;
    }
    if (last_change == end) return false;  // never written: nothing staged
    const std::size_t sync = Find(calls, last_change, [&](const EnvCall& c) {
      return c.op == EnvOp::kSync && c.path == file;
    });
    const std::size_t close = Find(calls, sync, [&](const EnvCall& c) {
      return c.op == EnvOp::kClose && c.path == file;
    });
    return close < before;
  };
  for (const std::string& temp : temps) {
    if (!synced_and_closed(temp, intent_create)) {
      problems.push_back("temp " + BaseName(temp) + " not synced and closed before the intent");
    }
  }
  if (!synced_and_closed(intent_new, intent_rename)) {
    problems.push_back("intent not synced and closed before its rename");
  }
  auto dir_synced = [&](std::size_t after, std::size_t before) {
    return Find(calls, after, [&](const EnvCall& c) {
             return c.op == EnvOp::kDirSync && c.path == dir;
           }) < before;
  };
  const std::size_t first_member = member_steps.empty() ? intent_unlink : member_steps.front();
  const std::size_t last_member = member_steps.empty() ? commit : member_steps.back();
  if (!dir_synced(intent_create, intent_rename)) {
    problems.push_back("directory not synced between the temps' creation and the intent's rename");
  }
  if (!dir_synced(commit, first_member)) {
    problems.push_back("directory not synced between the intent's rename and the members'");
  }
  if (!dir_synced(last_member, intent_unlink)) {
    problems.push_back("directory not synced between the members' renames and the intent's removal");
  }
  if (!dir_synced(intent_unlink, end)) {
    problems.push_back("directory not synced after the intent's removal");
  }

  // Any other file written and kept is synced after its last write.
  std::set<std::string> written, removed;
  for (const EnvCall& c : calls) {
    if (Changes(c.op)) written.insert(c.path);
    if (c.op == EnvOp::kUnlink) removed.insert(c.path);
  }
  for (const std::string& file : written) {
    if (temps.count(file) || file == intent_new || removed.count(file)) continue;
    std::size_t last_change = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (Changes(calls[i].op) && calls[i].path == file) last_change = i;
    }
    if (Find(calls, last_change, [&](const EnvCall& c) {
          return c.op == EnvOp::kSync && c.path == file;
        }) == end) {
      problems.push_back(BaseName(file) + " written and never synced");
    }
  }
  return problems;
}

struct Case {
  const char* name;
  GenOptions layout;
  bool indexed;
  std::function<Status(Env*, const std::string&)> job;
  bool other_owner = false;  // the table's files belong to another user
};

std::vector<Case> Cases() {
  GenOptions memo;
  memo.records = 200;
  memo.max_memo = 300;
  GenOptions accented = memo;
  accented.lang = "DB437US0";
  accented.extra_text = "\x81\x82\x84\x94";
  GenOptions plain = memo;
  plain.memo = false;
  auto pack = [](Env* env, const std::string& p) { return Pack(env, p, nullptr, nullptr); };
  auto level = [](const char* to) {
    return [to](Env* env, const std::string& p) {
      return Restructure(env, p, {"LEVEL", to, false}, nullptr, nullptr);
    };
  };
  auto driver = [](Env* env, const std::string& p) {
    return Restructure(env, p, {"LANGDRIVER", "DBWINUS0", false}, nullptr, nullptr);
  };
  auto regen = [](Env* env, const std::string& p) {
    return RegenIndexes(env, p, OpenOptions(), nullptr, nullptr);
  };
  auto add_tag = [](Env* env, const std::string& p) {
    return AddIndex(env, p, {"CITY", "UPPER(NAME)", "", false, false, ""});
  };
  auto add_ndx = [](Env* env, const std::string& p) {
    return AddIndex(env, p, {"", "QTY", "", false, false, "BYQTY2.NDX"});
  };
  return {
      {"pack with memo and indexes", memo, true, pack},
      {"pack of another user's table", memo, true, pack, true},
      {"level change 4 to 25 with indexes", memo, true, level("25")},
      {"level change 4 to 3", memo, false, level("3")},
      {"driver change", accented, false, driver},
      {"regeneration", plain, true, regen},
      {"AddIndex, production tag", plain, false, add_tag},
      {"AddIndex, .ndx listed in the .inf", plain, false, add_ndx},
  };
}

TEST(CommitSyncs, EveryRewriteSyncsWhatItsCommitReliesOn) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && geteuid() != 0) continue;  // only root can give files away
    ScratchDir dir;
    const std::string path = dir.File("S.dbf");
    ASSERT_TRUE(testing::MakeTable(path, c.layout).ok());
    if (c.indexed) {
      ASSERT_TRUE(testing::AddIndexes(path, testing::TestIndexes(true)).ok());
    }
    if (c.other_owner) {
      for (const auto& file : testing::Snapshot(dir.path())) {
        ASSERT_EQ(chown(dir.File(file.first).c_str(), 4321, 4321), 0);
      }
    }
    FaultEnv env(Env::Default());
    Status s = c.job(&env, path);
    ASSERT_TRUE(s.ok()) << s.message();
    for (const std::string& problem : SyncProblems(env.calls(), path)) ADD_FAILURE() << problem;
  }
}

// Recovery renames and removes too: a rewrite that failed past its commit
// point leaves the rest to the next open, whose renames must be made
// durable before the intent goes.
TEST(CommitSyncs, RecoverySyncsTheDirectoryAfterItsRenames) {
  ScratchDir dir;
  const std::string path = dir.File("R.dbf");
  GenOptions layout;
  ASSERT_TRUE(testing::MakeTable(path, layout).ok());
  const testing::DirSnapshot old_files = testing::Snapshot(dir.path());
  FaultEnv env(Env::Default());
  ASSERT_TRUE(Pack(&env, path, nullptr, nullptr).ok());
  const std::size_t commit = testing::CommitPoint(env.calls(), path);
  ASSERT_GT(commit, 0u);
  const testing::DirSnapshot packed = testing::Snapshot(dir.path());

  testing::Restore(dir.path(), old_files);
  env.ResetLog();
  env.FailAt(commit + 2, EIO, true);  // the first member's rename and all after it
  ASSERT_FALSE(Pack(&env, path, nullptr, nullptr).ok());
  env.Disarm();
  env.ResetLog();
  std::unique_ptr<OpenTable> t;
  ASSERT_TRUE(Open(&env, path, ShareMode::kShared, &t).ok());
  t.reset();
  EXPECT_EQ(testing::Snapshot(dir.path()), packed);

  const std::vector<EnvCall>& calls = env.calls();
  const std::size_t unlink = Find(calls, 0, [&](const EnvCall& c) {
    return c.op == EnvOp::kUnlink && c.path == IntentPath(path);
  });
  ASSERT_LT(unlink, calls.size());
  std::size_t last_rename = calls.size();
  for (std::size_t i = 0; i < unlink; ++i) {
    if (calls[i].op == EnvOp::kRename) last_rename = i;
  }
  ASSERT_LT(last_rename, unlink);
  auto dir_sync_between = [&](std::size_t a, std::size_t b) {
    return Find(calls, a, [&](const EnvCall& c) { return c.op == EnvOp::kDirSync; }) < b;
  };
  EXPECT_TRUE(dir_sync_between(last_rename, unlink)) << "renames not synced before the intent goes";
  EXPECT_TRUE(dir_sync_between(unlink, calls.size())) << "the intent's removal not synced";
}

}  // namespace
}  // namespace kx::storage
