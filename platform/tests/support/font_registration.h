#pragma once
// The user's font registrations as the system keeps them, for the tests of the font
// installs: made the test's own while a FontRegistration lives, read back whole, and made
// to refuse writes. Windows: the values under HKEY_CURRENT_USER's Fonts key, with the
// process's HKEY_CURRENT_USER pointed at a key of the test's own (the user's real fonts are
// neither read nor touched); here: registry.json in the user's font folder, which follows
// LOCALAPPDATA (a ScratchFolder sets it).
#include <map>
#include <string>
#include <vector>

namespace zelm::testing {

class FontRegistration {
public:
    FontRegistration();
    ~FontRegistration();
    FontRegistration(const FontRegistration&) = delete;
    FontRegistration& operator=(const FontRegistration&) = delete;

    // Every registered value: its name → the font file's path, both as UTF-8.
    std::map<std::string, std::string> values() const;
    // From now on no registration can be written (the system's error code comes back).
    void refuse_writes();
    // The names of the files that the registration itself keeps in the user's font folder.
    static std::vector<std::string> files_in_font_folder();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace zelm::testing
