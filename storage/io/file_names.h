// Every auxiliary file name storage makes, and the recognition of leftovers.
//
// A table is named by its data file D/T.ext. A pack writes each rewritten
// member M as "D/M.~pk", then the commit intent "D/T.~pk.ext.new", renamed
// to "D/T.~pk.ext" at the commit point (see storage/doc/pack_protocol.md).
// The intent and scratch names carry the data file's extension, so T.DBF
// and T.DB in one folder never share an intent; member temps are told apart
// by the family's member kinds (member_kinds.h). Recovery removes leftovers
// of exactly this table: temps of its family's member extensions, its
// scratch files and a torn intent; it never touches another table's files
// (T.X.DBF.~pk is not a leftover of T.DBF, T.MB.~pk not one of T.DBF).
#pragma once

#include <cstdint>
#include <string>

#include "storage/base/ascii.h"  // AsciiLower, AsciiUpper, used with these names
#include "storage/io/member_kinds.h"

namespace kx::storage {

constexpr const char* kTempSuffix = ".~pk";

// "D/M.~pk" for a member path "D/M".
std::string TempPathFor(const std::string& member_path);
// "T" for "D/T.ext" (the base name without its last extension).
std::string TableStem(const std::string& data_path);
// "D/T.~pk.ext": the committed intent of the table with data file D/T.ext
// (the extension as the data file's name has it).
std::string IntentPath(const std::string& data_path);
// "D/T.~pk.ext.new": the intent while it is written.
std::string IntentNewPath(const std::string& data_path);
// "D/T.~pk.ext.<n>": scratch file n of a rewrite of the table (index sort
// runs and tree levels, which append ".<m>", and the temp of an index
// member whose name is not the table's stem, such as an NDX named in
// T.INF). Recovery removes them like temps.
std::string ScratchPathFor(const std::string& data_path, std::uint32_t n);
// "$TMPDIR/kxcheck.<pid>" (TMPDIR unset: /tmp): where a check puts its sort
// runs, outside the table's folder, in which a check writes nothing.
std::string CheckScratchPrefix();
// "D/T.~pk": the intent as releases before the family-named intent wrote it
// (MemberKinds::legacy_stem_intent).
std::string LegacyIntentPath(const std::string& data_path);

// True when `name`, an entry of the table's directory, is a temp of one of
// the table's members ("T.<member ext>.~pk" for an extension of `kinds`,
// case ignored), one of its scratch files or its unfinished intent.
// `data_name` is the data file's base name ("T.DBF").
bool IsLeftoverOf(const std::string& data_name, const MemberKinds& kinds, const std::string& name);
// True when `name` is a scratch file name of the table (ScratchPathFor).
bool IsScratchOf(const std::string& data_name, const std::string& name);
// True when `name` is the committed intent of the table (IntentPath).
bool IsIntentOf(const std::string& data_name, const std::string& name);
// The same for the names of the stem-named intent (LegacyIntentPath): the
// intent "T.~pk", "T.~pk.new" and scratch files "T.~pk.<n>".
bool IsLegacyIntentOf(const std::string& data_name, const std::string& name);
bool IsLegacyLeftoverOf(const std::string& data_name, const std::string& name);

}  // namespace kx::storage
