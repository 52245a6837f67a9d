/*
 * Builds each command's help from a fixed table. Every text starts with the command's own entry.
 * The change options follow for pack, reindex and set, and the batch options for those three and
 * check. An example closes the text where one exists. CommandHelp assembles this into a static
 * buffer and returns a pointer into it, and CommandNames lists the commands.
 */
#include "cli/help_text.h"

namespace kx::cli {
namespace {

// Appended for pack, reindex, set and check, last of the option lines, indented to line up with
// the entries' own options.
constexpr const char* kBatch =
    "  --quiet            print nothing on success\n"
    "  --json             one JSON object per table on stdout\n"
    "  --recursive        a folder given as TABLE stands for its subfolders' tables too\n"
    "  --log FILE         append a JSON line per table to FILE\n"
    "  --resume FILE      skip the tables FILE shows done by the same command\n";

// Appended for pack, reindex and set only, before kBatch, so a changing command lists its change
// options first.
constexpr const char* kChange =
    "  --dry-run          make the change on a scratch copy and say what it would do\n"
    "  --backup DIR       copy the table's files into DIR first (never overwriting)\n"
    "  --wait SECONDS     wait for a table in use elsewhere instead of failing\n"
    "  --visible          show the progress window on the terminal\n"
    "  --gui              real windows (Qt) instead of the terminal\n"
    "  --index FILE       a further index file of the table (dBASE), kept up to date\n";

// One command's help: the name as typed after kxsorvel and its text up to where appended options
// begin.
struct Entry {
  const char* name;
  const char* text;
};

// Looked up by exact name. The set entry stops at its Options: heading, which kChange and kBatch
// fill. Pick, info, langdrivers, explain, about and help get no options appended.
const Entry kHelp[] = {
    {"pack",
     "kxsorvel pack [OPTIONS] TABLE...\n\n"
     "Drops the deleted records of each table, compacts its memo or blob file and\n"
     "rebuilds its indexes. The new files are written beside the old ones and\n"
     "switched over crash-safely: an interrupted pack leaves the table as it was.\n"
     "A TABLE may be a folder: every .dbf and .db table in it.\n\nOptions:\n"
     "  --show-result      report a failure in the component's message box\n"},
    {"reindex",
     "kxsorvel reindex [OPTIONS] TABLE...\n\n"
     "Rebuilds every index of each table from its records; data and memo files\n"
     "are not touched.\n\nOptions:\n"
     "  --show-result      report a failure in the component's message box\n"},
    {"set",
     "kxsorvel set [OPTIONS] TABLE... PROPERTY VALUE\n\n"
     "Changes one property of each table: level (dBASE 3, 4, 5, 7, FoxPro 25;\n"
     "Paradox 3, 4, 5, 7), block-size (bytes of a memo or data block) or\n"
     "langdriver (see `kxsorvel langdrivers`). A value the table cannot take, or\n"
     "a character the new code page lacks, leaves the table as it was.\n\nOptions:\n"},
    {"pick",
     "kxsorvel pick [OPTIONS] level|block-size|langdriver TABLE\n\n"
     "Shows the table's current value in a list to choose a new one from (type a\n"
     "value or move with the arrow keys, Enter applies it).\n\nOptions:\n"
     "  --visible --show-result --gui --index FILE   as for pack\n"},
    {"check",
     "kxsorvel check [OPTIONS] TABLE...\n\n"
     "Reads each table and everything that belongs to it, changes nothing, and\n"
     "names every problem with its file and place: header, record count against\n"
     "the file size, field contents, memo or blob chains, and each index tag\n"
     "against the records. Exit status 0 healthy, 1 problems found, 2 could not\n"
     "check.\n\nOptions:\n"
     "  --index FILE       a further index file of the table (dBASE) to check too\n"},
    {"info",
     "kxsorvel info [--json] [--index FILE]... TABLE\n\n"
     "Describes a table: type and level, block size, language driver, records,\n"
     "fields, memo and index files, bytes; a Paradox table also its sort order,\n"
     "blocks (in the file, in use, free), free space and key fields.\n"},
    {"langdrivers", "kxsorvel langdrivers\n\nLists the engine's language drivers with their code pages.\n"},
    {"explain",
     "kxsorvel explain CODE\n\nShows the report the component gives for a result code (decimal or 0x hex).\n"},
    {"about", "kxsorvel about [--gui]\n\nShows the About box (its lines off a terminal).\n"},
    {"help", "kxsorvel help [COMMAND]\n\nThe list of commands, or what COMMAND does, its options and an example.\n"},
};

// Langdrivers, about and help have no example, so their help ends without an Example section.
const char* Example(const std::string& c) {
  if (c == "pack") return "  kxsorvel pack --backup /var/backups/ledgers --log pack.log /data/ledgers/*.DBF\n";
  if (c == "reindex") return "  kxsorvel reindex --recursive /data\n";
  if (c == "set") return "  kxsorvel set --dry-run CUST.DBF langdriver DB437US0\n";
  if (c == "pick") return "  kxsorvel pick level CUST.DBF\n";
  if (c == "check") return "  kxsorvel check --json CUST.DBF ORDERS.db\n";
  if (c == "info") return "  kxsorvel info --json CUST.DBF\n";
  if (c == "explain") return "  kxsorvel explain 0x2803\n";
  return nullptr;
}

}  // namespace

// The same names as kHelp, in the same order.
const char* CommandNames() {
  return "pack reindex set pick check info langdrivers explain about help";
}

const char* CommandHelp(const std::string& command) {
  // One buffer serves all calls, so a returned pointer stays valid only until the next call
  // rebuilds it.
  static std::string text;
  for (const Entry& e : kHelp) {
    if (command != e.name) continue;
    text = e.text;
    // For check the text is its entry, then kBatch, then "\nExample:\n" and its example line; pack
    // gets kChange in front of kBatch.
    const bool changes = command == "pack" || command == "reindex" || command == "set";
    if (changes) text += kChange;
    if (changes || command == "check") text += kBatch;
    if (const char* example = Example(command)) text += std::string("\nExample:\n") + example;
    return text.c_str();
  }
  // A name not in kHelp gives null, which callers turn into a usage error.
  return nullptr;
}

}  // namespace kx::cli
