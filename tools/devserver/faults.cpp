/*
 * Turns JSON objects into Fault values and keeps the waiting ones in a list that the server
 * consults for each request it logs. Parsing is all or nothing: the first bad member ends it with
 * an error text and no fault. FaultTable locks its mutex in each method, since control requests
 * may add or clear faults while other requests take them.
 */
#include "faults.h"

namespace zelm::devserver {
namespace {

using nlohmann::json;

bool read_size(const json& v, std::size_t* out) {
    // A value built in code may be stored as signed, so a non-negative signed integer is accepted
    // as well as an unsigned one.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0)) return false;
    *out = static_cast<std::size_t>(v.get<std::uint64_t>());
    return true;
}

bool read_int(const json& v, int* out) {
    if (!v.is_number_integer()) return false;
    const auto i = v.get<std::int64_t>();
    // The upper bound keeps the value within int, so the narrowing cast below loses nothing.
    if (i < 0 || i > 1'000'000'000) return false;
    *out = static_cast<int>(i);
    return true;
}

}  // namespace

// `error` must not be null; it is written on each failure and left alone on success.
std::optional<Fault> fault_from_json(const json& v, std::string* error) {
    if (!v.is_object()) {
        *error = "a fault is a JSON object";
        return std::nullopt;
    }
    Fault f;
    bool has_path = false;
    for (const auto& [name, value] : v.items()) {
        bool ok = true;
        std::size_t size = 0;
        if (name == "path") {
            // A fault is compared with the request path, which starts with "/", so any other text
            // could not match.
            ok = value.is_string() && value.get<std::string>().starts_with("/");
            if (ok) f.path = value.get<std::string>();
            has_path = ok;
        } else if (name == "times") {
            ok = read_int(value, &f.times);
        } else if (name == "status") {
            // An explicit 0 is refused; leaving the member out is how to keep the normal status.
            ok = read_int(value, &f.status) && f.status >= 100 && f.status <= 599;
        } else if (name == "location") {
            ok = value.is_string();
            if (ok) f.location = value.get<std::string>();
        } else if (name == "delay_ms") {
            ok = read_int(value, &f.delay_ms);
        } else if (name == "cut_after") {
            ok = read_size(value, &size);
            if (ok) f.cut_after = size;
        } else if (name == "pad_bytes") {
            ok = read_size(value, &f.pad_bytes);
        } else if (name == "body") {
            ok = value.is_string();
            if (ok) f.body = value.get<std::string>();
        } else if (name == "gzip") {
            ok = value.is_boolean();
            if (ok) f.gzip = value.get<bool>();
        } else if (name == "no_length") {
            ok = value.is_boolean();
            if (ok) f.no_length = value.get<bool>();
        } else if (name == "trickle_ms") {
            ok = read_int(value, &f.trickle_ms);
        } else if (name == "page_size") {
            // Zero is refused here, unlike for cut_after, where 0 means closing before any body
            // byte.
            ok = read_size(value, &size) && size > 0;
            if (ok) f.page_size = size;
        } else if (name == "endless") {
            ok = value.is_boolean();
            if (ok) f.endless = value.get<bool>();
        } else {
            *error = "unknown fault member " + name;
            return std::nullopt;
        }
        if (!ok) {
            *error = "bad value for fault member " + name;
            return std::nullopt;
        }
    }
    if (!has_path) {
        *error = "a fault needs a path";
        return std::nullopt;
    }
    return f;
}

void FaultTable::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

std::optional<Fault> FaultTable::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->path != path) continue;
        // Copied before the count changes, because the entry may be erased on the next line. With
        // times = 2 the second take removes it; times = 0 skips the countdown and stays. Faults
        // for the same path are used in the order they were added.
        Fault hit = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return hit;
    }
    return std::nullopt;
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

}  // namespace zelm::devserver
