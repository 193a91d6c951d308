/*
 * Builds a new dictionary store from a shipped one and the user's current one.
 * carry_over_user_data opens the shipped and the new store and closes both; build_new_store holds
 * one read transaction on each source and writes the new store table by table, in separate write
 * transactions. The pinyin table is merged first, since the abbreviations it collects feed the
 * later jianpin merge, and the meta table is written last. Puts default to append mode, so the
 * sources are walked in key order. Commits are not flushed one by one; a single forced sync ends
 * the build.
 */
#include "dict/carry_over.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "dict/encoding.h"
#include "dict/jianpin.h"
#include "dict/storage.h"
#include "dict/upgrade_faults.h"
#include "pinyin/reading.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr std::string_view PINYIN = "pinyin";
constexpr std::string_view WUBI86 = "wubi86";
constexpr std::string_view WUBI98 = "wubi98";
constexpr std::string_view JIANPIN = "jianpin";
constexpr std::string_view SENTENCE = "sentence";
constexpr std::string_view FREQUENCY = "frequency";
constexpr std::string_view META = "meta";

// Tables that hold only what this user did: always the user's, whatever the release has.
constexpr std::string_view USER_TABLES[] = {"user",         "context",       "context2",      "cloud_meta",
                                            "cloud_pinyin", "usage_deleted", "user_frequency"};

constexpr std::size_t READING_CODE_LIMIT = 16;
constexpr std::uint32_t CHOSEN_SCORE = 4294967295U;

bool is_user_table(std::string_view name) {
    return std::find(std::begin(USER_TABLES), std::end(USER_TABLES), name) != std::end(USER_TABLES);
}

// Every put into the new store goes through here, so that a test can make one fail.
Result<void> put_new(lmdb::WriteTxn& txn, const lmdb::Db& db, std::string_view key, std::string_view value,
                     lmdb::PutMode mode = lmdb::PutMode::Append) {
    if (upgrade_fault_at(UpgradePoint::TablePut, db.name())) return fail("写库 " + db.name() + " 失败: 测试注入的故障");
    // Append mode takes a key only when it sorts after the last one in the table; a caller that
    // writes out of order or over an existing key must pass Replace.
    auto put = txn.put(db, key, value, mode);
    if (!put) return fail(put.error());
    return {};
}

Result<void> commit_new(lmdb::WriteTxn& txn, std::string_view name) {
    if (auto ok = txn.commit(); !ok) return ok;
    upgrade_fault_at(UpgradePoint::TableCommitted, name);
    return {};
}

// Rewrites lue and nue as lve and nve in place, for example lueduo becomes lveduo. Each
// replacement keeps the length at three, so the search goes on right behind it.
std::string with_ue_as_ve(std::string text) {
    for (const std::string_view from : {std::string_view("lue"), std::string_view("nue")}) {
        const char to[] = {from[0], 'v', 'e'};
        for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + 3)) {
            text.replace(pos, 3, to, 3);
        }
    }
    return text;
}

bool private_or_beyond(char32_t cp) { return (cp >= 0xE000 && cp <= 0xF8FF) || cp > 0xEFFFF; }

// The Wubi word-code check of a carried word under `key`.
bool passes_wubi_check(std::string_view key, std::string_view word, const WordSet* chosen,
                       const CharCodeTable* table) {
    const std::u32string chars = utf8::to_u32(word);
    // A single character the user chose under this very key passes before any rule is looked at,
    // so neither an odd code nor a private-use character can drop it.
    if (chosen != nullptr && chars.size() == 1 && chosen->contains(word)) return true;
    // Without a table nothing can be checked and the word passes; the pinyin merge relies on this.
    if (table == nullptr) return true;
    if (key.empty() || key.size() > 4) return false;
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    if (std::any_of(chars.begin(), chars.end(), private_or_beyond)) return false;
    if (chars.size() == 1) {
        // A character the table does not know passes, since there is no code to compare. Otherwise
        // the key must be a prefix of one of its codes: with the code abcd, ab passes and abd does
        // not.
        auto it = table->find(chars[0]);
        if (it == table->end() || it->second.empty()) return true;
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const std::string& code) { return code.size() >= key.size() && code.starts_with(key); });
    }
    // The pieces name the characters the word's code is built from. If one of them has no code in
    // the table, the word cannot be checked and is kept.
    if (auto pieces = word_code_rule(word)) {
        for (const WordCodePiece& piece : *pieces) {
            auto it = table->find(piece.ch);
            if (it == table->end() || it->second.empty()) return true;
        }
    }
    return code_matches_word(word, key, *table);
}

