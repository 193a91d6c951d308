// The registrations here: registry.json in the user's font folder.
#include "font_registration.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/user_fonts.h"

namespace zelm::testing {

// Works straight on registry.json at each call, so nothing is kept between calls and impl_ stays
// null. What values() returns is therefore what was last written to disk, and the isolation comes
// from the folder that the test's environment names.
struct FontRegistration::Impl {};

FontRegistration::FontRegistration() : impl_(nullptr) {}
FontRegistration::~FontRegistration() = default;

std::map<std::string, std::string> FontRegistration::values() const {
    std::map<std::string, std::string> values;
    const auto text = platform::read_file(platform::user_font_folder() / "registry.json");
    if (!text) return values;
    // With exceptions off, damaged text gives a discarded value, which is no object, so the map
    // stays empty.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return values;
    // A value that is no string shows as its JSON text: the number 5 becomes "5".
    for (const auto& [name, path] : json.items()) values[name] = path.is_string() ? path.get<std::string>() : path.dump();
    return values;
}

void FontRegistration::refuse_writes() {
    // A folder where the file must go.
    const auto file = platform::user_font_folder() / "registry.json";
    // Must go first: create_directories fails where a plain file stands.
    std::filesystem::remove(file);
    // The inner folder keeps the outer one from being empty, so it cannot simply be removed or
    // replaced by a file.
    std::filesystem::create_directories(file / "x");
}

std::vector<std::string> FontRegistration::files_in_font_folder() { return {"registry.json"}; }

}  // namespace zelm::testing
