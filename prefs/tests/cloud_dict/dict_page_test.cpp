// The 词库 page against zelm-devserver on loopback and a real store: the catalogue and its
// categories, imports of every file form (and of files with nothing to import), the
// imported list with its switch, delete and its eight-row fold, failures, a click that
// lands twice, a store that appears after the window opened, and a slow server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "dict/cloud_dict.h"
#include "data_page_fixture.h"
#include "tabs/cloud_dict/cloud_dict_tasks.h"
#include "tabs/cloud_dict/dict_page.h"

namespace zelm {
namespace {

using nlohmann::json;
using testing::DataPageFixture;
using ui::ProbeItem;
using ui::ProbeKind;

// One dictionary file of the test's catalogue.
struct DictFile {
    // Names the served file as well: "aspirin" becomes aspirin.json on the server, and an import
    // of it is stored under "medical_drugs_aspirin".
    std::string id;
    std::string name;
    // Served byte for byte. The size and checksum in the catalogue are computed from it, so a
    // changed body needs no other edit.
    std::string body;
};

// A catalogue of two categories under the fixture's root: "medical" with the subcategory
// "drugs" holding `files`, and "law" with "civil" holding one small file.
void put_catalogue(DataPageFixture& f, const std::vector<DictFile>& files, const std::string& updated = "2025-03-01T08:00:00Z") {
    // The extra one in total_files is the single file of "law". With two drug files the page
    // therefore reports 2 categories and 3 dictionaries.
    f.put_file("/manifest.json", json{{"version", "1"},
                                      {"updated", updated},
                                      {"dicts", {{"version", "1"}, {"categories", 2}, {"total_files", files.size() + 1}, {"total_size_mb", 1.75}}},
                                      {"fonts", {{"version", "1"}, {"files", 0}, {"total_size_mb", 0}}}}
                                     .dump());
    // The file counts must agree with the per-category manifests written below. A size of 1.25
    // lies exactly halfway between two one-decimal values, and the page is expected to show it as
    // 1.2 MB.
    f.put_file("/dicts/manifest.json",
               json{{"version", "1"},
                    {"categories",
                     json::array({{{"id", "medical"}, {"name", "医学"}, {"subcategories", 1}, {"files", files.size()}, {"size_mb", 1.25}},
                                  {{"id", "law"}, {"name", "法律"}, {"subcategories", 1}, {"files", 1}, {"size_mb", 0.5}}})}}
                   .dump());
    json list = json::array();
    for (const auto& file : files) {
        // The entry count is a fixed 3 whatever the body holds. That lets a test tell the
        // catalogue's figure from the number counted at import, which is 2 for WRAPPER_FILE.
        list.push_back({{"id", file.id},
                        {"name", file.name},
                        {"file", file.id + ".json"},
                        {"size", file.body.size()},
                        {"entries", 3},
                        {"version", "2"},
                        {"checksum", "sha256:" + testing::sha256_of(file.body)}});
        // The path repeats the category, the subcategory and the "file" value of the manifest.
        // Tests that add a fault or count requests for a dictionary spell out the same path.
        f.put_file("/dicts/medical/drugs/" + file.id + ".json", file.body);
    }
    f.put_file("/dicts/medical/manifest.json",
               json{{"id", "medical"},
                    {"name", "医学"},
                    {"version", "1"},
                    {"subcategories", json::array({{{"id", "drugs"}, {"name", "药品"}, {"description", "常用药名"}, {"files", list}}})}}
                   .dump());
    // Held in one variable so that the size, the checksum and the served body all come from the
    // same bytes.
    const std::string civil = R"([{"pinyin":"hetong","word":"合同","freq":10}])";
    f.put_file("/dicts/law/manifest.json",
               json{{"id", "law"},
                    {"name", "法律"},
                    {"version", "1"},
                    {"subcategories",
                     json::array({{{"id", "civil"},
                                   {"name", "民法"},
                                   {"description", ""},
                                   {"files", json::array({{{"id", "contract"},
                                                           {"name", "合同"},
                                                           {"file", "contract.json"},
                                                           {"size", civil.size()},
                                                           {"entries", 1},
                                                           {"version", "1"},
                                                           {"checksum", testing::sha256_of(civil)}}})}}})}}
                   .dump());
    f.put_file("/dicts/law/civil/contract.json", civil);
}

// A bare array that mixes two entry forms: objects with named fields, and a positional array of
// pinyin, word and frequency. It holds three entries, and "baiyao" is expected in the store with
// frequency 5.
const std::string ARRAY_FILE =
    R"([{"pinyin":"asipilin","word":"阿司匹林","freq":300},{"pinyin":"qingmeisu","word":"青霉素","freq":200},["baiyao","白药",5]])";
// An object with the entries under a key. The second entry has no frequency and is expected to be
// stored with 0.
const std::string WRAPPER_FILE =
    R"({"name":"抗生素","entries":[{"pinyin":"toubao","word":"头孢","freq":100},{"pinyin":"amoxilin","word":"阿莫西林"}]})";

class DictPage : public testing::DataPageTest {
protected:
    DictPage() : DataPageTest("prefs-dict", testing::Headless::Options{880, 1400}) {}
    // Runs before the base class and the members are destroyed, so tasks still at work can finish
    // while the fixture they use exists.
    ~DictPage() override { wait_for_tasks(); }

