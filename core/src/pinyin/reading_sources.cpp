/*
 * Serves the two reading texts, or the compact form built from them, out of one record behind a
 * mutex. Replacement texts are accepted only until any of the three getters has run, because each
 * getter marks the record as handed out. A caller asks for the compact form first and turns to the
 * texts when it gets none.
 */
#include "pinyin/reading_sources.h"

#include <mutex>

#include "data/builtin_tables.h"
#include "util/log.h"

namespace zelm {
namespace {

struct Sources {
    std::mutex mutex;
    bool handed_out = false;
    // Kept apart from `mandarin`, which is also filled when the built-in text is first read.
    bool replaced = false;
    std::optional<std::string> mandarin;
    std::optional<std::string> reading_freq;
};

Sources& sources() {
    static Sources s;
    return s;
}

}  // namespace

bool replace_builtin_reading_texts(std::string mandarin_text, std::string reading_freq_text) {
    Sources& s = sources();
    std::lock_guard lock(s.mutex);
    if (s.handed_out) return false;
    s.replaced = true;
    s.mandarin = std::move(mandarin_text);
    s.reading_freq = std::move(reading_freq_text);
    return true;
}

// A replacement is never changed again once handed out, so the views stay valid for the
// life of the process.
std::string_view builtin_mandarin_readings_text() {
    Sources& s = sources();
    std::lock_guard lock(s.mutex);
    s.handed_out = true;
    if (!s.mandarin) {
        auto text = builtin_table_text(BuiltinTable::Readings);
        if (!text) log_line("[frequency] ", "汉字读音表解不开: " + text.error());
        // A failed read is stored as an empty text, so later calls neither retry nor log again.
        s.mandarin = text ? std::move(*text) : std::string();
    }
    return *s.mandarin;
}

std::optional<ReadingBlob> builtin_reading_blob() {
    Sources& s = sources();
    std::lock_guard lock(s.mutex);
    s.handed_out = true;
    if (s.replaced) return std::nullopt;
    // Opened once while the lock is held; a failure is remembered too.
    static const std::optional<ReadingBlob> opened = [] {
        auto blob = ReadingBlob::open_built(builtin_reading_tables_blob());
        if (!blob) log_line("[frequency] ", "内置读音表的紧凑形式读不了, 改用文本");
        return blob;
    }();
    return opened;
}

ReadingFreqSource builtin_reading_freq_source() {
    Sources& s = sources();
    std::lock_guard lock(s.mutex);
    s.handed_out = true;
    // Tests presence, not content: an empty replacement still wins over the gzip data.
    if (s.reading_freq) return ReadingFreqSource{std::string_view(*s.reading_freq), {}};
    return ReadingFreqSource{std::nullopt, builtin_table_gzip(BuiltinTable::ReadingFrequency)};
}

}  // namespace zelm
