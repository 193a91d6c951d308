#pragma once
// Readable failure messages for usage values.
#include <ostream>

#include "dict/usage_merge.h"

namespace zelm {

inline void PrintTo(const UsageCount& c, std::ostream* os) { *os << "(" << c.use_count << ", " << c.last_used << ")"; }

}  // namespace zelm