    // Starts a page with fresh state, as a newly opened window would. A test may call it twice;
    // the block of the earlier page stays in blocks_, so that its tasks are waited for too.
    void open_page() {
        state_ = dict_page_state_new();
        blocks_.push_back(state_.shared);
    }
    std::vector<std::string> texts(ProbeKind kind) const {
        std::vector<std::string> out;
        for (const auto& item : f_.ui.all(kind)) out.push_back(item.text);
        return out;
    }
    // The status lines of the page.
    std::vector<std::string> errors() const { return statuses(); }

    // The catalogue loaded and the category "医学" open with its subcategory unfolded.
    void open_drugs() {
        // The refresh button is replaced by a spinner while the catalogue loads, so seeing it
        // together with the category means that the load has ended.
        ASSERT_TRUE(until([&] { return shows(ProbeKind::Button, "刷新") && shows(ProbeKind::Text, "医学"); }));
        click_expand("医学");
        // The header carries the number of files, so drug_files_ must match the catalogue before
        // this helper is called.
        ASSERT_TRUE(until([&] { return shows(ProbeKind::Header, "药品（" + std::to_string(drug_files_) + " 个词库）"); }));
        click(ProbeKind::Header, "药品（" + std::to_string(drug_files_) + " 个词库）");
        frame();
    }
    // The 展开 button on the row of `category`.
    void click_expand(std::string_view category) {
        // Buttons of different categories have the same text, so the right one is picked by its
        // height: its centre must lie within 14 units of the category's label.
        const auto row = find(ProbeKind::Text, category);
        ASSERT_TRUE(row);
        for (const auto& button : f_.ui.all(ProbeKind::Button)) {
            // Both texts are accepted because the button changes its text with the state of the
            // category. The same helper thus opens a closed category and closes an open one.
            if ((button.text == "展开" || button.text == "收起") && std::abs(button.centre_y() - row->centre_y()) < 14) {
                f_.ui.click(button, draw_);
                return;
            }
        }
        FAIL() << "no button on the row of " << category;
    }
    // The grid row of the dictionary named `name`: the item in its state column.
    // (The catalogue is drawn below the imported list, so its label is the last of the name.)
    std::optional<ProbeItem> state_of(std::string_view name) const {
        std::optional<ProbeItem> label;
        // Runs to the end without a break, so that the last item with this text wins.
        for (const auto& item : f_.ui.all(ProbeKind::Text)) {
            if (item.text == name) label = item;
        }
        if (!label) return std::nullopt;
        for (const auto& item : f_.ui.items()) {
            // Only items to the right of the label and on its line count. The entry count and the
            // size are texts on that line too, so a text is accepted only if it is the mark of an
            // imported dictionary.
            if (item.x > label->x + label->w && std::abs(item.centre_y() - label->centre_y()) < 12 &&
                (item.kind == ProbeKind::Button || item.kind == ProbeKind::Spinner ||
                 (item.kind == ProbeKind::Text && item.text == "✔ 已导入"))) {
                return item;
            }
        }
        // Also the result when the row is not drawn at all. Tests that dereference the result at
        // once rely on the subcategory being unfolded.
        return std::nullopt;
    }
    // Until no task of any page state of the test runs: each running task holds a reference
    // to its block, which it lets go when it ends.
    void wait_for_tasks() {
        // Iterates by reference on purpose: a copy of the pointer would itself raise the count,
        // and the loop below would then wait out its full limit.
        for (const auto& block : blocks_) {
            // The current page's block is held twice by the test, in state_ and in blocks_, and an
            // older one only in blocks_. Whatever exceeds that number belongs to running tasks.
            const long ours = block == state_.shared ? 2 : 1;
            // Gives up after 4000 sleeps of 5 ms, about 20 seconds for a block, and returns
            // without failing the test.
            for (int i = 0; i < 4000 && block.use_count() > ours; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    std::vector<CloudDictMeta> stored_metas() {
        // Opens the store anew for each call, so that tests compare what was written and not what
        // the page holds in memory.
        auto store = f_.open_store();
        return list_cloud_dict_metas(store);
    }
    std::optional<std::string> cloud_words(std::string_view pinyin) {
        auto store = f_.open_store();
        auto txn = store.env.begin_read();
        auto v = txn->get(store.cloud_pinyin, pinyin);
        // Two cases end here: the read failed, or it succeeded and found no such key. Callers
        // can't tell them apart.
        if (!v || !*v) return std::nullopt;
        // Copied while the read transaction is still open, because a value read from LMDB is valid
        // only until its transaction ends.
        return std::string(**v);
    }
    // Every file name left in the temporary folder.
    std::vector<std::string> temp_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(f_.temp_folder())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Tall enough for nine imported rows.
    DictPageState state_;
    // One block for each open_page call, kept until the test ends. wait_for_tasks counts on this
    // reference when it works out how many are the test's own.
    std::vector<std::shared_ptr<CloudDictPageState>> blocks_;
    // Reads state_ at the time of the call, so open_page can swap the page between two frames.
    void draw() override { cloud_dict_page(state_); }
    // Set this to the number of files given to put_catalogue whenever it is not two, and do so
    // before open_drugs.
    std::size_t drug_files_ = 2;
};

TEST(CatalogueUpdatedText, ADateWithATimeShowsTheDateAlone) {
    // The cut falls after ten bytes, counted from 0 in UTF-8, where each Chinese character here
    // takes three. "2025-3-1" has only eight bytes and is shown whole.
    const struct {
        const char* updated;
        const char* shown;
    } cases[] = {
        {"2025-03-01T08:00:00Z", "2025-03-01"},
        {"2025-03-01 08:00", "2025-03-01"},
        {"2025-03-01", "2025-03-01"},
        {"2025-3-1", "2025-3-1"},
        {"", ""},
        // Byte 10 inside 月 (bytes 9 to 11): shown whole.
        {"2025年03月01日", "2025年03月01日"},
        // Byte 10 starts 日: cut before it.
        {"2025-03-01日", "2025-03-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalogue_updated_text(c.updated), c.shown) << c.updated;
}

TEST_F(DictPage, CatalogueCategoriesAndTheirSubcategories) {
    f_.make_store();
    put_catalogue(f_, {{"aspirin", "阿司匹林词库", ARRAY_FILE}, {"antibiotics", "抗生素词库", WRAPPER_FILE}});
    f_.serve_root();
    open_page();

    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "医学"); }));
    EXPECT_TRUE(shows(ProbeKind::Text, "内置词库"));
    EXPECT_TRUE(shows(ProbeKind::Text, "✔ 已内置"));
    EXPECT_TRUE(shows(ProbeKind::Text, "还没有导入云端词库，可以在下面浏览下载"));
    EXPECT_TRUE(shows(ProbeKind::Text, "2 个分类，3 个词库，更新于 2025-03-01"));
    EXPECT_TRUE(shows(ProbeKind::Text, "1 个子分类，2 个词库，1.2 MB"));
    EXPECT_TRUE(shows(ProbeKind::Text, "1 个子分类，1 个词库，0.5 MB"));
    EXPECT_EQ(texts(ProbeKind::Button), (std::vector<std::string>{"刷新", "展开", "展开"}));
    // Many frames may have been drawn while waiting, yet each manifest was asked for once: drawing
    // the page again does not fetch again.
    EXPECT_EQ(f_.requests_for("/manifest.json"), 1u);
    EXPECT_EQ(f_.requests_for("/dicts/manifest.json"), 1u);

    click_expand("医学");
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Header, "药品（2 个词库）"); }));
    EXPECT_EQ(texts(ProbeKind::Button), (std::vector<std::string>{"刷新", "收起", "展开"}));
    EXPECT_FALSE(shows(ProbeKind::Text, "常用药名")) << "a subcategory starts closed";
    click(ProbeKind::Header, "药品（2 个词库）");
    frame();
    EXPECT_TRUE(shows(ProbeKind::Text, "常用药名"));
    EXPECT_TRUE(shows(ProbeKind::Text, "阿司匹林词库"));
    // Comes from the catalogue, since the dictionary file has not been downloaded yet. The size
    // below is that of a body far smaller than a tenth of a megabyte, hence 0.0.
    EXPECT_TRUE(shows(ProbeKind::Text, "3 条"));
    EXPECT_TRUE(shows(ProbeKind::Text, "0.0 MB"));
    // The grid: name, entries, size, state, left to right on one line.
    const auto name = *find(ProbeKind::Text, "阿司匹林词库");
    const auto import = state_of("阿司匹林词库");
    ASSERT_TRUE(import);
    EXPECT_EQ(import->text, "导入");
    EXPECT_GT(import->x, name.x + name.w + 16 * 3);

    // Opening another category closes the first.
    click_expand("法律");
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Header, "民法（1 个词库）"); }));
    EXPECT_FALSE(shows(ProbeKind::Header, "药品（2 个词库）"));
    // Buttons are listed in drawing order, so the middle one is the medical category, closed
    // again, and the last is the law category, now open.
    EXPECT_EQ(texts(ProbeKind::Button), (std::vector<std::string>{"刷新", "展开", "收起"}));
    click_expand("法律");
    frame();
    EXPECT_FALSE(shows(ProbeKind::Header, "民法（1 个词库）"));
    EXPECT_EQ(texts(ProbeKind::Button), (std::vector<std::string>{"刷新", "展开", "展开"}));
    // The subcategory remembers that it was unfolded.
    click_expand("医学");
    // The header is not clicked this time; a click would fold the subcategory again.
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "常用药名"); }));
}