bool contains_word(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The new word list of one key of a code table.
std::string merged_word_list(std::string_view shipped, const std::vector<std::string>& added,
                             const std::vector<std::string>& promoted) {
    std::string out;
    auto push = [&](std::string_view w) {
        if (!out.empty()) out.push_back('\t');
        out += w;
    };
    // With a promotion the order is promoted, then the other shipped words in their order, then
    // the other added ones: shipped a b c, added d and promoted c give c a b d. Shipped entries
    // equal to a promoted word are skipped, so promoted must hold each of their repeats.
    if (!shipped.empty() && !promoted.empty()) {
        for (const std::string& w : promoted) push(w);
        for (std::string_view w : split_word_list(shipped)) {
            if (!w.empty() && !contains_word(promoted, w)) push(w);
        }
        for (const std::string& w : added) {
            if (!contains_word(promoted, w)) push(w);
        }
        return out;
    }
    if (!shipped.empty()) {
        out = shipped;
        for (const std::string& w : added) {
            out.push_back('\t');
            out += w;
        }
        return out;
    }
    for (const std::string& w : added) push(w);
    return out;
}

const WordSet* chosen_under(const UsedWords& used, std::string_view code) {
    auto it = used.find(code);
    return it == used.end() ? nullptr : &it->second;
}

// Walks a table of the shipped store (or nothing) together with an ordered map, giving
// each key once with the shipped value (or none) and the map's entry (or none).
template <class Map, class Fn>
Result<void> walk_together(const lmdb::Txn& txn, const std::optional<lmdb::Db>& db, const Map& map, Fn&& fn) {
    // A merge join, which needs both sides in one order, bytes compared as unsigned. With shipped
    // keys a, c and map keys b, c, fn sees a with a value only, b with an entry only, and c with
    // both.
    std::optional<lmdb::Cursor> cursor;
    Result<std::optional<lmdb::Entry>> entry = std::optional<lmdb::Entry>();
    if (db) {
        auto c = txn.cursor(*db);
        if (!c) return fail(c.error());
        cursor.emplace(std::move(*c));
        entry = cursor->first();
    }
    auto it = map.begin();
    while (true) {
        if (!entry) return fail(entry.error());
        const bool have_shipped = entry->has_value();
        const bool have_map = it != map.end();
        if (!have_shipped && !have_map) return {};
        const std::string_view shipped_key = have_shipped ? (**entry).key : std::string_view();
        // Equal keys set both flags, so both sides advance together and fn is called once for the
        // key. At least one flag is set on every pass that gets here, so fn is given a value, an
        // entry or both.
        const bool take_shipped = have_shipped && (!have_map || shipped_key <= std::string_view(it->first));
        const bool take_map = have_map && (!have_shipped || std::string_view(it->first) <= shipped_key);
        const std::string_view key = take_shipped ? shipped_key : std::string_view(it->first);
        std::optional<std::string_view> value;
        if (take_shipped) value = (**entry).value;
        if (auto ok = fn(key, value, take_map ? &it->second : nullptr); !ok) return ok;
        if (take_shipped) entry = cursor->next();
        if (take_map) ++it;
    }
}

}  // namespace

lmdb::EnvOptions upgrade_env_options(lmdb::EnvOptions options) {
    options.max_dbs = UPGRADE_MAX_DBS;
    return options;
}

lmdb::EnvOptions shipped_store_env_options() {
    lmdb::EnvOptions o;
    o.read_only = true;
    // Without LMDB's locking nothing keeps a writer away, so no other process may write to the
    // shipped store while it is open here.
    o.no_lock = true;
    return upgrade_env_options(o);
}

lmdb::EnvOptions new_store_env_options() {
    lmdb::EnvOptions o = store_env_options();
    // Commits skip the flush to disk, which makes them cheap. The forced sync at the end of
    // build_new_store makes up for it, and the store must not be put to use before that has
    // succeeded.
    o.no_sync = true;
    return upgrade_env_options(o);
}

