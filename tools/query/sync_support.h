#pragma once
// What the sync, usage and download subcommands share: the store given by --store DIR,
// opened once, the --timeout option, and fields printed so that a TAB or a line end
// inside them cannot break the line form.
#include <optional>
#include <string>
#include <string_view>

#include "dict/storage.h"
#include "query.h"
#include "util/result.h"

namespace zelm::query {

// Opens the store of --store DIR for the rest of the run.
Result<void> open_usage_store(Context& ctx);
DictStorage& usage_store();

// The option --timeout as whole seconds from 1 to 86400; none when it is not given.
Result<std::optional<unsigned>> timeout_option(const Context& ctx);

// `text` with "\" as "\\", TAB as "\t", LF as "\n" and CR as "\r".
std::string printable_field(std::string_view text);

}  // namespace zelm::query