TEST_F(DictPage, ImportsBothFormsAndShowsThemImported) {
    f_.make_store();
    put_catalogue(f_, {{"aspirin", "阿司匹林词库", ARRAY_FILE}, {"antibiotics", "抗生素词库", WRAPPER_FILE}});
    f_.serve_root();
    open_page();
    open_drugs();

    // The first file answers late, so that both imports run at once.
    f_.server().add_fault({.path = "/dicts/medical/drugs/aspirin.json", .times = 1, .delay_ms = 300});
    // The position is looked up afresh for each click, since the first click already changes what
    // the page draws.
    f_.ui.click(*state_of("阿司匹林词库"), draw_);
    f_.ui.click(*state_of("抗生素词库"), draw_);
    frame();
    EXPECT_EQ(state_of("阿司匹林词库")->kind, ProbeKind::Spinner);
    EXPECT_EQ(state_of("抗生素词库")->kind, ProbeKind::Spinner);
    ASSERT_TRUE(until([&] {
        const auto a = state_of("阿司匹林词库"), b = state_of("抗生素词库");
        return a && a->text == "✔ 已导入" && b && b->text == "✔ 已导入";
    }));
    // Google Test evaluates the streamed message only when the expectation fails, so front() is
    // not called on an empty list.
    EXPECT_TRUE(errors().empty()) << errors().front();

    // Ordered by id, so "antibiotics" precedes "aspirin" although the catalogue lists them the
    // other way round. The counts 2 and 3 are those of the files, not the catalogue's 3 for both.
    const std::vector<CloudDictMeta> expected = {
        {"medical_drugs_antibiotics", "medical", "drugs", "抗生素词库", "2", 2, true, ""},
        {"medical_drugs_aspirin", "medical", "drugs", "阿司匹林词库", "2", 3, true, ""},
    };
    EXPECT_EQ(stored_metas(), expected);
    // Each stored word carries the id of its dictionary.
    EXPECT_EQ(cloud_words("asipilin"), R"([{"word":"阿司匹林","freq":300,"dict_id":"medical_drugs_aspirin"}])");
    EXPECT_EQ(cloud_words("baiyao"), R"([{"word":"白药","freq":5,"dict_id":"medical_drugs_aspirin"}])");
    EXPECT_EQ(cloud_words("amoxilin"), R"([{"word":"阿莫西林","freq":0,"dict_id":"medical_drugs_antibiotics"}])");
    // The imported card lists both, in id order, with their counts.
    const auto first = find(ProbeKind::Text, "抗生素词库"), second = find(ProbeKind::Text, "阿司匹林词库");
    // Only the imported card can show this text, because the catalogue says 3 for both files.
    EXPECT_TRUE(shows(ProbeKind::Text, "2 条"));
    EXPECT_EQ(f_.ui.all(ProbeKind::Switch).size(), 2u);
    // The catalogue has these two names in the opposite order, so this order can only be that of
    // the imported card.
    EXPECT_TRUE(first && second && first->y < second->y);
    EXPECT_TRUE(temp_files().empty()) << temp_files().front();
}