// A missing table or key reads as 0, so a store without the marker ranks below any store whose
// marker is above 0. A value that cannot be decoded is an error and not 0.
Result<std::uint32_t> read_meta_u32(const lmdb::Txn& txn, std::string_view key) {
    auto meta = txn.find_db(META);
    if (!meta) return fail(meta.error());
    if (!meta->has_value()) return 0U;
    auto value = txn.get(**meta, key);
    if (!value) return fail(value.error());
    if (!value->has_value()) return 0U;
    auto decoded = decode_u32(**value);
    if (!decoded) return fail("meta 里的 " + std::string(key) + " 读不出: " + decoded.error());
    return *decoded;
}

Result<std::set<std::string>> list_database_names(const lmdb::Txn& txn) {
    auto names = txn.database_names();
    if (!names) return fail("没有主表: " + names.error());
    std::set<std::string> out;
    for (std::string& name : *names) {
        if (!utf8::valid(name)) return fail("主表里有不是 UTF-8 的库名");
        out.insert(std::move(name));
    }
    return out;
}

Result<void> copy_table(const lmdb::Txn& source, const lmdb::Env& target, std::string_view name) {
    auto db = source.find_db(name);
    if (!db) return fail(db.error());
    if (!db->has_value()) return {};
    auto source_stat = source.stat(**db);
    if (!source_stat) return fail(source_stat.error());

    // The whole copy is one transaction: an error on the way, or a count that differs, returns
    // before the commit, so no partial table is committed.
    auto txn = target.begin_write();
    if (!txn) return fail(txn.error());
    auto out = txn->create_db(name);
    if (!out) return fail(out.error());
    // A test may have one entry left out here: the count check below must then refuse.
    bool leave_one_out = upgrade_fault_at(UpgradePoint::TableCopy, name);
    auto cursor = source.cursor(**db);
    if (!cursor) return fail(cursor.error());
    for (auto e = cursor->first();; e = cursor->next()) {
        if (!e) return fail(e.error());
        if (!e->has_value()) break;
        if (leave_one_out) {
            leave_one_out = false;
            continue;
        }
        if (auto ok = put_new(*txn, *out, (**e).key, (**e).value); !ok) return ok;
    }
    auto new_stat = txn->stat(*out);
    if (!new_stat) return fail(new_stat.error());
    if (new_stat->entries != source_stat->entries) {
        return fail(std::string(name) + " 表搬了 " + std::to_string(new_stat->entries) + " 条，原表 " +
                    std::to_string(source_stat->entries) + " 条");
    }
    return commit_new(*txn, name);
}

Result<UsedWords> read_used_words(const lmdb::Txn& user) {
    UsedWords used;
    auto db = user.find_db("user_frequency");
    if (!db) return fail(db.error());
    if (!db->has_value()) return used;
    auto walk = user.for_each(**db, [&](const lmdb::Entry& e) {
        // Only the key matters here: it carries both code and word, and the stored value is
        // ignored. A key that does not split, or that has an empty half, is skipped instead of
        // failing the upgrade.
        auto key = split_usage_key(e.key);
        if (!key || key->code.empty() || key->word.empty()) return;
        used[std::string(key->code)].emplace(key->word);
    });
    if (!walk) return fail(walk.error());
    return used;
}

