/*
 * Keeps answer text on one line in two ways: one_field overwrites separators with blanks, which
 * cannot be undone, while one_line writes line feeds as a visible escape.
 */
#include "answer_text.h"

namespace zelm::query {

std::string one_field(std::string text) {
    for (char& c : text) {
        // Replacement is byte for byte, so CR LF becomes two blanks.
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    }
    return text;
}

std::string one_line(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else out.push_back(c);
    }
    return out;
}

std::string error_line(std::string text) { return "error: " + one_field(std::move(text)); }

std::vector<std::string> outcome_answer(const Result<std::string>& outcome) {
    if (outcome) return {"ok", one_field(*outcome)};
    return {"failed", one_field(outcome.error())};
}

}  // namespace zelm::query
