/*
 * Prints usage values as number pairs in GoogleTest failures, which finds these overloads by
 * argument-dependent lookup, so they must stay in the namespace of their types.
 */
#pragma once
// Readable failure messages for usage values.
#include <ostream>

#include "dict/usage_merge.h"
#include "dict/usage_record.h"

namespace zelm {

inline void PrintTo(const UsageCount& c, std::ostream* os) { *os << "(" << c.use_count << ", " << c.last_used << ")"; }
inline void PrintTo(const FrequencyRecord& r, std::ostream* os) { *os << "(" << r.use_count << ", " << r.last_used << ")"; }
// A mark at version 1 with reset_at 500 prints as (1, 500).
inline void PrintTo(const UsageChangeMark& m, std::ostream* os) { *os << "(" << m.version << ", " << m.reset_at << ")"; }

}  // namespace zelm