// Works in two passes: first it gathers the user's chosen words by code, then it walks that map
// beside the shipped table. The result counts added list entries, so one word added under two
// codes counts twice. A null additions collects no abbreviations, and a null table switches the
// code check off.
Result<std::uint64_t> merge_code_table(const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target,
                                       std::string_view name, const UsedWords& used,
                                       AbbreviationAdditions* additions, const CharCodeTable* table) {
    auto user_db = user.find_db(name);
    if (!user_db) return fail(user_db.error());
    auto shipped_db = shipped.find_db(name);
    if (!shipped_db) return fail(shipped_db.error());

    // The user's words to carry: a chosen word goes along under every code where the
    // user's own table lists it, the chosen code and (for pinyin) its readings.
    std::map<std::string, std::vector<std::string>> carried;
    if (user_db->has_value()) {
        const bool pinyin = name == PINYIN;
        ReadingCache readings;
        std::vector<std::string> candidates;
        for (const auto& [code, words] : used) {
            for (const std::string& word : words) {
                candidates.assign(1, code);
                if (pinyin) {
                    for (std::string& reading : readings_code_list(readings, word, READING_CODE_LIMIT)) {
                        // The copy must be taken before the next line moves reading away. A
                        // reading without lue or nue gives the same string twice; the sort and
                        // unique below remove the repeat.
                        candidates.push_back(with_ue_as_ve(reading));
                        candidates.push_back(std::move(reading));
                    }
                }
                std::sort(candidates.begin(), candidates.end());
                candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
                for (const std::string& c : candidates) {
                    auto listed = user.get(**user_db, c);
                    if (!listed) return fail(listed.error());
                    if (!listed->has_value() || !word_list_contains(**listed, word)) continue;
                    std::vector<std::string>& list = carried[c];
                    // A word chosen under both nh and nihao reaches nihao twice when that is one
                    // of its readings; this check lists it once.
                    if (!contains_word(list, word)) list.push_back(word);
                }
            }
        }
    }

    auto txn = target.begin_write();
    if (!txn) return fail(txn.error());
    auto out = txn->create_db(name);
    if (!out) return fail(out.error());

    std::uint64_t added_total = 0;
    std::uint64_t dropped = 0;
    std::uint64_t dropped_chosen = 0;
    std::vector<std::string> added;
    std::vector<std::string> promoted;
    auto walked = walk_together(
        shipped, *shipped_db, carried,
        [&](std::string_view key, std::optional<std::string_view> shipped_value,
            const std::vector<std::string>* carried_words) -> Result<void> {
            const std::string_view list = shipped_value.value_or(std::string_view());
            const WordSet* chosen = chosen_under(used, key);
            added.clear();
            if (carried_words != nullptr) {
                for (const std::string& word : *carried_words) {
                    if (word.empty() || word_list_contains(list, word)) continue;
                    if (passes_wubi_check(key, word, chosen, table)) {
                        added.push_back(word);
                    } else {
                        ++dropped;
                        if (chosen != nullptr && chosen->contains(word)) ++dropped_chosen;
                    }
                }
            }
            if (additions != nullptr && !added.empty()) {
                // The added words are filed under the abbreviation of the key, so they can also
                // enter the jianpin table; abbreviations shorter or longer than that table allows
                // are passed over.
                const std::string abbreviation = jianpin_key(key);
                if (abbreviation.size() >= JIANPIN_MIN_KEY && abbreviation.size() <= JIANPIN_MAX_KEY) {
                    std::vector<std::string>& to = (*additions)[abbreviation];
                    to.insert(to.end(), added.begin(), added.end());
                }
            }
            // In pinyin the user's choices move to the front of their code's list.
            promoted.clear();
            if (name == PINYIN && chosen != nullptr) {
                // Every shipped entry the user chose, repeats included: the release's
                // list keeps all its entries, only their order changes.
                for (std::string_view w : split_word_list(list)) {
                    // For the list a b a c with a chosen, promoted becomes a a and the merged list
                    // a a b c. Taking a once would lose an entry, since merged_word_list skips
                    // every shipped copy of a promoted word.
                    if (!w.empty() && chosen->contains(w)) promoted.emplace_back(w);
                }
                for (const std::string& w : added) {
                    if (chosen->contains(w) && !contains_word(promoted, w)) promoted.push_back(w);
                }
            }
            const std::string value = merged_word_list(list, added, promoted);
            // A key with an empty shipped list and nothing added gets no row. This arises when the
            // check refused all carried words of a key the release lacks.
            if (list.empty() && added.empty()) return {};
            if (auto ok = put_new(*txn, *out, key, value); !ok) return ok;
            added_total += added.size();
            return {};
        });
    if (!walked) return fail(walked.error());
    if (auto ok = commit_new(*txn, name); !ok) return fail(ok.error());
    if (dropped > 0) {
        log_line("[dict] ", "换新词库：" + std::string(name) + " 表码不合五笔规则、没带过来的词 " + std::to_string(dropped) +
                                " 个（其中选过的 " + std::to_string(dropped_chosen) + " 个）");
    }
    return added_total;
}

