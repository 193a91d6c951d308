#pragma once
// The JSON value type, declared only. Headers whose functions take or return a value tree
// include this instead of json/reader.h: nlohmann-json is some twenty thousand lines of
// templates, and every file that includes such a header would parse it, the engine's and
// the server's included, though only the record readers look inside a value. A file that
// reads or builds a value includes json/reader.h (or json/tree.h) itself.
#include <nlohmann/json_fwd.hpp>

namespace zelm::json {

using Value = nlohmann::json;

}  // namespace zelm::json
