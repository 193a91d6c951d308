#pragma once
// The twelve pages of the window: their order, the table of their titles, descriptions and
// badges, the four groups of the side panel, and the page a command line opens on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "palette.h"

namespace zelm {

enum class Tab : std::uint8_t { Scheme, Keys, Fuzzy, Appearance, Ranking, Frequency, Dict, Fonts, Sync, Preheat, Guide, About };
inline constexpr std::size_t TAB_COUNT = 12;

struct TabMeta {
    std::string_view title;
    std::string_view description;
    std::string_view icon;
    Rgba badge_color;
};

extern const std::array<TabMeta, TAB_COUNT> TAB_META;

inline const TabMeta& tab_meta(Tab tab) { return TAB_META[static_cast<std::size_t>(tab)]; }

struct TabGroup {
    std::string_view label;  // empty: no caption
    std::span<const Tab> members;
};

extern const std::array<TabGroup, 4> TAB_GROUPS;

// The page a --tab value names (exactly, case and all), or none.
std::optional<Tab> tab_from_name(std::string_view name);
// The first page: the value after the first argument that is exactly "--tab" (the program
// path counts as an argument too); Scheme when there is none or it names no page.
Tab first_tab(std::span<const std::string> args);

}  // namespace zelm
