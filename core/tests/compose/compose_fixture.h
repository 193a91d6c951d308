#pragma once
// A small world for the grid and composition tests: a table of Mandarin readings and a
// reading-frequency text put in place of the built-in ones (before any table is built in
// the test process), and a real store in a temporary folder with a few pinyin words,
// their static frequencies and the abbreviation index built from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/encoding.h"
#include "dict/jianpin.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "dict/usage_record.h"
#include "pinyin/reading.h"
#include "pinyin/reading_sources.h"
#include "platform/process.h"
#include "support/test_folder.h"
#include "util/utf8.h"

namespace zelm::testing {

inline const std::string COMPOSE_MANDARIN =
    "一\tyī\n"
    "个\tgè\n"
    "中\tzhōng,zhòng\n"
    "人\trén\n"
    "们\tmen\n"
    "你\tnǐ\n"
    "北\tběi\n"
    "国\tguó\n"
    "城\tchéng\n"
    "场\tchǎng\n"
    "天\ttiān\n"
    "大\tdà,dài\n"
    "好\thǎo,hào\n"
    "学\txué\n"
    "安\tān\n"
    "广\tguǎng\n"
    "我\twǒ\n"
    "按\tàn\n"
    "昂\táng\n"
    "是\tshì\n"
    "民\tmín\n"
    "生\tshēng\n"
    "的\tde,dí,dì\n"
    "种\tzhǒng,zhòng\n"
    "西\txī\n"
    "这\tzhè,zhèi\n"
    "钟\tzhōng\n"
    "银\tyín\n"
    "长\tcháng,zhǎng\n"
    "门\tmén\n"
    "京\tjīng\n"
    "行\txíng,háng\n"
    "先\txiān\n";

// Readings with more characters than a single-character slot offers: 35 characters read
// ka, each with a count in the reading-frequency text (ascending with the code point, so
// the last ones are the most frequent), and 35 read kou, known only to the table of
// Mandarin readings.
inline constexpr char32_t MANY_KA_FIRST = 0x9F00;
inline constexpr char32_t MANY_KOU_FIRST = 0x9E00;
inline constexpr std::uint32_t MANY_CHARS = 35;
inline constexpr std::uint32_t MANY_KA_BASE_COUNT = 100;

inline std::string many_chars_lines(char32_t first, std::string_view reading, bool with_counts) {
    std::string out;
    for (std::uint32_t i = 0; i < MANY_CHARS; ++i) {
        utf8::append(out, first + i);
        out += '\t';
        out += reading;
        if (with_counts) out += "\t" + std::to_string(MANY_KA_BASE_COUNT + i);
        out += '\n';
    }
    return out;
}

inline const std::string COMPOSE_MANDARIN_ALL = COMPOSE_MANDARIN + many_chars_lines(MANY_KOU_FIRST, "kou", false);

// No line for 昂 (ang) and none for the reading zhei: the grid then falls back to the
// default-reading table and to the store.
inline const std::string COMPOSE_READING_FREQ =
    "一\tyi\t40000\n"
    "个\tge\t9000\n"
    "中\tzhong\t9000\n"
    "人\tren\t12000\n"
    "们\tmen\t7000\n"
    "你\tni\t8000\n"
    "北\tbei\t800\n"
    "国\tguo\t6000\n"
    "城\tcheng\t700\n"
    "场\tchang\t900\n"
    "天\ttian\t2000\n"
    "大\tda\t10000\n"
    "好\thao\t5000\n"
    "学\txue\t1500\n"
    "安\tan\t900\n"
    "广\tguang\t400\n"
    "我\two\t11000\n"
    "按\tan\t300\n"
    "是\tshi\t30000\n"
    "民\tmin\t1200\n"
    "生\tsheng\t2500\n"
    "的\tde\t50000\n"
    "种\tzhong\t3000\n"
    "西\txi\t1100\n"
    "这\tzhe\t15000\n"
    "钟\tzhong\t700\n"
    "银\tyin\t300\n"
    "长\tchang\t1000\n"
    "长\tzhang\t600\n"
    "门\tmen\t1300\n"
    "京\tjing\t500\n"
    "行\thang\t800\n"
    "行\txing\t2000\n"
    "先\txian\t1600\n";

inline const std::string COMPOSE_READING_FREQ_ALL =
    COMPOSE_READING_FREQ + many_chars_lines(MANY_KA_FIRST, "ka", true);

inline bool install_compose_readings() {
    static const bool installed = replace_builtin_reading_texts(COMPOSE_MANDARIN_ALL, COMPOSE_READING_FREQ_ALL);
    return installed;
}

// Pinyin key -> words in table order, and word -> static frequency.
struct PinyinEntry {
    std::string key;
    std::vector<std::string> words;
};
struct FreqEntry {
    std::string word;
    std::uint32_t count;
};

inline const std::vector<PinyinEntry> COMPOSE_PINYIN = {
    {"an", {"按", "安"}},  // the table's first word is the less frequent one
    {"beijing", {"北京"}},
    {"changcheng", {"长城"}},
    {"daxue", {"大学"}},
    {"daxuesheng", {"大学生"}},
    {"guangchang", {"广场"}},
    {"nihao", {"你好"}},
    {"renmin", {"人民"}},
    {"tiananmen", {"天安门"}},
    {"women", {"我们", "你好"}},  // 你好 cannot be read as wo-men
    {"xian", {"先", "西安"}},
    {"xuesheng", {"学生"}},
    {"yinhang", {"银行"}},
    {"zhei", {"这"}},
    {"zhongguo", {"中国", "中国人", "种过"}},  // a three-character word under two syllables
    {"zhongguoren", {"中国人"}},
};

inline const std::vector<FreqEntry> COMPOSE_FREQ = {
    {"中国", 60000}, {"中国人", 20000}, {"人民", 30000}, {"我们", 80000}, {"你好", 9000},
    {"北京", 25000}, {"天安门", 9000},  {"广场", 8000},  {"长城", 4000},  {"大学", 20000},
    {"学生", 30000}, {"大学生", 5000},  {"银行", 12000}, {"西安", 6000},  {"先", 1600},
    {"这", 15000},   {"按", 300},       {"安", 900},
};

class ComposeStore {
public:
    explicit ComposeStore(std::string_view suffix = "") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "store";
        name += suffix;
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() /
               ("zelm-compose-" + std::to_string(platform::current_process_id()) + "-" + name);
        std::filesystem::remove_all(dir_);
        auto opened = open_storage(dir_ / "zelm.lmdb");
        if (!opened) throw std::runtime_error(opened.error());
        store_ = std::make_shared<DictStorage>(std::move(*opened));
    }
    ~ComposeStore() {
        if (installed_) set_char_frequency_store(nullptr);
        store_.reset();
        remove_test_folder(dir_);
    }
    ComposeStore(const ComposeStore&) = delete;
    ComposeStore& operator=(const ComposeStore&) = delete;

    // The fixture words, their frequencies and the abbreviation index built from them; the
    // store also becomes the source of single-character frequencies, as in the engine.
    void fill() {
        for (const auto& e : COMPOSE_PINYIN) put(store_->pinyin, e.key, join_word_list(e.words));
        for (const auto& f : COMPOSE_FREQ) put(store_->freq_db, f.word, encode_u32(f.count));
        auto written = write_jianpin_index(*store_);
        ASSERT_TRUE(written) << written.error();
        set_char_frequency_store(store_);
        installed_ = true;
    }

    void put(const lmdb::Db& db, std::string_view key, std::string_view value) {
        auto txn = store_->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(txn->put(db, key, value));
        ASSERT_TRUE(txn->commit());
    }
    void put_use(std::string_view code, std::string_view word, std::uint32_t use_count) {
        put(store_->user_frequency, make_usage_key(code, word),
            serialize_frequency_record(FrequencyRecord{use_count, 1700000000}));
    }

    const DictStorage& store() const { return *store_; }

private:
    std::filesystem::path dir_;
    std::shared_ptr<DictStorage> store_;
    bool installed_ = false;
};

}  // namespace zelm::testing