// Adds words the user chose by typing an abbreviation, when the code has a length the index takes
// and matches the word's initials. Words already shipped are added too: that puts their key into
// additions, and so merge_jianpin_table ranks them by the user's choice. Repeats may arise here;
// that function removes them.
void add_user_abbreviations(const UsedWords& used, AbbreviationAdditions& additions) {
    for (const auto& [code, words] : used) {
        if (code.size() < JIANPIN_MIN_KEY || code.size() > JIANPIN_MAX_KEY) continue;
        for (const std::string& word : words) {
            if (word_matches_initials(word, code)) additions[code].push_back(word);
        }
    }
}

// Must run after the frequency table has been written to target, because the scores are read from
// there. Shipped keys without additions are copied as they are; a key with additions has its whole
// list scored, sorted and cut again.
Result<void> merge_jianpin_table(const lmdb::Txn& shipped, const lmdb::Env& target,
                                 const AbbreviationAdditions& additions, const UsedWords& used) {
    auto shipped_db = shipped.find_db(JIANPIN);
    if (!shipped_db) return fail(shipped_db.error());
    bool shipped_has_index = false;
    if (shipped_db->has_value()) {
        auto st = shipped.stat(**shipped_db);
        if (!st) return fail(st.error());
        shipped_has_index = st->entries > 0;
    }

    auto txn = target.begin_write();
    if (!txn) return fail(txn.error());
    // Looked up in the target, not in the shipped store, so the scores come from whichever
    // frequency table the build chose. If there is none, words not chosen score 0.
    auto frequency = txn->find_db(FREQUENCY);
    if (!frequency) return fail(frequency.error());
    auto out = txn->create_db(JIANPIN);
    if (!out) return fail(out.error());

    // A release without an index: writing only the carried abbreviations would leave a
    // non-empty index that is never rebuilt, so abbreviations would stay crippled. An
    // empty one is rebuilt by the background job from the new pinyin table, which holds
    // the carried words already.
    if (!shipped_has_index) return commit_new(*txn, JIANPIN);

    struct Scored {
        std::string word;
        std::uint32_t score = 0;
    };
    std::vector<Scored> scored;
    std::unordered_set<std::string_view> seen;
    auto walked = walk_together(
        shipped, *shipped_db, additions,
        [&](std::string_view key, std::optional<std::string_view> shipped_value,
            const std::vector<std::string>* added) -> Result<void> {
            if (added == nullptr) return put_new(*txn, *out, key, *shipped_value);
            scored.clear();
            seen.clear();
            std::vector<std::string_view> words;
            if (shipped_value) {
                for (std::string_view w : split_word_list(*shipped_value)) {
                    // The first occurrence wins, so shipped words keep their order ahead of the
                    // added ones; the stable sort preserves that order among equal scores.
                    if (!w.empty() && seen.insert(w).second) words.push_back(w);
                }
            }
            for (const std::string& w : *added) {
                if (!w.empty() && seen.insert(w).second) words.push_back(w);
            }
            const WordSet* chosen = chosen_under(used, key);
            // Every word at the top score stays, not only the chosen ones: a static
            // frequency at the top of the range sorts among the chosen words, and a cut
            // at the number of chosen words alone would then drop one of those.
            std::size_t top_count = 0;
            for (std::string_view w : words) {
                std::uint32_t score = 0;
                if (chosen != nullptr && chosen->contains(w)) {
                    score = CHOSEN_SCORE;
                } else if (frequency->has_value()) {
                    auto value = txn->get(**frequency, w);
                    if (!value) return fail(value.error());
                    if (value->has_value()) {
                        auto decoded = decode_u32(**value);
                        if (!decoded) return fail("frequency 里 " + std::string(w) + " 的值读不出: " + decoded.error());
                        score = *decoded;
                    }
                }
                if (score == CHOSEN_SCORE) ++top_count;
                scored.push_back(Scored{std::string(w), score});
            }
            std::stable_sort(scored.begin(), scored.end(),
                             [](const Scored& a, const Scored& b) { return a.score > b.score; });
            // After the sort the top scores stand in front. Were the limit 3, a list with 5 words
            // at the top score would keep all 5, and a list with 1 at the top would keep 3 words.
            const std::size_t keep = std::max<std::size_t>(JIANPIN_MAX_WORDS, top_count);
            if (scored.size() > keep) scored.resize(keep);
            std::string value;
            for (const Scored& s : scored) {
                if (!value.empty()) value.push_back('\t');
                value += s.word;
            }
            return put_new(*txn, *out, key, value);
        });
    if (!walked) return fail(walked.error());
    return commit_new(*txn, JIANPIN);
}