TEST_F(DictPage, AFileWithNothingToImportOrInAnUnknownFormWritesNothing) {
    const struct {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"empty array", "[]", "⚠ 导入失败：词库文件没有词条"},
        {"empty object", "{}", "⚠ 导入失败：词库文件没有词条"},
        {"empty entries", R"({"entries":[]})", "⚠ 导入失败：词库文件没有词条"},
        {"not JSON", "[{\"pinyin\":", "⚠ 导入失败：词库格式无法解析: "},
        {"an entry without its word", R"([{"pinyin":"a"}])", "⚠ 导入失败：词库格式无法解析: "},
        {"an object of something else", R"({"words":[]})", "⚠ 导入失败：词库格式无法解析: "},
    };
    f_.make_store();
    std::vector<DictFile> files;
    // The ids run from f0 to f5, while the case names serve as the labels by which state_of finds
    // each row.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back({"f" + std::to_string(i), cases[i].name, cases[i].body});
    }
    drug_files_ = files.size();
    put_catalogue(f_, files);
    f_.serve_root();
    open_page();
    open_drugs();
    for (const auto& c : cases) {
        const auto button = state_of(c.name);
        ASSERT_TRUE(button && button->text == "导入") << c.name;
        f_.ui.click(*button, draw_);
        // The first three cases share one message, so the text alone could be left over from the
        // case before. The row spins from the frame of the click, so the button's return shows
        // that this import has ended. The last three messages are compared by their start only, as
        // the parser's own text follows.
        ASSERT_TRUE(until([&] {
            const auto s = state_of(c.name);
            return s && s->text == "导入" && !errors().empty() && errors().front().starts_with(c.error);
        })) << c.name << ": " << (errors().empty() ? std::string("no message") : errors().front());
        EXPECT_TRUE(stored_metas().empty()) << c.name;
    }
    auto store = f_.open_store();
    auto txn = store.env.begin_read();
    // Checks the whole word table, since words written without a dictionary record would not show
    // in stored_metas.
    EXPECT_EQ(txn->stat(store.cloud_pinyin)->entries, 0u);
    EXPECT_TRUE(temp_files().empty()) << temp_files().front();
}

