// Named pipes: the name comes from the user's SID, the descriptor admits this user, SYSTEM
// and the application packages at low integrity, and the peer's process must be ours.
// Wine grants every access, ignores integrity labels and FILE_FLAG_FIRST_PIPE_INSTANCE;
// what Windows enforces from the descriptor is checked here by reading the descriptor back
// as SDDL text.
#include <gtest/gtest.h>

#include "pipe_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <set>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

class NamedPipeTest : public ::testing::Test {
protected:
    testing::ScratchFolder scratch_{"npipe"};
};

std::wstring without_scope(std::wstring path) {
    const std::wstring scope = win32::meeting_scope();
    if (!scope.empty()) {
        const auto at = path.find(L"\\" + scope + L"\\");
        if (at != std::wstring::npos) path.erase(at, scope.size() + 1);
    }
    return path;
}

TEST_F(NamedPipeTest, TheNameComesFromTheUsersSidNotFromUserName) {
    const std::wstring sid = win32::current_user_sid();
    ASSERT_FALSE(sid.empty());
    ASSERT_EQ(sid.rfind(L"S-1-", 0), 0u);
    scratch_.env().set("ZELM_RUNTIME_DIR", std::nullopt);
    auto plain = win32::pipe_path("ZelmIME");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, L"\\\\.\\pipe\\" + sid + L"\\ZelmIME");
    // Whatever USERNAME says (unset, another user's, one with a separator) changes nothing.
    for (const std::optional<std::string>& user : {std::optional<std::string>(), std::optional<std::string>("admin"),
                                                   std::optional<std::string>("a\\b")}) {
        scratch_.env().set("USERNAME", user);
        EXPECT_EQ(win32::pipe_path("ZelmIME"), plain);
    }
}

TEST_F(NamedPipeTest, ARuntimeFolderOfItsOwnAddsItsTagAndOnlyThat) {
    auto here = win32::pipe_path("zelm-candidate-42");
    ASSERT_TRUE(here.has_value());
    const std::wstring bare = without_scope(*here);
    EXPECT_EQ(bare, L"\\\\.\\pipe\\" + win32::current_user_sid() + L"\\zelm-candidate-42");
    EXPECT_NE(*here, bare);
    scratch_.env().set("ZELM_RUNTIME_DIR", (scratch_.path() / "其它 run").string());
    auto there = win32::pipe_path("zelm-candidate-42");
    ASSERT_TRUE(there.has_value());
    EXPECT_NE(*here, *there);
    EXPECT_EQ(without_scope(*there), bare);
}

TEST_F(NamedPipeTest, NamesThatAreNotOnePlainPartHaveNoPath) {
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "a\\b", "a/b", std::string("a\0b", 3), std::string(129, 'x')}) {
        EXPECT_FALSE(win32::pipe_path(name).has_value()) << name;
    }
    EXPECT_TRUE(win32::pipe_path(std::string(128, 'x')).has_value());
}

// One access entry of SDDL text: "(A;;GRGW;;;AC)" gives type A, rights {GR, GW}, trustee AC.
struct Entry {
    std::wstring type;
    std::set<std::wstring> rights;  // two-letter tokens; their order differs between writers
    std::wstring trustee;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries_of(const std::wstring& text) {
    std::vector<Entry> out;
    for (std::size_t open = text.find(L'('); open != std::wstring::npos; open = text.find(L'(', open + 1)) {
        const std::size_t close = text.find(L')', open);
        if (close == std::wstring::npos) break;
        std::vector<std::wstring> fields;
        std::wstring field;
        for (wchar_t c : text.substr(open + 1, close - open - 1)) {
            if (c == L';') {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(c);
            }
        }
        fields.push_back(field);
        if (fields.size() != 6) continue;
        Entry e{fields[0], {}, fields[5]};
        for (std::size_t i = 0; i + 1 < fields[2].size(); i += 2) e.rights.insert(fields[2].substr(i, 2));
        out.push_back(e);
    }
    return out;
}

std::string narrow(const std::wstring& w) { return win32::to_utf8(w); }

struct Descriptor {
    PSECURITY_DESCRIPTOR sd = nullptr;
    explicit Descriptor(const std::wstring& sddl) {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
            sd = nullptr;
        }
    }
    ~Descriptor() {
        if (sd != nullptr) ::LocalFree(sd);
    }
    std::wstring dacl_text() const {
        wchar_t* text = nullptr;
        if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                    &text, nullptr)) {
            return {};
        }
        std::wstring out = text;
        ::LocalFree(text);
        return out;
    }
};

