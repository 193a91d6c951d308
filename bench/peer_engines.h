#pragma once
// The calls the peer benchmarks make into librime and libime, shared by bench/peers.cpp
// and the programs that make one first sentence in a new process (bench/first_sentence.cpp).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#if defined(ZELM_PEER_RIME)
#include <rime_api.h>
#endif
#if defined(ZELM_PEER_LIBIME)
#include <libime/core/userlanguagemodel.h>
#include <libime/pinyin/pinyincontext.h>
#include <libime/pinyin/pinyindictionary.h>
#include <libime/pinyin/pinyinime.h>
#endif

namespace zelm::peers {

#if defined(ZELM_PEER_RIME)
// Starts librime with the shared data of rime-data and a user folder of its own; with
// `deploy`, builds what the user folder needs first (once, as after an installation).
inline void rime_start(RimeApi* api, const std::string& user_folder, bool deploy) {
    RIME_STRUCT(RimeTraits, traits);
    traits.shared_data_dir = RIME_SHARED_DATA;
    traits.user_data_dir = user_folder.c_str();
    traits.app_name = "rime.zelm-bench";
    traits.min_log_level = 3;
    traits.log_dir = "";
    api->setup(&traits);
    api->initialize(&traits);
    if (deploy && api->start_maintenance(True)) api->join_maintenance_thread();
}

inline RimeSessionId rime_session(RimeApi* api, const char* schema) {
    RimeSessionId s = api->create_session();
    if (!s || !api->select_schema(s, schema)) {
        std::fprintf(stderr, "librime: no session with the schema %s\n", schema);
        std::exit(1);
    }
    return s;
}

inline // Types the keys into a cleared composition and reads the candidate page, as a front end
// does after a key press; a commit the keys caused is read and dropped.
std::size_t rime_type(RimeApi* api, RimeSessionId session, const std::string& keys, std::string* first = nullptr) {
    api->clear_composition(session);
    api->simulate_key_sequence(session, keys.c_str());
    RIME_STRUCT(RimeCommit, commit);
    if (api->get_commit(session, &commit)) api->free_commit(&commit);
    RIME_STRUCT(RimeContext, context);
    std::size_t n = 0;
    if (api->get_context(session, &context)) {
        n = static_cast<std::size_t>(context.menu.num_candidates);
        if (first && n > 0) *first = context.menu.candidates[0].text;
        api->free_context(&context);
    }
    return n;
}

#endif

#if defined(ZELM_PEER_LIBIME)
// libime's pinyin engine over Debian's system dictionary and language model.
inline std::unique_ptr<libime::PinyinIME> libime_pinyin_ime() {
    auto dict = std::make_unique<libime::PinyinDictionary>();
    dict->load(libime::PinyinDictionary::SystemDict, LIBIME_DATA "/sc.dict", libime::PinyinDictFormat::Binary);
    auto model = std::make_unique<libime::UserLanguageModel>(LIBIME_MODEL);
    return std::make_unique<libime::PinyinIME>(std::move(dict), std::move(model));
}

#endif

}  // namespace zelm::peers