TEST_F(DictPage, AFailedImportShowsItsLineUntilTheNextRefreshAndTheButtonAgain) {
    f_.make_store();
    put_catalogue(f_, {{"aspirin", "阿司匹林词库", ARRAY_FILE}, {"antibiotics", "抗生素词库", WRAPPER_FILE}});
    f_.serve_root();
    open_page();
    open_drugs();
    // The fault applies to one request, so only this import fails.
    f_.server().add_fault({.path = "/dicts/medical/drugs/aspirin.json", .times = 1, .status = 500});
    f_.ui.click(*state_of("阿司匹林词库"), draw_);
    ASSERT_TRUE(until([&] { return !errors().empty(); }));
    EXPECT_TRUE(errors().front().starts_with("⚠ 导入失败：HTTP 请求失败")) << errors().front();
    EXPECT_EQ(state_of("阿司匹林词库")->text, "导入");
    EXPECT_TRUE(stored_metas().empty());

    // A later import that succeeds leaves the line; the next refresh clears it.
    f_.ui.click(*state_of("抗生素词库"), draw_);
    ASSERT_TRUE(until([&] { return state_of("抗生素词库")->text == "✔ 已导入"; }));
    EXPECT_EQ(errors().size(), 1u);
    click(ProbeKind::Button, "刷新");
    // The button is absent while the refresh runs, so both conditions together wait for its end.
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Button, "刷新") && errors().empty(); }));
    EXPECT_TRUE(temp_files().empty()) << temp_files().front();
}

