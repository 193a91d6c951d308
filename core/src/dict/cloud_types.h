#pragma once
// The two records of installed cloud dictionaries, without their readers and writers
// (cloud_record.h), for code that only holds them.
#include <cstdint>
#include <string>

namespace zelm {

struct CloudDictMeta {
    std::string id;
    std::string category;
    std::string subcategory;
    std::string name;
    std::string version;
    std::uint32_t entries = 0;
    bool enabled = false;
    std::string imported_at;

    bool operator==(const CloudDictMeta&) const = default;
};

struct CloudEntry {
    std::string word;
    std::uint16_t freq = 0;
    std::string dict_id;

    bool operator==(const CloudEntry&) const = default;
};

}  // namespace zelm
