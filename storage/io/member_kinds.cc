// MemberKinds: see member_kinds.h.
#include "storage/io/member_kinds.h"

namespace kx::storage {

bool MemberKinds::IsMember(const std::string& ext) const {
  // A family whose is_member is unset claims no extension, so nothing counts as its member.
  return is_member != nullptr && is_member(ext);
}

bool MemberKinds::MayHaveOwnName(const std::string& ext) const {
  return may_have_own_name != nullptr && may_have_own_name(ext);
}

}  // namespace kx::storage