TEST_F(DictPage, ADoubleClickImportsOnce) {
    f_.make_store();
    put_catalogue(f_, {{"aspirin", "阿司匹林词库", ARRAY_FILE}, {"antibiotics", "抗生素词库", WRAPPER_FILE}});
    f_.serve_root();
    open_page();
    open_drugs();
    // The file answers late, so that the second click lands while the first import runs.
    f_.server().add_fault({.path = "/dicts/medical/drugs/aspirin.json", .times = 0, .delay_ms = 600});
    const auto button = *state_of("阿司匹林词库");
    // Two clicks on the frames right after each other, before any task could have started.
    f_.ui.click(button, draw_);
    frame();
    // Calls the task directly, past the page. The row already shows a spinner, so a click alone
    // would not prove that the import itself refuses a second start.
    EXPECT_FALSE(spawn_cloud_dict_install("medical", "drugs", DictFileInfo{"aspirin", "阿司匹林词库", "aspirin.json"},
                                          state_.shared))
        << "an import of the same dictionary is refused while one runs";
    EXPECT_EQ(state_of("阿司匹林词库")->kind, ProbeKind::Spinner) << "the row spins from the frame of the click";
    // Uses the position saved before the first click, where the spinner now stands.
    f_.ui.click(button, draw_);
    ASSERT_TRUE(until([&] { return state_of("阿司匹林词库")->text == "✔ 已导入"; }));
    // Lets every task end before the requests are counted, so that a second download, had one
    // started, would be seen.
    wait_for_tasks();
    EXPECT_EQ(f_.requests_for("/dicts/medical/drugs/aspirin.json"), 1u);
    const auto metas = stored_metas();
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0].entries, 3u);
}

