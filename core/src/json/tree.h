#pragma once
// Writing a whole value tree (from parse_strict or built in code) with the byte-exact
// writers. Object members come out in the tree's key order, which nlohmann::json keeps
// sorted; records that need their own field order write through Writer directly.
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace zelm::json {

void write_value(Writer& w, const Value& v);
std::string to_text(const Value& v, Layout layout = Layout::Compact);

}  // namespace zelm::json
