// MemberKinds: the file kinds of one table family, as the commit and
// recovery need them.
//
// io/ knows no table family. Each family (core/table_family.h) describes its
// files with a MemberKinds and hands it to the table lock (which runs
// recovery), the commit and the file-name module, so that recovery at the
// open of T.DBF removes temps of T.DBF's members only and never those of a
// T.DB beside it. Extensions are compared lower case, without the dot.
#pragma once

#include <string>

namespace kx::storage {

struct MemberKinds {
  // The data file's extension ("dbf", "db").
  const char* data_extension = "";
  // True for the extension of any member of a table of the family: the data
  // file, memo or blob file, index files, .inf or .val. REQUIRES: set.
  bool (*is_member)(const std::string& ext) = nullptr;
  // True for a member that may have a name of its own instead of the
  // table's stem (an index file the table lists by name); a rewrite stages
  // it under a scratch name of the table. Null: none.
  bool (*may_have_own_name)(const std::string& ext) = nullptr;
  // Recovery also finishes a commit whose intent was named after the stem
  // alone ("T.~pk"), as releases before a second family wrote it. Only the
  // family that existed then may claim those names.
  bool legacy_stem_intent = false;

  bool IsMember(const std::string& ext) const;
  bool MayHaveOwnName(const std::string& ext) const;
};

}  // namespace kx::storage