TEST_F(DictPage, EightRowsThenAFoldForTheRest) {
    f_.make_store();
    f_.serve_demo();
    {
        // The inner scope closes this store before the page opens its own.
        auto store = f_.open_store();
        for (int i = 1; i <= 8; ++i) {
            ASSERT_TRUE(put_cloud_dict_meta(store, {"d" + std::to_string(i), "c", "s", "词库" + std::to_string(i), "1",
                                                    static_cast<std::uint32_t>(i), true, ""}));
        }
    }
    open_page();
    frame();
    EXPECT_EQ(f_.ui.all(ProbeKind::Switch).size(), 8u);
    // Exactly eight rows fit without a fold, so there is no button for the rest.
    EXPECT_FALSE(shows(ProbeKind::Button, "展开全部 8 个"));

    {
        auto store = f_.open_store();
        ASSERT_TRUE(put_cloud_dict_meta(store, {"d9", "c", "s", "词库9", "1", 9, false, ""}));
    }
    // A new page state reads the store again and starts folded.
    open_page();
    frame();
    // The switches count the rows. The ninth dictionary is stored switched off, but it still gets
    // a row and a switch once unfolded.
    EXPECT_EQ(f_.ui.all(ProbeKind::Switch).size(), 8u);
    EXPECT_FALSE(shows(ProbeKind::Text, "词库9"));
    click(ProbeKind::Button, "展开全部 9 个");
    frame();
    EXPECT_EQ(f_.ui.all(ProbeKind::Switch).size(), 9u);
    EXPECT_TRUE(shows(ProbeKind::Text, "词库9"));
    // Categories use the same text when open. None is open here, so the fold's button is the only
    // match.
    click(ProbeKind::Button, "收起");
    frame();
    EXPECT_EQ(f_.ui.all(ProbeKind::Switch).size(), 8u);
}

TEST_F(DictPage, SwitchAndDeleteChangeTheStore) {
    f_.make_store();
    put_catalogue(f_, {{"aspirin", "阿司匹林词库", ARRAY_FILE}, {"antibiotics", "抗生素词库", WRAPPER_FILE}});
    f_.serve_root();
    open_page();
    open_drugs();
    f_.ui.click(*state_of("阿司匹林词库"), draw_);
    ASSERT_TRUE(until([&] { return state_of("阿司匹林词库")->text == "✔ 已导入"; }));

    const auto toggle = f_.ui.find(ProbeKind::Switch, "阿司匹林词库");
    ASSERT_TRUE(toggle && toggle->on);
    f_.ui.click(*toggle, draw_);
    frame();
    // One frame after the click is enough, with no wait for a task: the change is already in the
    // store. at(0) throws if the record is gone.
    EXPECT_FALSE(stored_metas().at(0).enabled);
    EXPECT_FALSE(f_.ui.find(ProbeKind::Switch, "阿司匹林词库")->on);
    EXPECT_EQ(state_of("阿司匹林词库")->text, "✔ 已导入") << "switched off is still imported";

    // Only one dictionary is imported, so there is a single button with this text.
    click(ProbeKind::Button, "删除");
    frame();
    EXPECT_TRUE(stored_metas().empty());
    // Deleting takes the words along with the record, and a key left without words is gone.
    EXPECT_FALSE(cloud_words("asipilin"));
    EXPECT_EQ(state_of("阿司匹林词库")->text, "导入");
    EXPECT_TRUE(shows(ProbeKind::Text, "还没有导入云端词库，可以在下面浏览下载"));
}

TEST_F(DictPage, AStoreThatAppearsLaterShowsWhenThePageIsEnteredAgain) {
    f_.serve_demo();
    open_page();
    frame();
    const std::string missing = "⚠ 读取本地词库失败：数据库不存在: " + platform::path_to_utf8(f_.store_folder());
    EXPECT_EQ(errors(), std::vector<std::string>{missing});
    EXPECT_FALSE(shows(ProbeKind::Text, "已导入的云端词库"));
    EXPECT_FALSE(std::filesystem::exists(f_.store_folder())) << "the page makes no store";

    f_.make_store();
    frame();
    EXPECT_EQ(errors(), std::vector<std::string>{missing}) << "not looked for while the page stays shown";
    // Another page is shown for a frame, then this one again.
    f_.ui.frame([] {});
    frame();
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(shows(ProbeKind::Text, "已导入的云端词库"));
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "常用"); })) << "the catalogue fetched meanwhile shows";
    // Entering the page again looks for the store but does not fetch the catalogue a second time.
    EXPECT_EQ(f_.requests_for("/manifest.json"), 1u);
}

