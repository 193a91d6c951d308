#pragma once
// Arguments of the preferences setters as zelm-query takes them: one JSON array per call,
// each element read as the setter's parameter type (bools, integers in range, texts,
// enumerations by their variant names as config.json stores them, lists of texts; a
// float may also be given as "NaN", "inf" or "-inf", which JSON has no numbers for).
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/engine_config.h"
#include "json/reader.h"
#include "util/result.h"

namespace zelm::query {

// What an argument is parsed into: a text for a view, the plain type otherwise.
template <class T>
using ArgStorage = std::conditional_t<std::is_same_v<std::decay_t<T>, std::string_view>, std::string, std::decay_t<T>>;

template <class T>
Result<T> setter_arg(const json::Value& v, const std::string& what) {
    if constexpr (std::same_as<T, bool>) {
        return json::get_bool(v, what);
    } else if constexpr (std::same_as<T, std::int32_t>) {
        return json::get_i32(v, what);
    } else if constexpr (std::same_as<T, std::uint32_t>) {
        return json::get_u32(v, what);
    } else if constexpr (std::same_as<T, std::uint8_t>) {
        auto n = json::get_u32(v, what);
        if (!n) return fail(n.error());
        if (*n > 255) return fail(what + " 须在 0 到 255 之间");
        return static_cast<std::uint8_t>(*n);
    } else if constexpr (std::same_as<T, double>) {
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
            if (s == "inf") return std::numeric_limits<double>::infinity();
            if (s == "-inf") return -std::numeric_limits<double>::infinity();
        }
        return json::get_f64(v, what);
    } else if constexpr (std::same_as<T, std::string>) {
        return json::get_string(v, what);
    } else if constexpr (std::same_as<T, std::vector<std::string>>) {
        if (!v.is_array()) return fail(what + " 须为文本的数组");
        std::vector<std::string> out;
        for (const auto& e : v) {
            auto s = json::get_string(e, what);
            if (!s) return fail(s.error());
            out.push_back(std::move(*s));
        }
        return out;
    } else {
        static_assert(std::is_enum_v<T>);
        auto name = json::get_string(v, what);
        if (!name) return fail(name.error());
        auto e = variant_from_name<T>(*name);
        if (!e) return fail(what + " 没有名为 " + *name + " 的取值");
        return *e;
    }
}

// Calls `fn` with the elements of `args` read as its parameters; the arity must match.
template <class... A>
Result<void> call_setter(Result<void> (*fn)(A...), const json::Value& args) {
    if (!args.is_array() || args.size() != sizeof...(A)) {
        return fail("须给 " + std::to_string(sizeof...(A)) + " 个参数的 JSON 数组");
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> Result<void> {
        std::tuple<Result<ArgStorage<A>>...> parsed{setter_arg<ArgStorage<A>>(args[I], "参数 " + std::to_string(I + 1))...};
        std::string error;
        auto note = [&](const auto& r) {
            if (error.empty() && !r) error = r.error();
        };
        (note(std::get<I>(parsed)), ...);
        if (!error.empty()) return fail(error);
        return fn(std::move(*std::get<I>(parsed))...);
    }(std::index_sequence_for<A...>{});
}

}  // namespace zelm::query
