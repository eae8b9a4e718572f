// Makes the 8.3 short names of one directory's children. The children whose short names
// are mangled (they hold a digit group) are hashed by the part before their digit, so the
// group a new name joins is found without a walk of the children.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/node_hash_index.h"
#include "core/short_name.h"

namespace nerit {

class NeritISONodeObject;

class ShortNameIndex {
  public:
    // A child's short name and group must not change while it is in the index.
    void Insert(const NeritISONodeObject* child);
    void Erase(const NeritISONodeObject* child);
    void Clear();
    // A digit was given back or the children were reordered: stems that were full may not be.
    void ForgetFullStems() { fullBelow_.clear(); }

    // The short name of longName among the indexed children. True when the name was
    // mangled; then group is the digit group it joined (with its digit marked). A name that
    // fits 8.3 is taken as it is and leaves group alone.
    bool Make(std::string_view longName, ShortName& shortName, ShortNameGroupRef& group);

  private:
    // A mangled name's base: everything in front of its final digit.
    struct MangledBase {
        static std::string_view Of(const NeritISONodeObject* child);
    };
    static bool Indexable(const NeritISONodeObject* child);
    // The first child in list order whose base is `base` and whose extension begins with
    // `extension`, or none.
    const NeritISONodeObject* FirstMember(std::string_view base, std::string_view extension) const;

    NodeHashIndex<MangledBase> members_;
    // For a stem and extension: the counter below which every group is known to be full.
    std::map<std::string, std::uint32_t> fullBelow_;
};

}  // namespace nerit
