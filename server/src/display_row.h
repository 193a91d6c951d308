#pragma once
// One row of the candidate page as the candidate window shows it: the row label and the
// candidates' display texts.
#include <string>
#include <vector>

namespace zelm {

struct DisplayRow {
    std::string label;
    std::vector<std::string> candidates;

    bool operator==(const DisplayRow&) const = default;
};

}  // namespace zelm
