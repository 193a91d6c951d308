#pragma once
// gzip decompression of the built-in tables.
#include <span>
#include <string>

#include "util/result.h"

namespace zelm {

Result<std::string> gunzip(std::span<const unsigned char> data);

}  // namespace zelm
