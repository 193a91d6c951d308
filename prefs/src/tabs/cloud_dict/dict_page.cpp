/*
 * Draws the page for the dictionaries held in the local store and for the remote catalogue they
 * are imported from. Each frame cloud_dict_page takes the imported_changed flag, rereads the store
 * if that is needed, and then draws from state.imported and from one snapshot of the shared block,
 * so that a slow task never holds up the drawing. Clicks that need the network go to the spawners,
 * and their outcome appears through the snapshot of a later frame. Clicks on an imported
 * dictionary change the store directly and reread the list.
 */
#include "tabs/cloud_dict/dict_page.h"

#include <algorithm>
#include <system_error>

#include "dict/cloud_dict.h"
#include "dict/storage.h"
#include "platform/path_text.h"
#include "prefs_data/store_frame.h"
#include "tabs/cloud_dict/cloud_dict_tasks.h"
#include "text_format.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

// Rows drawn before the list is expanded. With 8 dictionaries there is no expand button; with 9,
// the list shows 8 rows and a button that offers all 9.
constexpr std::size_t IMPORTED_SHOWN = 8;

// This must name the same file that install_into_store writes, or finished imports would not
// appear in the list.
std::filesystem::path store_path() { return get_data_dir() / "zelm.lmdb"; }

bool store_present(const std::filesystem::path& path) {
    // The error_code form of status reports a failed lookup instead of throwing. A path that
    // cannot be examined therefore counts as absent, just like a missing file.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

// The switch and the delete button change the store on the window's thread and show the
// store's list afterwards; a failure shows no message (the row shows what is stored). A
// store that is not there is left alone rather than made anew.
template <class Change>
void change_store(DictPageState& state, Change&& change) {
    const auto path = store_path();
    if (!store_present(path)) return;
    auto store = open_storage(path);
    if (!store) return;
    change(*store);
    // Reread whatever `change` did, since its outcome is not known here. The early returns above
    // leave the list as it was.
    state.imported = list_cloud_dict_metas(*store);
}

void imported_card(DictPageState& state) {
    ui::card_section("已导入的云端词库", [&](ui::SectionBody& body) {
        if (state.imported.empty()) {
            ui::hint_label("还没有导入云端词库，可以在下面浏览下载");
            return;
        }
        // With 12 dictionaries this is 8, or 12 once expanded; with 5 it is 5 either way.
        const std::size_t shown = state.show_all_imported ? state.imported.size()
                                                          : std::min(state.imported.size(), IMPORTED_SHOWN);
        // Clicks are only noted during the loop. change_store assigns state.imported, which would
        // invalidate `meta` and could leave `shown` beyond the end of the new list.
        std::optional<std::pair<std::string, bool>> switched;
        std::optional<std::string> deleted;
        for (std::size_t i = 0; i < shown; ++i) {
            const CloudDictMeta& meta = state.imported[i];
            ui::section_row(body, meta.name, std::to_string(meta.entries) + " 条", [&] {
                // A copy for the switch to work on. The next frame starts from meta.enabled again,
                // so a change that did not reach the store does not stay visible.
                bool enabled = meta.enabled;
                if (ui::slide_switch("cloud-dict-" + meta.id, enabled).changed) switched.emplace(meta.id, enabled);
                // The button text is the same in every row, so the dictionary's id goes into the
                // control's id to tell the rows apart.
                const std::string delete_id = "delete-" + meta.id;
                if (ui::button("删除", {ui::ButtonLook::DangerText, false, delete_id})) deleted = meta.id;
            });
        }
        if (state.imported.size() > IMPORTED_SHOWN) {
            ui::row_separator();
            const std::string text = state.show_all_imported
                                         ? std::string("收起")
                                         : "展开全部 " + std::to_string(state.imported.size()) + " 个";
            if (ui::button(text, {ui::ButtonLook::Plain, false, "show-all-imported"})) {
                state.show_all_imported = !state.show_all_imported;
            }
        }
        // The list is changed after it was drawn, never while.
        if (switched) {
            change_store(state, [&](const DictStorage& store) {
                (void)set_cloud_dict_enabled(store, switched->first, switched->second);
            });
        }
        if (deleted) {
            change_store(state, [&](const DictStorage& store) {
                // Words go first and the description only if that succeeded. After a failure the
                // dictionary stays listed, so the deletion can be tried again.
                if (delete_cloud_dict_words(store, *deleted)) (void)delete_cloud_dict_meta(store, *deleted);
            });
        }
    });
}

// Works with ids from dictionary_id because an import stores that same string as the description's
// id.
bool is_imported(const DictPageState& state, const std::string& id) {
    return std::any_of(state.imported.begin(), state.imported.end(), [&](const CloudDictMeta& m) { return m.id == id; });
}

// Draws the body of the open category. A fetch clears the old manifest when it starts, so the
// spinner stands alone while loading; after a failed fetch there is nothing to draw here, and
// catalogue_card shows the message.
void draw_dict_catalogue(DictPageState& state, const CloudDictSnapshot& snapshot, const std::string& category_id) {
    const Palette& p = active_palette();
    if (snapshot.subcategories_loading) {
        ui::horizontal([&] {
            ui::spinner();
            ui::label("加载中…", ui::TextStyle{SMALL_SIZE, p.hint_text, false});
        });
    }
    if (!snapshot.subcategory_manifest) return;
    for (const SubcategoryInfo& sub : snapshot.subcategory_manifest->subcategories) {
        // The category is part of the key so that equal subcategory ids in two categories do not
        // share a control id.
        const std::string pair_id = category_id + "/" + sub.id;
        const std::string title = sub.name + "（" + std::to_string(sub.files.size()) + " 个词库）";
        if (!ui::collapsing_header("sub:" + pair_id, title)) continue;
        if (!sub.description.empty()) ui::hint_label(sub.description);
        ui::fitted_grid("files:" + pair_id, 4, 16.0f, 6.0f, [&] {
            for (const DictFileInfo& file : sub.files) {
                // Parts "a", "b" and "c" give "a_b_c", the form used both in state.imported and in
                // installing_ids, so one id serves both checks below.
                const std::string id = dictionary_id(category_id, sub.id, file.id);
                ui::fitted_cell([&] { ui::label(file.name, ui::TextStyle{BODY_SIZE, std::nullopt, false}); });
                ui::fitted_cell([&] {
                    ui::label(std::to_string(file.entries) + " 条", ui::TextStyle{SMALL_SIZE, p.hint_text, false});
                });
                ui::fitted_cell([&] {
                    // Bytes to units of 1024 * 1024: a size of 1572864 gives 1.5.
                    ui::label(one_decimal(static_cast<double>(file.size) / 1048576.0) + " MB",
                              ui::TextStyle{SMALL_SIZE, p.hint_text, false});
                });
                ui::fitted_cell([&] {
                    if (is_imported(state, id)) {
                        ui::label("✔ 已导入", ui::TextStyle{BODY_SIZE, p.ok_color, false});
                    } else if (snapshot.installing_ids.contains(id)) {
                        ui::spinner();
                    } else if (ui::button("导入", {ui::ButtonLook::Plain, false, "import:" + id})) {
                        // The result can be dropped: a repeated click needs no message, and a
                        // thread that could not start leaves its text in the block's error for a
                        // later snapshot.
                        spawn_cloud_dict_install(category_id, sub.id, file, state.shared);
                    }
                });
            }
        });
    }
}

void catalogue_card(DictPageState& state, const CloudDictSnapshot& snapshot) {
    ui::card_section("云端词库", [&](ui::SectionBody& body) {
        std::string hint;
        // The hint stays empty until a root manifest has arrived.
        if (snapshot.root_manifest) {
            const RootManifest& root = *snapshot.root_manifest;
            hint = std::to_string(root.dicts.categories) + " 个分类，" + std::to_string(root.dicts.total_files) +
                   " 个词库，更新于 " + catalogue_updated_text(root.updated);
        }
        ui::section_row(body, "专业词库", hint, [&] {
            if (snapshot.catalogue_loading) {
                ui::spinner();
            } else if (ui::button("刷新", {ui::ButtonLook::Plain, false, "refresh-catalogue"})) {
                spawn_dict_catalogue_fetch(state.shared);
            }
        });
        if (snapshot.error) {
            ui::row_separator();
            ui::status_line(ui::StatusMessage{*snapshot.error, true});
        }
        // A failed refresh leaves the earlier manifests in place, so the categories can still be
        // listed below the error.
        if (!snapshot.category_manifest) return;
        for (const CategoryInfo& category : snapshot.category_manifest->categories) {
            // An empty open_category equals no id, so then every row is closed.
            const bool open = snapshot.open_category == category.id;
            const std::string hint_text = std::to_string(category.subcategories) + " 个子分类，" +
                                          std::to_string(category.files) + " 个词库，" +
                                          one_decimal(category.size_mb) + " MB";
            ui::section_row(body, category.name, hint_text, [&] {
                if (open) {
                    if (ui::button("收起", {ui::ButtonLook::Plain, false, "collapse:" + category.id})) {
                        // The lock is needed because a fetch may be writing these fields. A fetch
                        // still running can store its manifest after this, but nothing draws it
                        // while open_category is empty.
                        std::lock_guard lock(state.shared->mutex);
                        state.shared->open_category.reset();
                        state.shared->subcategory_manifest.reset();
                    }
                } else if (ui::button("展开", {ui::ButtonLook::Plain, false, "expand:" + category.id})) {
                    // Nothing is marked here: the task itself sets open_category, so the row opens
                    // only after its thread has begun.
                    spawn_subcategory_fetch(category.id, state.shared);
                }
            });
            if (open) {
                ui::row_separator();
                draw_dict_catalogue(state, snapshot, category.id);
            }
        }
    });
}

}  // namespace