// The sentences come from the user's store alone, and the release's character codes decide which
// are left out. Skipping entries keeps the rest in key order, so append mode still works.
Result<void> carry_over_sentences(const lmdb::Txn& user, const lmdb::Env& target, const CharCodeTable& table86,
                                  const CharCodeTable& table98) {
    auto db = user.find_db(SENTENCE);
    if (!db) return fail(db.error());
    if (!db->has_value()) return {};
    auto txn = target.begin_write();
    if (!txn) return fail(txn.error());
    auto out = txn->create_db(SENTENCE);
    if (!out) return fail(out.error());
    std::uint64_t left_out = 0;
    auto cursor = user.cursor(**db);
    if (!cursor) return fail(cursor.error());
    for (auto e = cursor->first();; e = cursor->next()) {
        if (!e) return fail(e.error());
        if (!e->has_value()) break;
        const lmdb::Entry& entry = **e;
        // A sentence typed with Wubi codes is one the user can type again at any time;
        // only pinyin sentences are worth keeping.
        if (code_fits_word(entry.key, entry.value, table86) || code_fits_word(entry.key, entry.value, table98)) {
            ++left_out;
            continue;
        }
        if (auto ok = put_new(*txn, *out, entry.key, entry.value); !ok) return ok;
    }
    if (auto ok = commit_new(*txn, SENTENCE); !ok) return ok;
    if (left_out > 0) log_line("[dict] ", "换新词库：五笔码拼起来的学句没带过来 " + std::to_string(left_out) + " 条");
    return {};
}

// Inverts a code table: from code to words into characters to their codes, which is what the
// checks look up. A store without the table gives an empty result, not an error.
Result<CharCodeTable> load_char_code_table(const lmdb::Txn& shipped, std::string_view name) {
    CharCodeTable table;
    auto db = shipped.find_db(name);
    if (!db) return fail(db.error());
    if (!db->has_value()) return table;
    auto walk = shipped.for_each(**db, [&](const lmdb::Entry& e) {
        for (std::string_view word : split_word_list(e.value)) add_char_code(table, e.key, word);
    });
    if (!walk) return fail(walk.error());
    return table;
}

