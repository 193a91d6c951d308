#pragma once
// Reading and writing config.json.
//
// The file is one JSON object of the 53 keys of EngineConfig (or, read only, the same
// values as a positional array). Reading is strict: a known key given twice, a null, a
// value of the wrong type or range, or an unknown variant name refuses the whole file, so
// nothing half-read ever reaches the configuration. Absent keys take their defaults and
// unknown keys are skipped with their values (repeated or not), so files of older and newer
// versions still load.
#include <optional>
#include <string>
#include <string_view>

#include "config/engine_config.h"
#include "json/value.h"
#include "json/writer.h"
#include "util/result.h"

namespace zelm {

// Reads the whole content of config.json (without a byte-order mark, which the caller
// removes). The error text describes the first problem in the order of the text, with its
// line and column.
Result<EngineConfig> deserialize_engine_config(std::string_view bytes);

// Appends the record as one JSON object with all 53 keys in declaration order. A float64
// that is not finite has no JSON form (it would be written as null, which no reader
// accepts, and one such value would make the whole file unreadable), so that key's
// default is written instead and the substitution is logged.
Result<void> serialize_engine_config(const EngineConfig& config, json::Writer& writer);

// The pretty text of config.json: two-space indent, LF line ends, no final line end.
std::string engine_config_pretty_text(const EngineConfig& config);

// The value of one key as compact JSON in the file's own form; a key inside a record is
// named by its path ("frequency.decay", "label_display.show_row_number"). None for a path
// that names no key.
std::optional<std::string> engine_config_key_text(const EngineConfig& config, std::string_view path);

// The same content as a value tree (an object of the 53 keys, enumerations by name),
// which the one-setting update compares to see whether a change altered anything.
Result<json::Value> config_to_value(const EngineConfig& config);

}  // namespace zelm