std::string catalogue_updated_text(std::string_view updated) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, and cutting before one would split
    // it, so such text is returned whole. For a 'T' after a date, 0x54 & 0xC0 is 0x40, so the text
    // is cut to the date.
    if (updated.size() > 10 && (static_cast<unsigned char>(updated[10]) & 0xC0) != 0x80) {
        return std::string(updated.substr(0, 10));
    }
    return std::string(updated);
}

// On success the error is empty even if the list is too, so a store without dictionaries stays
// distinct from one that could not be read.
std::pair<std::vector<CloudDictMeta>, std::optional<std::string>> list_imported_cloud_dicts() {
    const auto path = store_path();
    if (!store_present(path)) return {{}, "数据库不存在: " + platform::path_to_utf8(path)};
    auto store = open_storage(path);
    if (!store) return {{}, "打开 lmdb 失败: " + store.error()};
    return {list_cloud_dict_metas(*store), std::nullopt};
}

// cloud_dict_page locks the shared block without a null check, so its state must come from here: a
// default-built DictPageState has no block.
DictPageState dict_page_state_new() {
    DictPageState state;
    std::tie(state.imported, state.imported_error) = list_imported_cloud_dicts();
    state.shared = std::make_shared<CloudDictPageState>();
    return state;
}

void cloud_dict_page(DictPageState& state) {
    const Palette& p = active_palette();
    const int frame = ui::frame_number();
    // Last drawn in frame 41 and now in 42 is a continued visit; last drawn in 41 and now in 50 is
    // a new one.
    const bool entered = state.drawn_frame + 1 != frame;
    state.drawn_frame = frame;

    bool reload = false;
    {
        std::lock_guard lock(state.shared->mutex);
        // Read and cleared under one lock, so an import that ends later sets the flag again for
        // the next frame. The store is reread after the lock is released, to keep tasks from
        // waiting on it.
        reload = state.shared->imported_changed;
        state.shared->imported_changed = false;
    }
    // A store that could not be read is looked for again whenever the page is entered, so
    // that one made (by zelm-server, say) while the window is open shows without a restart.
    if (entered && state.imported_error) reload = true;
    if (reload) std::tie(state.imported, state.imported_error) = list_imported_cloud_dicts();

    // Done before the return for an unreadable store, so the catalogue is fetched once in any
    // case; later fetches come from the refresh button.
    if (!state.catalogue_started) {
        state.catalogue_started = true;
        spawn_dict_catalogue_fetch(state.shared);
    }

    ui::card_section("内置词库", [&](ui::SectionBody& body) {
        ui::section_row(body, "五笔 86 / 98、拼音", "随输入法安装，无需下载",
                        [&] { ui::label("✔ 已内置", ui::TextStyle{BODY_SIZE, p.ok_color, false}); });
    });

    // Without a readable store both cards are left out; an import would fail as well, since
    // install_into_store does not create one.
    if (state.imported_error) {
        ui::status_line(ui::StatusMessage{"读取本地词库失败：" + *state.imported_error, true});
        return;
    }

    imported_card(state);
    // Taken after the spawn above, which sets catalogue_loading itself, so the first frame already
    // shows the spinner.
    const CloudDictSnapshot snapshot = snapshot_of(*state.shared);
    catalogue_card(state, snapshot);
}

}  // namespace zelm