namespace {

Result<std::uint64_t> build_new_store(const lmdb::Env& user, const lmdb::Env& shipped, const lmdb::Env& target,
                                      std::uint32_t version) {
    upgrade_fault_at(UpgradePoint::CarryOverStarted);
    // Each read transaction is a snapshot: what another writer commits to the user's store after
    // this point is not carried over.
    auto user_txn = user.begin_read();
    if (!user_txn) return fail(user_txn.error());
    auto shipped_txn = shipped.begin_read();
    if (!shipped_txn) return fail(shipped_txn.error());

    auto user_source = read_meta_u32(*user_txn, META_FREQUENCY_SOURCE);
    if (!user_source) return fail(user_source.error());
    auto shipped_source = read_meta_u32(*shipped_txn, META_FREQUENCY_SOURCE);
    if (!shipped_source) return fail(shipped_source.error());
    auto shipped_names = list_database_names(*shipped_txn);
    if (!shipped_names) return fail(shipped_names.error());
    auto used = read_used_words(*user_txn);
    if (!used) return fail(used.error());

    AbbreviationAdditions additions;
    auto total = merge_code_table(*user_txn, *shipped_txn, target, PINYIN, *used, &additions, nullptr);
    if (!total) return fail(total.error());
    add_user_abbreviations(*used, additions);

    auto table86 = load_char_code_table(*shipped_txn, WUBI86);
    if (!table86) return fail(table86.error());
    auto table98 = load_char_code_table(*shipped_txn, WUBI98);
    if (!table98) return fail(table98.error());
    auto user_names = list_database_names(*user_txn);
    if (!user_names) return fail(user_names.error());

    std::set<std::string> names = *shipped_names;
    names.insert(user_names->begin(), user_names->end());
    // The set is walked in sorted order, which puts frequency before jianpin. merge_jianpin_table
    // reads its scores from the frequency table written here, so the reverse order would score
    // every unchosen word 0.
    for (const std::string& name : names) {
        Result<void> done;
        if (name == META || name == PINYIN) continue;
        if (name == WUBI86 || name == WUBI98) {
            const CharCodeTable& t = name == WUBI86 ? *table86 : *table98;
            // An empty table means the release offers no codes to check by; passing null then
            // skips the whole check, the key's shape included.
            auto n = merge_code_table(*user_txn, *shipped_txn, target, name, *used, nullptr, t.empty() ? nullptr : &t);
            if (!n) return fail(n.error());
            *total += *n;
        } else if (name == JIANPIN) {
            done = merge_jianpin_table(*shipped_txn, target, additions, *used);
        } else if (name == SENTENCE) {
            done = carry_over_sentences(*user_txn, target, *table86, *table98);
        } else if (name == FREQUENCY) {
            // The store with the higher source marker supplies the table, and the user's wins a
            // tie: 3 against 2 takes the user's, 2 against 3 the shipped one.
            done = copy_table(*user_source >= *shipped_source ? *user_txn : *shipped_txn, target, name);
        } else if (is_user_table(name)) {
            done = copy_table(*user_txn, target, name);
        } else {
            // Any other table comes from the release when it has one; a table that only the user's
            // store holds is still carried over.
            done = copy_table(shipped_names->contains(name) ? *shipped_txn : *user_txn, target, name);
        }
        if (!done) return fail(done.error());
    }

    if (auto ok = copy_table(*shipped_txn, target, META); !ok) return fail(ok.error());
    {
        auto txn = target.begin_write();
        if (!txn) return fail(txn.error());
        auto meta = txn->create_db(META);
        if (!meta) return fail(meta.error());
        // The key may exist already from the copy above and need not sort last, so append mode
        // would not do.
        if (auto ok = put_new(*txn, *meta, META_PINYIN_TABLE, encode_u32(version), lmdb::PutMode::Replace); !ok) {
            return fail(ok.error());
        }
        // The maximum is the marker of the store whose frequency table was taken above, so the
        // marker and the table agree.
        const std::uint32_t source = std::max(*user_source, *shipped_source);
        if (auto ok = put_new(*txn, *meta, META_FREQUENCY_SOURCE, encode_u32(source), lmdb::PutMode::Replace); !ok) {
            return fail(ok.error());
        }
        if (auto ok = commit_new(*txn, META); !ok) return fail(ok.error());
    }

    if (upgrade_fault_at(UpgradePoint::Flush)) return fail("新词库写盘失败: 测试注入的故障");
    // The argument forces the flush, which LMDB would otherwise skip in an environment opened
    // without syncing.
    if (auto ok = target.sync(true); !ok) return fail(ok.error());
    return *total;
}

}  // namespace

Result<std::uint64_t> carry_over_user_data(const lmdb::Env& user, const std::filesystem::path& shipped_folder,
                                           const std::filesystem::path& new_folder, std::uint32_t version) {
    auto shipped = lmdb::Env::open(shipped_folder, shipped_store_env_options());
    if (!shipped) return fail(shipped.error());
    auto target = lmdb::Env::open(new_folder, new_store_env_options());
    if (!target) {
        shipped->close();
        return fail(target.error());
    }
    // The read transactions live inside build_new_store, so both environments are free
    // to close here whatever happened.
    auto built = build_new_store(user, *shipped, *target, version);
    shipped->close();
    // A build error takes precedence over a failed close. After a good build, an environment still
    // open elsewhere in the process turns the result into a failure, so the caller is not told to
    // swap in a store that is in use.
    const bool target_closed = target->close();
    if (built && !target_closed) return fail("新词库在这个进程里还有别处开着，不能换上");
    return built;
}

}  // namespace zelm
