// kxsorvel: the command-line face of the maintenance component.
//
// Operations on a table go through the component TkxSorvelU, exactly as an
// application would call it; the listing commands ask the engine. Exit
// status: 0 when the engine's result is 0, 1 when it is not (the engine's
// text and code on stderr), 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/cancel.h"
#include "cli/check_command.h"
#include "cli/engine_commands.h"
#include "cli/help_text.h"
#include "cli/info_command.h"
#include "cli/operation.h"
#include "cli/set_command.h"
#include "cli/table_command.h"
#include "design/about_property.h"
#include "engine/real/real_engine.h"
#include "platform/choice/backend_choice.h"
#include "platform/platform.h"

namespace {

// The status for every usage error; Usage always returns it.
constexpr int kUsageError = 2;

// Printed on stderr after a usage problem and on stdout by plain help.
const char kUsage[] =
    "usage: kxsorvel pack [--visible] [--show-result] [--gui] [--index FILE]... [BATCH] TABLE...\n"
    "       kxsorvel reindex [--visible] [--show-result] [--gui] [--index FILE]... [BATCH] TABLE...\n"
    "       kxsorvel set [--visible] [--gui] [--index FILE]... [BATCH] TABLE... "
    "level|block-size|langdriver VALUE\n"
    "       kxsorvel pick [--visible] [--show-result] [--gui] [--index FILE]... "
    "level|block-size|langdriver TABLE\n"
    "       kxsorvel check [--index FILE]... [BATCH] TABLE...\n"
    "       kxsorvel info [--json] [--index FILE]... TABLE\n"
    "       kxsorvel langdrivers\n"
    "       kxsorvel explain CODE\n"
    "       kxsorvel about [--gui]\n"
    "       kxsorvel --version\n"
    "BATCH: [--quiet|--json] [--recursive] [--log FILE] [--resume FILE]; a TABLE may be a folder\n"
    "pack, reindex and set also take [--dry-run] [--wait SECONDS] [--backup DIR] [--drop-missing-indexes]\n";

// An empty problem prints the usage alone, as when no command is given.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "kxsorvel: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kUsageError;
}

// Options that take a value (--log FILE or --log=FILE); --index may repeat.
constexpr const char* kValueOptions[] = {"--index", "--log", "--resume", "--wait", "--backup"};

// The command line after the command word, as Split leaves it. Value options are also recorded
// among the flags by name, so Unknown checks them against each command's list.
struct Args {
  std::vector<std::string> flags;
  std::vector<std::string> operands;
  std::vector<std::string> index_files;  // --index FILE, any number
  std::map<std::string, std::string> values;  // the other value options, the last one given

  bool Has(const char* flag) const {
    for (const auto& f : flags)
      if (f == flag) return true;
    return false;
  }
  // The first flag not in `allowed`, or "".
  std::string Unknown(std::initializer_list<const char*> allowed) const {
    for (const auto& f : flags) {
      bool ok = false;
      // A flag passes if it equals any allowed name, so an empty list rejects every flag.
      for (const char* a : allowed) ok = ok || f == a;
      if (!ok) return f;
    }
    return {};
  }
  // Only the switches that pack, reindex, set and pick read; index_files keeps every --index in
  // the order given.
  kx::cli::Switches SwitchesGiven() const {
    kx::cli::Switches s;
    s.visible = Has("--visible");
    s.show_result = Has("--show-result");
    s.gui = Has("--gui");
    s.index_files = index_files;
    s.drop_missing_indexes = Has("--drop-missing-indexes");
    return s;
  }
  kx::cli::BatchOptions BatchGiven() const {
    kx::cli::BatchOptions b;
    // --json wins over --quiet here, though MisfitBatch refuses the pair before this is read.
    b.style = Has("--json")    ? kx::cli::SummaryStyle::kJson
              : Has("--quiet") ? kx::cli::SummaryStyle::kQuiet
                               : kx::cli::SummaryStyle::kText;
    b.recursive = Has("--recursive");
    if (values.count("--log")) b.log = values.at("--log");
    if (values.count("--resume")) b.resume = values.at("--resume");
    if (values.count("--backup")) b.backup_dir = values.at("--backup");
    // atof runs only after MisfitBatch has checked the value with strtod; without --wait the
    // BatchOptions default stays.
    if (values.count("--wait")) b.wait_seconds = std::atof(values.at("--wait").c_str());
    b.dry_run = Has("--dry-run");
    return b;
  }
};

// Adds a value option's value to `a`.
void TakeValue(Args& a, const std::string& option, const std::string& value) {
  if (option == "--index")
    a.index_files.push_back(value);
  else
    a.values[option] = value;
}

