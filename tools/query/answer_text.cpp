#include "answer_text.h"

namespace zelm::query {
namespace {

std::string blanked(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string one_line(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else out.push_back(c);
    }
    return out;
}

std::string error_line(std::string text) { return "error: " + blanked(std::move(text)); }

std::vector<std::string> outcome_answer(const Result<std::string>& outcome) {
    if (outcome) return {"ok", blanked(*outcome)};
    return {"failed", blanked(outcome.error())};
}

}  // namespace zelm::query
