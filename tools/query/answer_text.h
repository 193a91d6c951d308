#pragma once
// How an answer that may hold line ends or TABs is kept to its one output line.
#include <string>
#include <vector>

#include "util/result.h"

namespace zelm::query {

// Every LF as the two characters "\n". Meant for JSON text, whose strings carry their own
// line ends escaped, so each "\n" shown stands for a line end of the text.
std::string one_line(const std::string& text);

// TEXT with its TABs and line ends made blanks, so that it stays one field.
std::string one_field(std::string text);

// "error: TEXT", with the TABs and line ends of TEXT made blanks.
std::string error_line(std::string text);

// The answer of a page-level operation: "ok" or "failed", then its text (TABs and line
// ends made blanks).
std::vector<std::string> outcome_answer(const Result<std::string>& outcome);

}  // namespace zelm::query
