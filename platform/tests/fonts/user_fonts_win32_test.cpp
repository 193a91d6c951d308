// The user's fonts on Windows: the per-user font folder under LOCALAPPDATA and the system's
// under WINDIR, the font's value under HKEY_CURRENT_USER's Fonts key (written as REG_SZ
// with its terminating NUL, replaced, removed, and the system's code when it cannot be
// written), AddFontResourceW's word on a file, and the WM_FONTCHANGE broadcast reaching a
// top-level window. The tests point this process's HKEY_CURRENT_USER at a key of their
// own, so the user's real fonts are neither read nor touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/user_fonts.h"
#include "support/scratch_folder.h"
#include "support/user_registry_win32.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr const wchar_t* FONTS_KEY = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

class UserFontsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registry_.open(L"ZelmUserFontsTest")); }

    struct Value {
        DWORD type = REG_NONE;
        std::wstring data;  // the bytes as UTF-16 units, a terminating NUL included
        bool operator==(const Value&) const = default;
    };
    // The value as the registry holds it, byte for byte; none when it is not there.
    std::optional<Value> value(const std::wstring& name) const {
        HKEY fonts = nullptr;
        if (::RegOpenKeyExW(registry_.root(), FONTS_KEY, 0, KEY_READ, &fonts) != ERROR_SUCCESS) return std::nullopt;
        DWORD type = 0, size = 0;
        std::optional<Value> got;
        if (::RegQueryValueExW(fonts, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::wstring data(size / sizeof(wchar_t), L'\0');
            if (::RegQueryValueExW(fonts, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS) {
                EXPECT_EQ(size % sizeof(wchar_t), 0u) << "an odd byte count";
                got = Value{type, data};
            }
        }
        ::RegCloseKey(fonts);
        return got;
    }
    static Value text_value(const std::wstring& text) { return Value{REG_SZ, text + std::wstring(1, L'\0')}; }

    ScratchFolder scratch_{"user-fonts-win"};
    testing::PrivateUserRegistry registry_;
};

TEST_F(UserFontsTest, FoldersFollowTheEnvironment) {
    scratch_.env().set("LOCALAPPDATA", ScratchFolder::utf8(scratch_.path() / u8"本地"));
    EXPECT_EQ(user_font_folder(), scratch_.path() / u8"本地" / "Microsoft" / "Windows" / "Fonts");
    scratch_.env().set("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(user_font_folder(), fs::path("."));
    scratch_.env().set("WINDIR", ScratchFolder::utf8(scratch_.path() / "windows"));
    EXPECT_EQ(system_font_folder(), scratch_.path() / "windows" / "Fonts");
    scratch_.env().set("WINDIR", std::nullopt);
    EXPECT_EQ(system_font_folder(), std::nullopt);
}

TEST_F(UserFontsTest, TheValueIsWrittenWithItsNulReplacedAndRemoved) {
    const fs::path first = scratch_.path() / u8"字体" / "Rare Font.TTF";
    const fs::path second = scratch_.path() / "Other.otf";
    EXPECT_EQ(value(L"稀有 (TrueType)"), std::nullopt);
    // The key is made by the first write.
    EXPECT_EQ(register_user_font("稀有 (TrueType)", first), 0);
    EXPECT_EQ(value(L"稀有 (TrueType)"), text_value(first.wstring()));
    EXPECT_EQ(register_user_font("Other (OpenType)", second), 0);
    // A second write of a name replaces its value and leaves the others.
    EXPECT_EQ(register_user_font("稀有 (TrueType)", second), 0);
    EXPECT_EQ(value(L"稀有 (TrueType)"), text_value(second.wstring()));
    EXPECT_EQ(value(L"Other (OpenType)"), text_value(second.wstring()));
    EXPECT_TRUE(unregister_user_font("稀有 (TrueType)"));
    EXPECT_EQ(value(L"稀有 (TrueType)"), std::nullopt);
    EXPECT_TRUE(value(L"Other (OpenType)"));
    // A name that is not there is no failure.
    EXPECT_TRUE(unregister_user_font("稀有 (TrueType)"));
    EXPECT_TRUE(unregister_user_font("Never (TrueType)"));
}

TEST_F(UserFontsTest, AKeyThatCannotBeWrittenGivesTheSystemsCode) {
    // The user's key is deleted while this process still holds it: nothing can be made
    // below it any more.
    HKEY gone = nullptr;
    const std::wstring gone_name = registry_.name() + L"-gone";
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, gone_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegDeleteKeyW(HKEY_CURRENT_USER, gone_name.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, gone), ERROR_SUCCESS);
    const long code = register_user_font("稀有 (TrueType)", scratch_.path() / "Rare.ttf");
    EXPECT_EQ(code, ERROR_KEY_DELETED);
    ::RegCloseKey(gone);
}

// Receives the broadcast: a top-level window of this thread (not a message-only one,
// which broadcasts pass by) that counts WM_FONTCHANGE.
int font_changes = 0;
LRESULT CALLBACK count_font_changes(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_FONTCHANGE) ++font_changes;
    return ::DefWindowProcW(window, message, w, l);
}

TEST(UserFontFiles, OnlyARealFontLoadsAndTheChangeReachesTheWindows) {
    ScratchFolder scratch("user-fonts-win");
    const auto real = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(real);
    const fs::path font = scratch.path() / u8"字体" / "DejaVuSans.ttf";
    fs::create_directories(font.parent_path());
    ASSERT_TRUE(replace_file(font, *real));
    ASSERT_TRUE(replace_file(scratch.path() / "fake.ttf", "not a font at all"));
    EXPECT_TRUE(load_font_file(font));
    EXPECT_FALSE(load_font_file(scratch.path() / "fake.ttf"));
    EXPECT_FALSE(load_font_file(scratch.path() / "missing.ttf"));
    ::RemoveFontResourceW(font.c_str());

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = count_font_changes;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZelmFontChangeTest";
    ASSERT_NE(::RegisterClassW(&window_class), 0);
    HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                    nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    font_changes = 0;
    announce_font_change();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (font_changes == 0 && std::chrono::steady_clock::now() < until) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Other programs of the machine may announce their fonts too: at least ours came.
    EXPECT_GE(font_changes, 1);
    ::DestroyWindow(window);
    ::UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

}  // namespace
}  // namespace zelm::platform
