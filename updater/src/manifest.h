#pragma once
// The updater's own, narrow view of the release manifest ("/releases/manifest.json"): only
// the keys it acts on, read strictly, the release it installs, and the rules that the
// installer's address and checksum texts must meet before anything is downloaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zelm::updater {

struct Item {
    std::string url;
    std::string checksum;
    std::uint64_t size = 0;  // 0 when the manifest gives none

    bool operator==(const Item&) const = default;
};

struct Downloads {
    std::optional<Item> exe;  // absent or null: none

    bool operator==(const Downloads&) const = default;
};

struct Release {
    std::string version;
    Downloads downloads;

    bool operator==(const Release&) const = default;
};

struct Manifest {
    Release latest;
    std::optional<Release> windows;  // absent or null: none

    bool operator==(const Manifest&) const = default;
};

// Reads the manifest text: each record a JSON object, keys matched exactly; a key this view
// does not list is skipped whatever its value (also when it repeats), a listed key given
// twice in one object, a missing required key, a value of the wrong type (null only for
// `windows` and `exe`), a `size` that is not a whole number from 0 to 2^64-1 written
// without sign, fraction or exponent, or anything but white space around the document
// makes the whole document unreadable. The error text says where, for logs and tests; the
// run shows only its own fixed text.
Result<Manifest> read_manifest(std::string_view text);

// `windows` when the document has it, else `latest`; chosen before its downloads are
// looked at, so a `windows` release without an installer hides the one of `latest`.
const Release& choose_release(const Manifest& manifest);

// The checksum without one leading "sha256:" (lower case only).
std::string_view strip_checksum_prefix(std::string_view checksum);

// The address starts with `prefix`, byte for byte; nothing else of it is examined.
bool is_valid_installer_address(std::string_view url, std::string_view prefix);

// Exactly 64 characters, each one of 0-9 or a-f: the form digests are compared in.
bool is_valid_checksum_text(std::string_view checksum);

}  // namespace zelm::updater
