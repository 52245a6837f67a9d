#include "cli/set_command.h"

#include <unistd.h>

#include <cstdio>

#include "cli/info_command.h"
#include "engine/result_codes.h"

namespace kx::cli {
namespace {

// The engine's property name for the tool's word, or null.
const char* EngineName(const std::string& property) {
  if (property == "level") return "LEVEL";
  if (property == "block-size") return "BLOCK SIZE";
  if (property == "langdriver") return "LANGDRIVER";
  return nullptr;
}

int BadProperty(const std::string& property) {
  std::fprintf(stderr, "kxsorvel: unknown property '%s' (level, block-size or langdriver)\n",
               property.c_str());
  return 2;
}

// What the table now reads back as: the file cannot always tell the level
// it was written as (level 5 without B or G fields reads as 4), so the user
// sees the level every later open will report.
void PrintReadBack(const std::string& table, const Switches& switches) {
  KxTableInfo info;
  if (DescribeTable(table, switches.index_files, &info) != 0) return;
  const std::string line = "now reads as level " + LevelText(info) + ", language driver " +
                           (info.lang_driver.empty() ? "(none)" : info.lang_driver);
  if (switches.notes != nullptr) {
    switches.notes->push_back(line);
    return;
  }
  const std::string& shown = switches.shown_as.empty() ? table : switches.shown_as;
  std::printf("%s: %s\n", shown.c_str(), line.c_str());
}

}  // namespace

bool KnownProperty(const std::string& property) { return EngineName(property) != nullptr; }

int RunSet(const std::string& table, const std::string& property, const std::string& value,
           const Switches& switches) {
  const char* name = EngineName(property);
  if (!name) return BadProperty(property);
  // A level or block size that is no number is refused here, as one that
  // is no accepted number is after the component looked at it.
  bool refused = property != "langdriver" &&
                 (value.empty() || value.find_first_not_of("0123456789") != std::string::npos);
  Switches given = switches;
  given.show_result = false;  // AlterTblProp leaves the report to its caller: the tool
  int status = refused ? 0 : RunOperation(table, given, [&](TkxSorvelU& kx) {
    DBIResult r = kx.AlterTblProp(value.c_str(), name);
    refused = !kx.FPropKnown || !kx.FValueValid;
    return r;
  });
  if (status == 0 && refused) {
    if (switches.engine_result) *switches.engine_result = DBIERR_INVALIDVALUE;
    const std::string& shown = switches.shown_as.empty() ? table : switches.shown_as;
    std::fprintf(stderr, "kxsorvel: %s: %s (error %u, 0x%04X)\n  '%s' is no %s a table can take; "
                 "give one of %s\n",
                 shown.c_str(), kx::ResultText(DBIERR_INVALIDVALUE), DBIERR_INVALIDVALUE,
                 DBIERR_INVALIDVALUE, value.c_str(), property == "level" ? "level" : "block size",
                 AcceptedPropValues(name).c_str());
    return 1;
  }
  if (status == 0) PrintReadBack(table, switches);
  return status;
}

int RunPick(const std::string& property, const std::string& table, const Switches& switches) {
  if (!EngineName(property)) return BadProperty(property);
  // The list is drawn on stderr and chosen from with keys on stdin.
  if (!switches.gui && (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))) {
    std::fprintf(stderr,
                 "kxsorvel: pick shows a list to choose from and needs a terminal (or --gui); "
                 "nothing was changed. Without one, give the value: kxsorvel set %s %s VALUE\n",
                 table.c_str(), property.c_str());
    return 1;
  }
  return RunOperation(table, switches, [&](TkxSorvelU& kx) {
    if (property == "level") return kx.AlterTblLevel();
    if (property == "block-size") return kx.AlterBlockSze();
    return kx.AlterLangDrv();
  });
}

}  // namespace kx::cli
