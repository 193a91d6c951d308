// zelm-first-sentence-<engine> DATA OUT [KEYS]: one input method gives its first answer in
// a new process, as after a start: the sentence of a long pinyin input, or with KEYS the
// first candidate of those keys (one syllable), and writes "peak_kb answer_us text" to OUT,
// answer_us being the time from the start of main to the answer (what the engine closes
// after it is not counted). Built three times, each
// program linking one engine alone, so that the new-process rows of bench/peers.cpp weigh
// what each engine itself loads:
//   zelm     DATA: the store folder (zelm.lmdb)
//   librime  DATA: its user folder, deployed before by zelm-bench-peers
//   libime   DATA: unused ("-")
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "peer_engines.h"

#if defined(ZELM_PEER_ZELM)
#include "compose/compose.h"
#include "dict/lookup.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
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

using Clock = std::chrono::steady_clock;

// The first answer to `keys` (the sentence when `syllable` is false, else the first
// candidate); `answered` is set when the engine has given it.
std::string first_answer([[maybe_unused]] const std::string& data, const std::string& keys,
                         [[maybe_unused]] bool syllable, Clock::time_point& answered) {
    std::string answer;
#if defined(ZELM_PEER_ZELM)
    auto s = zelm::open_storage(data);
    if (!s) return answer;
    auto store = std::make_shared<zelm::DictStorage>(std::move(*s));
    zelm::set_char_frequency_store(store);
    if (syllable) {
        auto candidates = zelm::lookup_pinyin_with_tone(*store, keys, false);
        if (!candidates.empty()) answer = candidates.front().text;
        answered = Clock::now();
    } else {
        zelm::GridCache cache;
        auto results = zelm::compose_pinyin(keys, *store, 1, cache);
        if (!results.empty()) answer = results.front().text;
        answered = Clock::now();
    }
#elif defined(ZELM_PEER_RIME)
    RimeApi* api = rime_get_api();
    zelm::peers::rime_start(api, data, false);
    RimeSessionId session = zelm::peers::rime_session(api, "luna_pinyin_simp");
    zelm::peers::rime_type(api, session, keys, &answer);
    answered = Clock::now();
    api->destroy_session(session);
    api->finalize();
#elif defined(ZELM_PEER_LIBIME)
    auto ime = zelm::peers::libime_pinyin_ime();
    libime::PinyinContext context(ime.get());
    context.type(keys);
    if (syllable) {
        if (!context.candidates().empty()) answer = context.candidates().front().toString();
    } else {
        answer = context.sentence();
    }
    answered = Clock::now();
#endif
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (argc != 3 && argc != 4) return 2;
    const bool syllable = argc == 4;
    Clock::time_point answered = start;
    const std::string answer = first_answer(argv[1], syllable ? argv[3] : FIRST_SENTENCE, syllable, answered);
    const double us = std::chrono::duration<double, std::micro>(answered - start).count();
    std::ofstream(argv[2]) << peak_resident_kb() << ' ' << static_cast<long>(us) << ' ' << answer << '\n';
    return answer.empty() ? 1 : 0;
}
