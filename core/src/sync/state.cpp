/*
 * Turns the sync state into JSON text and back, and loads and saves the file holding it. A load
 * parses the file, opens the tokens and then fills in a missing id and address; a save protects
 * the tokens, builds the text and replaces the file under the process lock. The two text functions
 * leave tokens as they find them, so only the load and save functions convert between stored and
 * plain form.
 */
#include "sync/state.h"

#include <array>

#include "dict/record_json.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "sync/server_address.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Positions matter here: FIELDS, the parser, the writer and the array form of the file all go by
// index. Entries 0 to 4 must stay the text fields that the parser's loop reads.
constexpr std::array<std::string_view, 9> KEYS = {
    "deviceId",      "userId",     "email",           "accessToken", "refreshToken",
    "lastSyncAt",    "lastSyncKey", "autoSyncEnabled", "serverUrl",
};
// Every key of the file may be left out.
constexpr std::array<record_json::FieldName, 9> FIELDS = {{
    {KEYS[0], true}, {KEYS[1], true}, {KEYS[2], true}, {KEYS[3], true}, {KEYS[4], true},
    {KEYS[5], true}, {KEYS[6], true}, {KEYS[7], true}, {KEYS[8], true},
}};

std::filesystem::path state_path(const std::filesystem::path& folder) { return folder / SYNC_STATE_FILE; }

// A token as stored: a protected value is opened; one that cannot be opened here reads as
// no token (the user signs in again); a value stored plain is taken as it is.
std::string stored_token_to_plain(const std::string& stored) {
    if (!platform::is_protected_secret(stored)) return stored;
    return platform::unprotect_secret(stored).value_or("");
}

// An empty token stays empty, so a signed-out state is stored without calling the protection.
Result<std::string> plain_token_to_stored(const std::string& plain) {
    if (plain.empty()) return plain;
    return platform::protect_secret(plain);
}

// A clock set before 1970 gives a negative count, which becomes "dev-0".
std::string generated_device_id() {
    const std::int64_t ns = platform::unix_now_ns();
    return "dev-" + std::to_string(ns < 0 ? 0 : ns);
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

}  // namespace

Result<SyncState> read_sync_state_text(std::string_view text) {
    text = without_bom(text);
    if (!utf8::valid(text)) return fail("sync_state.json 不是 UTF-8 文本");
    auto v = json::parse_strict(text);
    if (!v) return fail(v.error());
    auto f = record_json::fields(*v, "SyncState", FIELDS);
    if (!f) return fail(f.error());
    // An absent key leaves its member at the default set here. The first bad value ends the read
    // with an error, so callers never see a half-filled state.
    SyncState s;
    // Same order as KEYS[0] to KEYS[4]: one index picks the field, its key and its target, so
    // swapping two entries here would store one value in another's member.
    std::string* texts[] = {&s.device_id, &s.user_id, &s.email, &s.access_token, &s.refresh_token};
    for (std::size_t i = 0; i < 5; ++i) {
        if (!(*f)[i]) continue;
        auto t = json::get_string(*(*f)[i], KEYS[i]);
        if (!t) return fail(t.error());
        *texts[i] = std::move(*t);
    }
    if ((*f)[5]) {
        auto at = json::get_i64(*(*f)[5], KEYS[5]);
        if (!at) return fail(at.error());
        s.last_sync_at = *at;
    }
    if ((*f)[6]) {
        auto key = json::get_string(*(*f)[6], KEYS[6]);
        if (!key) return fail(key.error());
        s.last_sync_key = std::move(*key);
    }
    if ((*f)[7]) {
        auto on = json::get_bool(*(*f)[7], KEYS[7]);
        if (!on) return fail(on.error());
        s.auto_sync_enabled = *on;
    }
    if ((*f)[8]) {
        auto url = json::get_string(*(*f)[8], KEYS[8]);
        if (!url) return fail(url.error());
        s.server_url = std::move(*url);
    }
    return s;
}

