// `kxsorvel info`: opens the table shared, describes it, closes it.
#include "cli/info_command.h"

#include <cstdio>
#include <string>

#include "cli/outcome.h"
#include "cli/report.h"
#include "cli/table_path.h"
#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::cli {
namespace {

// "table" or "memo": what the block size measures; null without one.
const char* BlockSizeOfText(const KxTableInfo& i) {
  // kNone and any value outside the enum fall through to null, which callers show as JSON null or
  // a dash.
  switch (i.block_size_of) {
    case storage::BlockSizeOf::kTable: return "table";
    case storage::BlockSizeOf::kMemoFile: return "memo";
    case storage::BlockSizeOf::kNone: break;
  }
  return nullptr;
}

// Prints the whole description as one JSON object on one line. Strings go through JsonString, and
// an absent memo file or block-size unit becomes null. The Paradox members appear only when family
// is "Paradox".
void PrintJson(const KxTableInfo& i) {
  const char* block_of = BlockSizeOfText(i);
  // Each JsonString temporary lives until this printf returns, so its c_str() stays valid for the
  // call.
  std::printf("{\"path\": %s, \"family\": %s, \"type\": %s, \"level\": %d, \"block_size\": %u, "
              "\"block_size_of\": %s, \"language_driver\": %s, \"records\": %u, \"deleted\": %u, "
              "\"free_bytes\": %llu, \"record_length\": %u, ",
              JsonString(i.path).c_str(), JsonString(i.family).c_str(),
              JsonString(i.driver_type).c_str(), i.level, i.block_size,
              block_of ? JsonString(block_of).c_str() : "null", JsonString(i.lang_driver).c_str(),
              i.record_count, i.reclaim.deleted_records,
              static_cast<unsigned long long>(i.reclaim.free_bytes), i.record_length);
  std::printf("\"fields_record_length\": %u, \"levels_alike\": [", i.fields_record_length);
  // Printed as a bare array of numbers, e.g. [5, 7], or [] when none are alike.
  for (std::size_t k = 0; k < i.levels_alike.size(); ++k)
    std::printf("%s%d", k ? ", " : "", i.levels_alike[k]);
  std::printf("], ");
  std::printf("\"memo_file\": %s, \"missing_memo_file\": %s, \"index_files\": [",
              i.memo_file.empty() ? "null" : JsonString(i.memo_file).c_str(),
              i.missing_memo_file.empty() ? "null" : JsonString(i.missing_memo_file).c_str());
  for (std::size_t k = 0; k < i.index_files.size(); ++k)
    std::printf("%s%s", k ? ", " : "", JsonString(i.index_files[k]).c_str());
  std::printf("], \"missing_index_files\": [");
  for (std::size_t k = 0; k < i.missing_index_files.size(); ++k)
    std::printf("%s%s", k ? ", " : "", JsonString(i.missing_index_files[k]).c_str());
  std::printf("], \"bytes\": %llu, ", static_cast<unsigned long long>(i.bytes));
  if (i.family == "Paradox") {
    const storage::ParadoxFacts& px = i.paradox;
    // free_blocks is derived as blocks minus blocks_used: 10 blocks with 7 used gives 3.
    std::printf("\"sort_order\": %s, \"sort_order_id\": %d, \"blocks\": %u, \"blocks_used\": %u, "
                "\"free_blocks\": %u, \"key_fields\": [",
                JsonString(px.sort_order).c_str(), px.sort_order_id, px.blocks, px.blocks_used,
                px.blocks - px.blocks_used);
    for (std::size_t k = 0; k < px.key_fields.size(); ++k)
      std::printf("%s%s", k ? ", " : "", JsonString(px.key_fields[k]).c_str());
    std::printf("], ");
  }
  std::printf("\"fields\": [");
  for (std::size_t k = 0; k < i.fields.size(); ++k) {
    const auto& f = i.fields[k];
    // The field type is printed as its single character between quotes.
    std::printf("%s{\"name\": %s, \"type\": \"%c\", \"length\": %d, \"decimals\": %d}",
                k ? ", " : "", JsonString(f.name_utf8).c_str(), f.type, f.length, f.decimals);
  }
  std::printf("]}\n");
}

// A Paradox table's sort order, blocks and primary key.
void PrintBlocks(const KxTableInfo& i) {
  const storage::ParadoxFacts& px = i.paradox;
  std::printf("sort order       %s", px.sort_order.c_str());
  // The raw sort-order byte is shown only when the id is not negative.
  if (px.sort_order_id >= 0) std::printf(" (sort-order byte 0x%02X)", px.sort_order_id);
  std::printf("\n");
  // Widened to 64 bits before multiplying, so a large block count times the block size cannot wrap
  // in 32 bits.
  const std::uint64_t in_use = std::uint64_t{px.blocks_used} * i.block_size;
  std::printf("blocks           %u in the file: %u in use", px.blocks, px.blocks_used);
  // Skipped when no block is in use, which would divide by zero. For example, 100 records of 40
  // bytes in 2 blocks of 4096 bytes fill 4000 of 8192 bytes, printed as 49%.
  if (in_use != 0)
    std::printf(" (records fill %.0f%% of them)",
                100.0 * i.record_count * i.record_length / static_cast<double>(in_use));
  std::printf(", %u free\n", px.blocks - px.blocks_used);
  std::printf("free space       %llu bytes (free blocks and unused room in the blocks in use)\n",
              static_cast<unsigned long long>(i.reclaim.free_bytes));
  std::printf("key fields       ");
  // An empty key list prints the not-keyed note and the loop adds nothing.
  if (px.key_fields.empty()) std::printf("(none: the table is not keyed)");
  for (std::size_t k = 0; k < px.key_fields.size(); ++k)
    std::printf("%s%s", k ? ", " : "", px.key_fields[k].c_str());
  std::printf("\n");
}

void PrintText(const KxTableInfo& i) {
  std::printf("table            %s\n", i.path.c_str());
  std::printf("type             %s, level %s\n", i.driver_type.c_str(), LevelText(i).c_str());
  if (const char* block_of = BlockSizeOfText(i))
    std::printf("block size       %u bytes (%s)\n", i.block_size, block_of);
  else
    std::printf("block size       -\n");
  std::printf("language driver  %s\n", i.lang_driver.empty() ? "(none)" : i.lang_driver.c_str());
  if (i.family == "Paradox") PrintBlocks(i);
  std::printf("records          %u (%u deleted)\n", i.record_count, i.reclaim.deleted_records);
  std::printf("fields           %zu, record length %u\n", i.fields.size(), i.record_length);
  // Shown only when the fields' total is known (nonzero) and differs from the header's record
  // length.
  if (i.fields_record_length != 0 && i.fields_record_length != i.record_length)
    std::printf("                 but the fields add up to %u: a rewrite that looks inside the\n"
                "                 records is refused (a pack copies them whole if no memo\n"
                "                 pointer in them needs renumbering)\n",
                i.fields_record_length);
  // A missing memo file is reported instead of the memo line, not beside it.
  if (!i.missing_memo_file.empty())
    std::printf("memo file        %s (missing: a pack or change refuses the table until it is "
                "back)\n", i.missing_memo_file.c_str());
  else
    std::printf("memo file        %s\n", i.memo_file.empty() ? "(none)" : i.memo_file.c_str());
  std::printf("index files      ");
  if (i.index_files.empty()) std::printf("(none)");
  for (std::size_t k = 0; k < i.index_files.size(); ++k)
    std::printf("%s%s", k ? ", " : "", i.index_files[k].c_str());
  std::printf("\n");
  // Each missing index file gets a line of its own after the list of those found.
  for (const auto& m : i.missing_index_files) std::printf("missing index    %s\n", m.c_str());
  std::printf("bytes            %llu\n", static_cast<unsigned long long>(i.bytes));
}

}  // namespace

