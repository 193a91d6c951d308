// Light or dark on Windows: the environment switch first, then the user's AppsUseLightTheme
// value. The tests point this process's HKEY_CURRENT_USER at a key of their own, so the
// user's real setting is neither read nor touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/theme.h"
#include "support/scratch_folder.h"
#include "support/user_registry_win32.h"

namespace zelm::platform {
namespace {

constexpr const wchar_t* PERSONALIZE = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The fixture writes through the private key's own handle, while the code under test reads the
// same key as its redirected HKEY_CURRENT_USER.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", std::nullopt);
        // A fatal failure here makes the framework skip the test body, so no test runs against the
        // real user settings.
        ASSERT_TRUE(registry_.open(L"ZelmThemeTest"));
    }
    // RegSetKeyValueW creates the subkey when it is missing, so tests need not prepare it.
    void set_dword(DWORD value) {
        ASSERT_EQ(::RegSetKeyValueW(registry_.root(), PERSONALIZE, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value),
                  ERROR_SUCCESS);
    }
    void set_text(const std::wstring& value) {
        // The size is in bytes and includes the terminator: L"0" takes (1 + 1) * 2 = 4.
        ASSERT_EQ(::RegSetKeyValueW(registry_.root(), PERSONALIZE, L"AppsUseLightTheme", REG_SZ, value.c_str(),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    testing::ScratchFolder scratch_{"theme"};
    testing::PrivateUserRegistry registry_;
};

TEST_F(ThemeTest, NothingSaysWithoutTheValue) {
    EXPECT_EQ(apps_use_light_theme(), std::nullopt);
    // The key alone, without the value, says nothing either.
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(registry_.root(), PERSONALIZE, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_EQ(apps_use_light_theme(), std::nullopt);
}

TEST_F(ThemeTest, TheRegistryValueIsRead) {
    struct Case {
        DWORD value;
        bool light;
    };
    // Any nonzero value is light, even 0xFFFFFFFF, which would be -1 if read as signed.
    for (const auto& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0xFFFFFFFF, true}}) {
        set_dword(c.value);
        EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(c.light)) << c.value;
    }
}

TEST_F(ThemeTest, AValueOfAnotherTypeSaysNothing) {
    // This text fills 4 bytes, as many as a DWORD, so only the value's type tells them apart.
    set_text(L"0");
    EXPECT_EQ(apps_use_light_theme(), std::nullopt);
}

TEST_F(ThemeTest, TheEnvironmentSwitchWinsAndIsANumber) {
    // The registry says light, so "0" coming out dark shows the switch winning, and "dark" or "-1"
    // giving nothing shows that a bad switch does not fall back to the registry.
    set_dword(1);
    struct Case {
        const char* value;
        std::optional<bool> light;
    };
    const Case cases[] = {{"0", false}, {"1", true}, {" 0 ", false}, {"dark", std::nullopt}, {"-1", std::nullopt}};
    for (const auto& c : cases) {
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", std::string(c.value));
        EXPECT_EQ(apps_use_light_theme(), c.light) << "'" << c.value << "'";
    }
}

}  // namespace
}  // namespace zelm::platform