// argv[1] is the command, so splitting starts at argv[2]. The first "--" ends option parsing and
// is itself dropped.
Args Split(int argc, char** argv) {
  Args a;
  bool operands_only = false;
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (!operands_only && s == "--") {
      operands_only = true;
      continue;
    }
    bool taken = false;
    // taken stops the scan once an option has matched, so a word is never tested against later
    // names.
    for (const char* option : kValueOptions) {
      std::string o = option;
      if (operands_only || taken) break;
      // Accepts "--log=FILE" with the value after "=", and "--log=" gives an empty value as it
      // stands.
      if (s.rfind(o + "=", 0) == 0) {
        TakeValue(a, o, s.substr(o.size() + 1));
      } else if (s == o) {
        // A value option as the last word leaves "--log needs a value" (or the like) among the
        // flags. No command allows that text, so it is reported as an unknown option unless an
        // earlier flag already is.
        if (i + 1 < argc)
          TakeValue(a, o, argv[++i]);
        else
          a.flags.push_back(o + " needs a value");
      } else {
        continue;
      }
      // The option's own name is recorded too, whichever form gave its value.
      a.flags.push_back(o);
      taken = true;
    }
    if (taken) continue;
    // Only words longer than "--" that start with it are flags; "-h", "-" and everything after
    // "--" are operands.
    if (!operands_only && s.size() > 2 && s.compare(0, 2, "--") == 0)
      a.flags.push_back(s);
    else
      a.operands.push_back(s);
  }
  return a;
}

// Checks flags and operand count; returns "" when they fit.
std::string Misfit(const Args& a, std::initializer_list<const char*> flags, std::size_t operands,
                   const char* what) {
  // Flags are checked before the operand count, so an unknown option is reported even when the
  // count is also wrong.
  std::string bad = a.Unknown(flags);
  if (!bad.empty()) return "unknown option " + bad;
  if (a.operands.size() != operands) return what;
  return {};
}

// The same for commands over TABLE... followed by `trailing` fixed operands.
std::string MisfitBatch(const Args& a, std::initializer_list<const char*> flags,
                        std::size_t trailing, const char* what) {
  std::string bad = a.Unknown(flags);
  if (!bad.empty()) return "unknown option " + bad;
  // TABLE... needs at least one operand before the trailing fixed ones, so set needs at least
  // three.
  if (a.operands.size() < trailing + 1) return what;
  if (a.Has("--quiet") && a.Has("--json")) return "--quiet and --json exclude each other";
  if (a.values.count("--wait")) {
    char* end = nullptr;
    double w = std::strtod(a.values.at("--wait").c_str(), &end);
    // The whole value must parse, and !(w >= 0) also refuses NaN: "2.5" passes, while "-1", "5s"
    // and "nan" do not.
    if (*end != '\0' || !(w >= 0)) return "--wait takes a number of seconds";
  }
  if (a.Has("--dry-run") && a.values.count("--backup")) return "--dry-run changes nothing: no --backup";
  return {};
}

// Spliced into the allowed-flag lists in Dispatch.
#define KX_BATCH_FLAGS "--quiet", "--json", "--recursive", "--log", "--resume"
#define KX_CHANGE_FLAGS "--dry-run", "--wait", "--backup", "--drop-missing-indexes"