TEST_F(DictPage, FailedCataloguesKeepWhatWasThere) {
    f_.make_store();
    f_.serve_demo();
    // The answer arrives but is cut off in the middle of the JSON, so this is a parsing failure
    // and not an HTTP one.
    f_.server().add_fault({.path = "/manifest.json", .times = 1, .body = std::string("{\"version\":")});
    open_page();
    ASSERT_TRUE(until([&] { return !errors().empty(); }));
    EXPECT_EQ(errors(), std::vector<std::string>{"⚠ 加载云词库清单失败：解析根清单文件失败"});
    EXPECT_EQ(f_.requests_for("/dicts/manifest.json"), 0u) << "the categories are not asked for";
    EXPECT_FALSE(shows(ProbeKind::Text, "常用"));

    click(ProbeKind::Button, "刷新");
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "常用"); }));
    EXPECT_TRUE(errors().empty());

    // A failed category list keeps the root and the categories of the last success.
    f_.server().add_fault({.path = "/dicts/manifest.json", .times = 1, .status = 503});
    click(ProbeKind::Button, "刷新");
    // The list of errors was empty before the click, so a line seen now comes from this refresh.
    ASSERT_TRUE(until([&] { return !errors().empty() && shows(ProbeKind::Button, "刷新"); }));
    EXPECT_TRUE(errors().front().starts_with("⚠ 加载云词库清单失败：HTTP 请求失败")) << errors().front();
    EXPECT_TRUE(shows(ProbeKind::Text, "常用"));
    EXPECT_TRUE(shows(ProbeKind::Text, "1 个分类，1 个词库，更新于 2025-03-01"));

    // A failed subcategory list leaves its category open, with the line.
    f_.server().add_fault({.path = "/dicts/common/manifest.json", .times = 1, .status = 404});
    click_expand("常用");
    // Expecting exactly one line also shows that the catalogue's failure from the step before is
    // no longer there.
    ASSERT_TRUE(until([&] { return errors().size() == 1 && errors().front().starts_with("⚠ 加载子分类失败："); }));
    EXPECT_TRUE(shows(ProbeKind::Button, "收起"));
    EXPECT_FALSE(shows(ProbeKind::Text, "加载中…"));
}

TEST_F(DictPage, ASlowServerStallsNoFrame) {
    f_.make_store();
    f_.serve_demo();
    f_.server().add_fault({.path = "/manifest.json", .times = 1, .delay_ms = 1500});
    open_page();
    // Frames drawn while the server holds its answer: each returns with the spinner in the
    // row of the catalogue, which a frame that waited for the answer could not show.
    for (int i = 0; i < 5; ++i) {
        // The five frames are drawn without pauses, while the answer is held back for 1.5 seconds.
        frame();
        EXPECT_TRUE(f_.ui.find(ProbeKind::Spinner, ""));
        EXPECT_FALSE(shows(ProbeKind::Button, "刷新"));
    }
    EXPECT_FALSE(shows(ProbeKind::Text, "常用"));
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "常用"); }));
    EXPECT_TRUE(shows(ProbeKind::Button, "刷新"));
}

TEST_F(DictPage, TheDemoServerDictionaryImports) {
    f_.make_store();
    f_.serve_demo();
    open_page();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "常用"); }));
    click_expand("常用");
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Header, "日常（1 个词库）"); }));
    click(ProbeKind::Header, "日常（1 个词库）");
    frame();
    f_.ui.click(*state_of("日常用语"), draw_);
    // The row is checked before its text is read, because state_of may find nothing on a given
    // frame.
    ASSERT_TRUE(until([&] { return state_of("日常用语") && state_of("日常用语")->text == "✔ 已导入"; }));
    const auto metas = stored_metas();
    ASSERT_EQ(metas.size(), 1u);
    // The id joins category, subcategory and file id with underscores; the hyphen belongs to the
    // file id itself.
    EXPECT_EQ(metas[0].id, "common_daily_daily-words");
    EXPECT_EQ(metas[0].entries, 5u);
}

}  // namespace
}  // namespace zelm