std::string LevelText(const KxTableInfo& i) {
  // Level 4 with levels_alike {5, 7} gives "4 (or 5 or 7: the bytes are the same at these
  // levels)"; with none alike it is just "4".
  std::string text = std::to_string(i.level);
  if (i.levels_alike.empty()) return text;
  text += " (or ";
  for (std::size_t k = 0; k < i.levels_alike.size(); ++k)
    text += (k ? " or " : "") + std::to_string(i.levels_alike[k]);
  return text + ": the bytes are the same at these levels)";
}

int RunInfo(const std::string& table, bool json, const std::vector<std::string>& index_files) {
  KxTableInfo info;
  // The table is opened, described and closed again before anything is printed.
  DBIResult r = DescribeTable(table, index_files, &info);
  // On failure the status is what ReportFailure returns, and nothing is printed on stdout here.
  if (r != 0) return ReportFailure(table, r);
  // Paths are shown as the user gave the table: path becomes the operand itself, and the memo and
  // index paths are rewritten by AsGiven against it.
  info.path = table;
  for (std::string* p : {&info.memo_file, &info.missing_memo_file}) *p = AsGiven(table, *p);
  for (auto* list : {&info.index_files, &info.missing_index_files})
    for (std::string& p : *list) p = AsGiven(table, p);
  if (json)
    PrintJson(info);
  else
    PrintText(info);
  return 0;
}

}  // namespace kx::cli
