/*
 * Keeps a model of the candidate window from JSON messages and renders it as one line of text. A
 * message passes its checks before any member changes, so a failed apply leaves the earlier state
 * as it was. The describe method reads the state left by the last messages that succeeded.
 */
#include "window_state.h"

#include <nlohmann/json.hpp>

namespace zelm::frontend {

Result<std::optional<std::string>> WindowState::apply(std::string_view message) {
    // With exceptions switched off by the last argument, malformed text comes back as a discarded
    // value, which the next line tests.
    auto doc = nlohmann::json::parse(message, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("window message is not a JSON object");
    auto kind = doc.find("kind");
    if (kind == doc.end() || !kind->is_string()) return fail("window message without a kind");
    const std::string k = kind->get<std::string>();
    if (k == "hide") {
        shown_ = false;
        // Success without a hint. The rows and the active index stay stored, though describe
        // answers "hidden" until the next update.
        return std::optional<std::string>();
    }
    if (k == "status") {
        auto text = doc.find("text");
        if (text == doc.end() || !text->is_string()) return fail("status message without a text");
        return std::optional<std::string>(text->get<std::string>());
    }
    if (k != "update") return fail("window message of unknown kind \"" + k + "\"");
    auto rows = doc.find("rows");
    auto active = doc.find("active_row");
    if (rows == doc.end() || !rows->is_array()) return fail("update without rows");
    // A negative number such as -1 or a fraction is refused here. The index is not compared with
    // the number of rows.
    if (active == doc.end() || !active->is_number_unsigned()) return fail("update without active_row");
    std::vector<WindowRow> parsed;
    for (const auto& row : *rows) {
        if (!row.is_object()) return fail("update row is not an object");
        auto label = row.find("label");
        auto candidates = row.find("candidates");
        if (label == row.end() || !label->is_string() || candidates == row.end() || !candidates->is_array()) {
            return fail("update row without label or candidates");
        }
        WindowRow r{label->get<std::string>(), {}};
        for (const auto& c : *candidates) {
            auto text = c.is_object() ? c.find("text") : c.end();
            if (!c.is_object() || text == c.end() || !text->is_string()) return fail("candidate without a text");
            r.texts.push_back(text->get<std::string>());
        }
        parsed.push_back(std::move(r));
    }
    // The commit point: rows are gathered in a local vector, so a bad row halfway through cannot
    // leave a mixture of old and new.
    rows_ = std::move(parsed);
    active_row_ = active->get<std::uint64_t>();
    shown_ = true;
    return std::optional<std::string>();
}

std::string WindowState::describe() const {
    if (!shown_) return "hidden";
    std::string out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) out += " | ";
        // With active row 1, rows A (x, y) and B (z) give "[A] x y | >[B] z". An index beyond the
        // last row marks none.
        if (i == active_row_) out += ">";
        out += "[" + rows_[i].label + "]";
        out += " ";
        for (std::size_t j = 0; j < rows_[i].texts.size(); ++j) {
            if (j > 0) out += " ";
            out += rows_[i].texts[j];
        }
    }
    return out;
}

}  // namespace zelm::frontend
