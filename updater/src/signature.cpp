/*
 * Turns the checker's line into a verdict by exact text comparison: status first, then signer,
 * then version, the first mismatch choosing the failure text.
 */
#include "signature.h"

#include <algorithm>

#include "util/utf8.h"

namespace zelm::updater {
namespace {

// Yields at least one part, even for empty text, so fields[0] can be read below; "a||b" gives "a",
// "" and "b".
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view SPACE = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(SPACE) - first + 1);
}

}  // namespace

Result<void> judge_signature_output(std::string_view output, const std::vector<std::string>& signer_parts,
                                    std::string_view version) {
    // The fields are views into this string, which must outlive them.
    const std::string text = utf8::to_valid_by_sequence(output);
    const auto fields = split(trim(text), "|");
    if (fields.size() != 3 || fields[0] != "Valid") {
        if (fields[0].empty()) return fail("无法校验安装包签名");
        return fail("安装包签名无效（" + std::string(fields[0]) + "）");
    }
    const auto subject = split(fields[2], ", ");
    // Whole parts are compared, in whatever order: "CN=A" does not match "CN=AB".
    for (const auto& part : signer_parts) {
        if (std::find(subject.begin(), subject.end(), part) == subject.end()) return fail("安装包不是泽岚的签名");
    }
    if (fields[1] != version) return fail("安装包版本与更新清单不符");
    return {};
}

}  // namespace zelm::updater