int Dispatch(const std::string& command, const Args& a) {
  using kx::TkxSorvelU;
  std::string misfit;
  using kx::cli::Switches;
  // Pack and reindex share their validation and batch handling; the lambda picks QuickPack or
  // GenIndexs for each table.
  if (command == "pack" || command == "reindex") {
    if (!(misfit = MisfitBatch(a, {"--visible", "--show-result", "--gui", "--index", KX_BATCH_FLAGS,
                                   KX_CHANGE_FLAGS}, 0,
                               command == "pack" ? "pack takes TABLE..." : "reindex takes TABLE..."))
             .empty())
      return Usage(misfit);
    bool pack = command == "pack";
    return kx::cli::RunOnTables(command, a.operands, a.SwitchesGiven(), a.BatchGiven(),
                                [pack](const std::string& table, const Switches& s) {
                                  return kx::cli::RunOperation(table, s, [pack](TkxSorvelU& kx) {
                                    return pack ? kx.QuickPack() : kx.GenIndexs();
                                  });
                                });
  }
  if (command == "set") {
    if (!(misfit = MisfitBatch(a, {"--visible", "--gui", "--index", KX_BATCH_FLAGS, KX_CHANGE_FLAGS}, 2,
                               "set takes TABLE... PROPERTY VALUE"))
             .empty())
      return Usage(misfit);
    // The last two operands are property and value and the rest are tables, so "set A.DBF B.DBF
    // level 7" sets level 7 on two tables.
    std::string property = a.operands[a.operands.size() - 2], value = a.operands.back();
    if (!kx::cli::KnownProperty(property))
      return Usage("unknown property '" + property + "' (level, block-size or langdriver)");
    std::vector<std::string> tables(a.operands.begin(), a.operands.end() - 2);
    // The batch is named with property and value, e.g. "set level 7".
    return kx::cli::RunOnTables("set " + property + " " + value, tables, a.SwitchesGiven(), a.BatchGiven(),
                                [&](const std::string& table, const Switches& s) {
                                  return kx::cli::RunSet(table, property, value, s);
                                });
  }
  if (command == "pick") {
    if (!(misfit = Misfit(a, {"--visible", "--show-result", "--gui", "--index"}, 2, "pick takes PROPERTY TABLE")).empty())
      return Usage(misfit);
    // Exactly two operands, property first, then the one table.
    return kx::cli::RunPick(a.operands[0], a.operands[1], a.SwitchesGiven());
  }
  if (command == "check") {
    if (!(misfit = MisfitBatch(a, {"--index", KX_BATCH_FLAGS}, 0, "check takes TABLE...")).empty())
      return Usage(misfit);
    kx::cli::BatchOptions options = a.BatchGiven();
    // BatchGiven leaves index_files empty, so check copies them in here.
    options.index_files = a.index_files;
    return kx::cli::RunCheck(a.operands, options);
  }
  if (command == "info") {
    if (!(misfit = Misfit(a, {"--json", "--index"}, 1, "info takes one TABLE")).empty()) return Usage(misfit);
    return kx::cli::RunInfo(a.operands[0], a.Has("--json"), a.index_files);
  }
  if (command == "langdrivers") {
    if (!(misfit = Misfit(a, {}, 0, "langdrivers takes nothing")).empty()) return Usage(misfit);
    return kx::cli::RunLangDrivers();
  }
  if (command == "explain") {
    if (!(misfit = Misfit(a, {}, 1, "explain takes one CODE")).empty()) return Usage(misfit);
    return kx::cli::RunExplain(a.operands[0]);
  }
  if (command == "about") {
    if (!(misfit = Misfit(a, {"--gui"}, 0, "about takes nothing")).empty()) return Usage(misfit);
    // The Qt box is shown only when asking for Qt actually yields Qt; otherwise the text or
    // terminal case below runs.
    if (a.Has("--gui") && kx::UseBackend(kx::BackendKind::kQt) == kx::BackendKind::kQt) {
      kx::ShowAboutBox();
      return 0;
    }
    if (!isatty(STDERR_FILENO)) {  // no window to show: the box's lines as text
      std::printf("%s\n%s\n%s\n", kx::kAboutProductLine, kx::kAboutVersionLine + 10,
                  kx::kAboutLegalLine);
      return 0;
    }
    // With a terminal on stderr the box is drawn there.
    kx::UseTerminalBackend();
    kx::ShowAboutBox();
    return 0;
  }
  // Any word not matched above, such as a misspelt command.
  return Usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a command only the usage is printed, with status 2.
  if (argc < 2) return Usage("");
  std::string command = argv[1];
  if (command == "--version" || command == "version") {
    std::printf("%s\n", KX_VERSION);
    return 0;
  }
  if (command == "--help" || command == "help") {
    if (argc > 2) {
      std::string topic = argv[2];
      // "kxsorvel help --help" shows the help command's own entry.
      if (topic == "--help" || topic == "-h") topic = "help";
      const char* help = kx::cli::CommandHelp(topic);
      if (!help) return Usage("no command " + topic + " (" + kx::cli::CommandNames() + ")");
      std::fputs(help, stdout);
      return 0;
    }
    std::fputs(kUsage, stdout);
    std::puts("\n`kxsorvel help COMMAND` says what a command does, with its options and an example.");
    return 0;
  }
  // A --help or -h anywhere before "--" wins over every other argument, even ones Split would
  // refuse; one after "--" is an operand.
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      const char* help = kx::cli::CommandHelp(command);
      if (!help) return Usage("unknown command " + command);
      std::fputs(help, stdout);
      return 0;
    }
  }
  // Version and help have returned by now, so they never select the engine or install signal
  // handlers. The engine is chosen before its cancel flag is wired to SIGINT and SIGTERM.
  kx::UseRealEngine();
  kx::cli::CatchCancelSignals();
  return Dispatch(command, Split(argc, argv));
}
