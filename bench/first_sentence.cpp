// zelm-first-sentence-<engine> DATA OUT: one input method makes its first sentence in a
// new process, as after a start, and writes "peak_kb sentence" to OUT. Built three times,
// each program linking one engine alone, so that the new-process row of bench/peers.cpp
// weighs what each engine itself loads:
//   zelm     DATA: the store folder (zelm.lmdb)
//   librime  DATA: its user folder, deployed before by zelm-bench-peers
//   libime   DATA: unused ("-")
#include <cstdlib>
#include <fstream>
#include <string>

#include "peer_engines.h"

#if defined(ZELM_PEER_ZELM)
#include "dict/storage.h"
#include "pinyin/compose.h"
#include "pinyin/reading.h"
#endif

namespace {

const std::string FIRST_SENTENCE = "woaibeijingtiananmen";

// The peak resident memory of this process in kB, as the kernel counts it.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

std::string first_sentence([[maybe_unused]] const std::string& data) {
    std::string sentence;
#if defined(ZELM_PEER_ZELM)
    auto s = zelm::open_storage(data);
    if (!s) return sentence;
    auto store = std::make_shared<zelm::DictStorage>(std::move(*s));
    zelm::set_char_frequency_store(store);
    zelm::GridCache cache;
    auto results = zelm::compose_pinyin(FIRST_SENTENCE, *store, 1, cache);
    if (!results.empty()) sentence = results.front().text;
#elif defined(ZELM_PEER_RIME)
    RimeApi* api = rime_get_api();
    zelm::peers::rime_start(api, data, false);
    RimeSessionId session = zelm::peers::rime_session(api, "luna_pinyin_simp");
    zelm::peers::rime_type(api, session, FIRST_SENTENCE, &sentence);
    api->destroy_session(session);
    api->finalize();
#elif defined(ZELM_PEER_LIBIME)
    auto ime = zelm::peers::libime_pinyin_ime();
    libime::PinyinContext context(ime.get());
    context.type(FIRST_SENTENCE);
    sentence = context.sentence();
#endif
    return sentence;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string sentence = first_sentence(argv[1]);
    std::ofstream(argv[2]) << peak_resident_kb() << ' ' << sentence << '\n';
    return sentence.empty() ? 1 : 0;
}
