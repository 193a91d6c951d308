#pragma once
// The strict JSON reader that every record reader of the system stands on.
//
// parse_strict builds a value tree through nlohmann-json's SAX interface and refuses
// what the plain parser would let through: a key given twice in one object, nesting
// deeper than the limit (so a hostile file cannot overflow the stack), and any text after
// the value. Integers stay apart from numbers written with a fraction or an exponent, so
// the typed getters below can refuse 1.0 where an integer is required. Error texts carry
// the line and column of the problem ("JSON 第 2 行第 5 列：键 "a" 重复出现"; columns count
// characters). A leading byte-order mark is refused: file readers take it off first.
// Depth counts open brackets: the default 128 admits 128 nested arrays or objects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/value.h"
#include "util/result.h"

namespace zelm::json {

inline constexpr std::size_t DEFAULT_MAX_DEPTH = 128;

Result<Value> parse_strict(std::string_view text, std::size_t max_depth = DEFAULT_MAX_DEPTH);

// Typed getters: each refuses a value of another JSON type or outside its range, with an
// error text that names `what` (usually the key).
Result<bool> get_bool(const Value& v, std::string_view what);
Result<std::int32_t> get_i32(const Value& v, std::string_view what);  // integer only
Result<std::int64_t> get_i64(const Value& v, std::string_view what);  // integer only
Result<std::uint16_t> get_u16(const Value& v, std::string_view what);
Result<std::uint32_t> get_u32(const Value& v, std::string_view what);
Result<std::uint64_t> get_u64(const Value& v, std::string_view what);
Result<double> get_f64(const Value& v, std::string_view what);  // any number, whole ones too
Result<std::string> get_string(const Value& v, std::string_view what);

// Short name of a value's JSON type for error texts ("null", "boolean", "integer", ...).
std::string_view type_name(const Value& v);

}  // namespace zelm::json
