// The keys of Chinese mode through process_key_event on a real engine: each rule of the key
// handler in the order it wins, as tables of key scripts with what the last key gives, what
// the whole script committed and the input left behind.
#include "typing_fixture.h"

namespace zelm::testing {
namespace {

// Plays short key scripts against a real engine and compares the outcome as text. A ScriptCase row
// carries its own configuration; run() starts a server with it, sends the keys, then checks the
// last key's output, the text committed over the whole script and the input still held. The table
// feeds one parameterized test, so a rule that fits this shape is added as a row, without new
// code. Two shared configurations, Wubi 86 and pinyin, serve many of the rows, and a row about a
// setting spells out its own JSON.
constexpr const char* WUBI86 = R"({"input_mode": 0, "enabled_modes": ["wubi86", "wubi98", "pinyin"]})";
// Names no candidate_count, while the paging rows that use it expect five candidates a page, so
// they depend on that default.
constexpr const char* PINYIN = R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin"]})";

// The three expectations cover different moments. For "wq Return C-=" the last key gives "passed",
// but commits is "wq", because Return committed the letters one key earlier; last alone would not
// show that.
struct ScriptCase {
    const char* what;
    // JSON that names just the settings the row depends on. The script "1 ." passes through under
    // WUBI86 and commits "。" once punct_after_digit is false, so the pair of rows pins down that
    // setting.
    std::string config;
    // Tokens separated by spaces. A run of letters such as "wq" is typed letter by letter, names
    // such as Space or PgDn stand for one key, and C-, S- and A- hold Control, Shift and Alt, also
    // combined as in "C-S-!".
    std::string script;
    // Starts with "taken" or "passed", for whether the key was kept from the application. A passed
    // key can still show the preedit and rows, as Alt with a letter does.
    std::string last;     // describe() of the last key's output
    std::string commits;  // every commit of the script, joined by "|"
    std::string input;    // the engine's input afterwards
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ScriptCase.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.what << " [" << c.script << "]"; }

class ChineseKeys : public TypingTest {
protected:
    void run(const ScriptCase& c) {
        // Adds the row's name and script to every failure reported below, since all rows fail at
        // the same few lines.
        SCOPED_TRACE(std::string(c.what) + " [" + c.script + "]");
        start_server(c.config);
        std::vector<EngineOutput> outs = keys(c.script);
        // back() on an empty vector is undefined, so an empty result has to end the run here.
        ASSERT_FALSE(outs.empty());
        EXPECT_EQ(describe(outs.back()), c.last);
        EXPECT_EQ(commits(outs), c.commits);
        // Read after the whole script, so it shows what the last key left: "wqi BackSpace" leaves
        // "wq", and a finished commit leaves nothing.
        EXPECT_EQ(engine().input, c.input);
    }
};

// One fresh server per case: a case may change the configuration or learn a word.
class ChineseKeyTable : public ChineseKeys, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ChineseKeyTable, Script) { run(GetParam()); }

// The rows lean on a few fixed candidate lists. "wq" has three Wubi 86 candidates, so 9 labels
// nothing and the key is taken without a commit. "shi" has 14, giving pages of 5, 5 and 4: four
// "=" stop on the third page, and "= 2" picks 式, the seventh overall. For "nihao" at five a page
// the fuzzy row's keys start at 6, although the pinyin row shows fewer than five; at eight a page
// they start at 1 again, and Tab or the backquote has to change rows first.
const ScriptCase CASES[] = {
    // Selection and commits.
    {"Space commits the first candidate", WUBI86, "wq Space", "taken commit=你", "你", ""},
    {"Space without input passes", WUBI86, "Space", "passed", "", ""},
    {"a digit commits the candidate it labels", WUBI86, "wq 2", "taken commit=仇", "仇", ""},
    {"a digit past the page only redraws", WUBI86, "wq 9", "taken preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"Return commits the letters", WUBI86, "wq Return", "taken commit=wq", "wq", ""},
    {"Escape drops the input", WUBI86, "wq Escape", "taken", "", ""},
    {"BackSpace shortens the input", WUBI86, "wqi BackSpace",
     "taken preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"BackSpace of the last letter", WUBI86, "w BackSpace", "taken", "", ""},
    {"BackSpace without input passes", WUBI86, "BackSpace", "passed", "", ""},
    {"Return without input passes", WUBI86, "Return", "passed", "", ""},
    // Wubi: fifth code and unique four-letter codes.
    {"a fifth code commits the four before it", WUBI86, "wqvb a",
     "taken commit=你好 preedit=a [五笔86:1.工 2.式]", "你好", "a"},
    {"fifth-code commit off: the fifth letter joins", R"({"input_mode": 0, "wubi_input": {"fifth_code_commit": false}})",
     "wqvb a", "taken preedit=wqvba [无匹配「wqvba」 - 按 Enter 原样上屏]", "", "wqvba"},
    {"a unique four-letter code commits itself", R"({"input_mode": 0, "wubi_input": {"auto_commit_unique": true}})",
     "wqvb", "taken commit=你好", "你好", ""},
    {"a four-letter code with two words waits", R"({"input_mode": 1, "wubi_input": {"auto_commit_unique": true}})",
     "wqvb", "taken preedit=wqvb [五笔98:1.你好 2.您好]", "", "wqvb"},
    // Punctuation.
    {"punctuation commits the candidate and the mark", WUBI86, "wq ,", "taken commit=你，", "你，", ""},
    {"punctuation alone", WUBI86, ",", "taken commit=，", "，", ""},
    {"punctuation mode English lets the mark through", R"({"input_mode": 0, "punctuation_mode": "English"})",
     "wq ,", "passed preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"a digit, then a dot: both type through", WUBI86, "1 .", "passed", "", ""},
    {"a digit, then a comma: both type through", WUBI86, "5 ,", "passed", "", ""},
    {"no digit before: the dot is Chinese", WUBI86, ".", "taken commit=。", "。", ""},
    {"punct_after_digit off", R"({"input_mode": 0, "auto_english": {"punct_after_digit": false}})", "1 .",
     "taken commit=。", "。", ""},
    // The temporary English state.
    {"www. starts an address", WUBI86, "www .", "taken preedit=www.", "", ""},
    {"the address types as it is and Space ends it", WUBI86, "www . abc . com Space", "taken commit=www.abc.com ",
     "www.abc.com ", ""},
    {"Return ends it without a space", WUBI86, "www . a Return", "taken commit=www.a", "www.a", ""},
    {"BackSpace in the address", WUBI86, "www . a BackSpace", "taken preedit=www.", "", ""},
    {"Escape drops the address", WUBI86, "www . a Escape", "taken", "", ""},
    {"two letters and a dot are no address", WUBI86, "ww .", "taken commit=人。", "人。", ""},
    {"@ starts an e-mail address with the input", WUBI86, "wq S-@ qq . com Space", "taken commit=wq@qq.com ",
     "wq@qq.com ", ""},
    {"Shift+@ without input is a Shift symbol", WUBI86, "S-@", "taken commit=@ status=英", "@", ""},
    {"@ without input, Shift symbols off", R"({"input_mode": 0, "auto_english": {"shift_symbol": false}})", "S-@",
     "taken preedit=@", "", ""},
    // Auto English.
    {"a Shift capital leaves Chinese mode", WUBI86, "wq S-A", "taken commit=你A status=英", "你A", ""},
    {"a Shift symbol leaves Chinese mode", WUBI86, "S-!", "taken commit=! status=英", "!", ""},
    {"shift_letter off: the capital is a letter", R"({"input_mode": 0, "auto_english": {"shift_letter": false}})",
     "S-W S-Q", "taken preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    // Paging keys: "shi" has 14 candidates, pages of 5.
    {"= turns the page", PINYIN, "shi =", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"the last page stays", PINYIN, "shi = = = =", "taken preedit=shi [拼音:1.视 2.师 3.石 4.诗]", "", "shi"},
    {"- turns back", PINYIN, "shi = = -", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"- on the first page stays", PINYIN, "shi -", "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]", "", "shi"},
    {"a digit on the turned page", PINYIN, "shi = 2", "taken commit=式", "式", ""},
    {"] and [", PINYIN, "shi ] ] [", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"【 and 】", PINYIN, "shi 】 】 【", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"Down and Up", PINYIN, "shi Down Down Up", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"PgDn", PINYIN, "shi PgDn", "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]", "", "shi"},
    {"arrow paging off: Down passes", R"({"input_mode": 3, "paging": {"arrow_keys_paging": false}})", "shi Down",
     "passed preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]", "", "shi"},
    {"page-key paging off: PgDn passes", R"({"input_mode": 3, "paging": {"page_keys_paging": false}})", "shi PgDn",
     "passed preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]", "", "shi"},
    {"-/= paging off: = is punctuation", R"({"input_mode": 3, "paging": {"minus_equal_paging": false}})", "shi =",
     "taken commit=是＝", "是＝", ""},
    {"-/= paging off, six a page: = labels nothing shown and is taken",
     R"({"input_mode": 3, "candidate_count": 6, "paging": {"minus_equal_paging": false}})", "shi =",
     "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十 6.使]", "", "shi"},
    {"Down without input passes", PINYIN, "Down", "passed", "", ""},
    {"= without input is punctuation", PINYIN, "=", "taken commit=＝", "＝", ""},
    // Rows: "nihao" gives a pinyin row (the table's word and the cloud dictionary's) and a fuzzy row.
    {"Tab goes to the next row (eight a page)", R"({"input_mode": 3, "candidate_count": 8})", "nihao Tab Space",
     "taken commit=利好", "利好", ""},
    {"backquote goes to the next row", R"({"input_mode": 3, "candidate_count": 8})", "nihao `",
     "taken preedit=nihao [拼音:1.你好 2.尼豪] [模糊音:1.利好]", "", "nihao"},
    {"paired rows: the fuzzy row's key runs on", PINYIN, "nihao 6", "taken commit=利好", "利好", ""},
    {"Tab without input passes", PINYIN, "Tab", "passed", "", ""},
    // Control and Alt.
    {"Control+1 switches to Wubi 98", WUBI86, "C-1", "taken status=五笔98", "", ""},
    {"Control+3 with pinyin not enabled passes", R"({"input_mode": 0, "enabled_modes": ["wubi86"]})", "C-3",
     "passed", "", ""},
    {"Control+digit with input promotes the candidate", WUBI86, "wq C-3",
     "taken preedit=wq [五笔86:1.你好 2.你 3.仇]", "", "wq"},
    {"Control+Shift+digit forgets it again", WUBI86, "wq C-3 C-S-!",
     "taken preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"Control+digit past the page only redraws", WUBI86, "wq C-7",
     "taken preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"Alt with a letter passes", WUBI86, "wq A-a", "passed preedit=wq [五笔86:1.你 2.仇 3.你好]", "", "wq"},
    {"Control+= without a commit before passes", WUBI86, "C-=", "passed", "", ""},
    {"Control+= after a raw commit passes", WUBI86, "wq Return C-=", "passed", "wq", ""},
};

// Without a name generator gtest numbers the cases by position, as in
// Rules/ChineseKeyTable.Script/0, so a row inserted in the middle shifts the names of those after
// it. The row's own text appears through PrintTo and the trace in run().
INSTANTIATE_TEST_SUITE_P(Rules, ChineseKeyTable, ::testing::ValuesIn(CASES));

}  // namespace
}  // namespace zelm::testing