TEST_F(NamedPipeTest, DescriptorAdmitsOnlyThisUserSystemAndApplicationPackagesAtLowIntegrity) {
    const std::wstring sid = win32::current_user_sid();
    Descriptor d(win32::pipe_security_sddl(sid));
    ASSERT_NE(d.sd, nullptr) << ::GetLastError();
    const std::wstring text = d.dacl_text();
    // Protected: nothing inherited from above can add anyone.
    EXPECT_EQ(text.rfind(L"D:P", 0), 0u) << narrow(text);
    // Exactly these three: no Everyone, no anonymous logon, no network, no other users.
    const std::vector<Entry> expected = {
        {L"A", {L"FA"}, sid},
        {L"A", {L"FA"}, L"SY"},
        {L"A", {L"GR", L"GW"}, L"AC"},
    };
    EXPECT_EQ(entries_of(text), expected) << narrow(text);

    // The label lives in the system list, which not every SDDL writer puts out: it is read
    // from the descriptor itself. Low integrity, and no writing up from below it.
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorSacl(d.sd, &present, &sacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(sacl, nullptr);
    ASSERT_EQ(sacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(sacl, 0, &ace));
    auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(label->Mask, static_cast<DWORD>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    wchar_t* label_sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<PSID>(&label->SidStart), &label_sid));
    EXPECT_EQ(std::wstring(label_sid), L"S-1-16-4096");  // the low mandatory level
    ::LocalFree(label_sid);
}

TEST_F(NamedPipeTest, ALivePipeCarriesThatDescriptor) {
    auto listener = PipeListener::listen("ZelmIME");
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    auto path = win32::pipe_path("ZelmIME");
    ASSERT_TRUE(path.has_value());
    win32::Handle h(::CreateFileW(path->c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.valid()) << ::GetLastError();
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(::GetSecurityInfo(h.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd),
              ERROR_SUCCESS);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                       &text, nullptr));
    const std::wstring dacl = text;
    ::LocalFree(text);
    ::LocalFree(sd);
    const std::wstring sid = win32::current_user_sid();
    const std::vector<Entry> expected = {
        {L"A", {L"FA"}, sid},
        {L"A", {L"FA"}, L"SY"},
        {L"A", {L"GR", L"GW"}, L"AC"},
    };
    EXPECT_EQ(entries_of(dacl), expected) << narrow(dacl);
}

TEST_F(NamedPipeTest, OnlyAProcessOfThisUserIsAPeer) {
    EXPECT_TRUE(win32::process_of_current_user(::GetCurrentProcessId()));
    EXPECT_FALSE(win32::process_of_current_user(0));
    // A child that has ended: nothing can be said about it, so it is nobody we talk to.
    auto child = spawn_process(ZELM_BINARY_DIR "/platform/zelm-lock-probe.exe", {});
    ASSERT_TRUE(child.has_value()) << child.error();
    const DWORD pid = static_cast<DWORD>(child->value);
    ASSERT_TRUE(wait_process(*child).has_value());
    EXPECT_FALSE(win32::process_of_current_user(pid));
}

TEST_F(NamedPipeTest, ChannelsAreNotInheritedByStartedPrograms) {
    auto listener = PipeListener::listen("inherit");
    ASSERT_TRUE(listener.has_value());
    auto client = connect_pipe("inherit");
    ASSERT_TRUE(client.has_value()) << client.error().text;
    auto server = listener->accept(2000);
    ASSERT_TRUE(server.has_value());
    // A child started with handle inheritance on, while the pipe is open: once both of our
    // ends close, the pipe must be over, which it would not be if the child held a copy.
    auto child = spawn_process(ZELM_BINARY_DIR "/platform/zelm-lock-probe.exe", {"sleep", "10"});
    ASSERT_TRUE(child.has_value()) << child.error();
    client->close();
    server->set_timeout(2000);
    auto end = server->receive(64);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().kind, PipeFailure::Closed) << end.error().text;
    kill_process(*child);
    wait_process(*child);
}

}  // namespace
}  // namespace zelm::platform