std::string write_sync_state_text(const SyncState& s) {
    json::Writer w(json::Layout::Pretty);
    w.begin_object();
    w.key(KEYS[0]).string(s.device_id);
    w.key(KEYS[1]).string(s.user_id);
    w.key(KEYS[2]).string(s.email);
    w.key(KEYS[3]).string(s.access_token);
    w.key(KEYS[4]).string(s.refresh_token);
    w.key(KEYS[5]).integer(s.last_sync_at);
    w.key(KEYS[6]).string(s.last_sync_key);
    w.key(KEYS[7]).boolean(s.auto_sync_enabled);
    w.key(KEYS[8]).string(s.server_url);
    w.end_object();
    return w.take();
}

LoadedSyncState load_sync_state_file(const std::filesystem::path& data_folder) {
    LoadedSyncState loaded;
    // Neither a read error nor a parse error is passed on; the caller can only tell from from_file
    // staying false.
    if (auto text = platform::read_file(state_path(data_folder))) {
        if (auto state = read_sync_state_text(*text)) {
            loaded.state = std::move(*state);
            loaded.from_file = true;
        }
    }
    SyncState& s = loaded.state;
    s.access_token = stored_token_to_plain(s.access_token);
    s.refresh_token = stored_token_to_plain(s.refresh_token);
    // The new id lives only in memory until a caller saves it, so another load before that makes
    // up a new one. The flag lets refresh_access_token put back the id already in use.
    if (s.device_id.empty()) {
        s.device_id = generated_device_id();
        loaded.device_id_generated = true;
    }
    // Once a state filled in this way is saved, the address is in the file and later loads keep
    // it, even if the default changes.
    if (s.server_url.empty()) s.server_url = default_sync_server_url();
    return loaded;
}

SyncState load_sync_state(const std::filesystem::path& data_folder) {
    return load_sync_state_file(data_folder).state;
}

Result<void> save_sync_state(const SyncState& state, const std::filesystem::path& data_folder) {
    SyncState stored = state;
    // Both tokens are protected before the lock is taken and before the file is touched, so a
    // failure leaves the old file as it was. The caller's state keeps its plain tokens.
    auto access = plain_token_to_stored(state.access_token);
    if (!access) return fail(access.error());
    auto refresh = plain_token_to_stored(state.refresh_token);
    if (!refresh) return fail(refresh.error());
    stored.access_token = std::move(*access);
    stored.refresh_token = std::move(*refresh);
    const std::string text = write_sync_state_text(stored);

    // Taken before the old file is examined, so no other holder in this process can change it
    // between that check and the replacement. A caller such as refresh_access_token may already
    // hold the lock.
    auto lock = sync_state_lock();
    const auto path = state_path(data_folder);
    if (platform::path_exists(path)) {
        auto old = platform::read_file(path);
        if (!old || !read_sync_state_text(*old)) {
            // Whatever the user or another version left there is not overwritten unseen. It
            // may hold tokens: the copy is the owner's alone, whatever mode the file had.
            auto bad = path;
            bad += ".bad";
            // Content that was read but did not parse is written out as a copy; a file that could
            // not be read at all can only be moved. If either fails, the save stops before
            // replacing the main file.
            auto kept = old ? platform::replace_file(bad, *old, platform::FileAccess::OwnerOnly)
                            : platform::rename_replace(path, bad);
            if (!kept) return fail(kept.error());
        }
    }
    return platform::replace_file(path, text, platform::FileAccess::OwnerOnly);
}

// The caller must keep the returned object in a named variable, because the mutex is released when
// it is destroyed. The mutex is recursive so that a thread holding it can still call
// save_sync_state.
std::unique_lock<std::recursive_mutex> sync_state_lock() {
    static std::recursive_mutex mutex;
    return std::unique_lock<std::recursive_mutex>(mutex);
}

}  // namespace zelm
