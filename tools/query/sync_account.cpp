// The sync page's account buttons on the data folder found by the APPDATA rule:
//   sync-login / sync-register --server URL --password-file FILE: each input an e-mail
//     address: "ok<TAB>USER_ID" or "error<TAB>TEXT". The password is the file's first
//     line, so it never shows in a process list or a shell's history.
//   sync-logout: no input: "ok" or "error: TEXT".
#include <cstdio>

#include "answer_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "query.h"
#include "sync/account.h"

namespace zelm::query {
namespace {

std::string& password() {
    static std::string p;
    return p;
}

Result<void> prepare(Context& ctx) {
    if (ctx.option("server") == nullptr) return fail("needs --server URL");
    const std::string* file = ctx.option("password-file");
    if (file == nullptr) return fail("needs --password-file FILE");
    auto text = platform::read_file(*file);
    if (!text) return fail(text.error());
    std::string first = text->substr(0, text->find('\n'));
    if (first.ends_with('\r')) first.pop_back();
    password() = std::move(first);
    return {};
}

std::vector<std::string> shown(const Result<SyncState>& state) {
    if (!state) return {"error", one_field(state.error())};
    return {"ok", one_field(state->user_id)};
}

std::vector<std::string> answer_login(Context& ctx, const std::string& email) {
    return shown(login(platform::data_folder(), *ctx.option("server"), email, password()));
}

std::vector<std::string> answer_register(Context& ctx, const std::string& email) {
    return shown(register_account(platform::data_folder(), *ctx.option("server"), email, password()));
}

int run_logout(Context&) {
    auto out = logout(platform::data_folder());
    if (!out) {
        std::printf("%s\n", error_line(out.error()).c_str());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

const bool login_registered = register_subcommand({
    .name = "sync-login",
    .help = "each input an e-mail address, signed in at --server URL with the first line of --password-file FILE: "
            "ok TAB USER_ID, or error TAB why",
    .options = {"server", "password-file"},
    .prepare = prepare,
    .answer = answer_login,
});

const bool register_registered = register_subcommand({
    .name = "sync-register",
    .help = "each input an e-mail address, registered at --server URL with the first line of --password-file FILE: "
            "ok TAB USER_ID, or error TAB why",
    .options = {"server", "password-file"},
    .prepare = prepare,
    .answer = answer_register,
});

const bool logout_registered = register_subcommand({
    .name = "sync-logout",
    .help = "no input: the account's tokens forgotten in the data folder's sync state: ok, or error: why (exit code 1)",
    .run = run_logout,
});

}  // namespace
}  // namespace zelm::query
