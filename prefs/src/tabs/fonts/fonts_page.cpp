/*
 * Draws the font page from a copy of FontsShared taken under its lock. The first draw starts a
 * catalogue fetch if the block holds nothing yet, and each font then gets a row that shows it as
 * installed, downloading or available. Clicks only call the spawners; what their tasks write into
 * the block is seen when a later frame copies it.
 */
#include "tabs/fonts/fonts_page.h"

#include "text_format.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

struct FontsSnapshot {
    std::optional<FontManifest> manifest;
    std::optional<std::string> error;
    bool catalogue_loading = false;
    std::optional<std::string> installing_id;
    // The pointer is copied, not the counters, so the numbers read through it keep moving after
    // the snapshot was taken.
    std::shared_ptr<DownloadProgress> progress;
};

FontsSnapshot snapshot_of(FontsShared& shared) {
    std::lock_guard lock(shared.mutex);
    return FontsSnapshot{shared.manifest, shared.error, shared.catalogue_loading, shared.installing_id, shared.progress};
}

// The row's control while its font downloads: a bar against the announced length, or the
// catalogue's size when the server announced none; a spinner when neither is known.
void install_progress(const FontsSnapshot& snapshot, const FontFileInfo& font) {
    std::uint64_t done = 0, total = 0;
    if (snapshot.progress) {
        done = snapshot.progress->downloaded.load();
        total = snapshot.progress->total.load();
        if (total == 0) total = font.size;
    }
    // This also keeps the division below from having a zero divisor.
    if (total == 0) {
        ui::spinner();
        return;
    }
    // Capped because the catalogue's size may be smaller than what really arrives. With 3 of 4
    // bytes done the fraction is 0.75 and the text "75%".
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    ui::progress_bar(static_cast<float>(fraction), 140.0f, no_decimals(fraction * 100.0) + "%");
    // The bar moves without input: keep the frames coming.
    ui::request_repaint_after(0.1);
}

// Reads the manifest without a check, so the caller must make sure that the snapshot has one.
void fonts_card(FontsPageState& state, const FontsSnapshot& snapshot) {
    const Palette& p = active_palette();
    const auto& fonts = snapshot.manifest->fonts;
    ui::card_section("可下载的字体（" + std::to_string(fonts.size()) + " 个）", [&](ui::SectionBody& body) {
        for (const FontFileInfo& font : fonts) {
            const std::string hint = one_decimal(static_cast<double>(font.size) / 1048576.0) + " MB";
            ui::section_row(body, font.name, hint, [&] {
                // Asked again for each row on every draw, so the page keeps no installed state of
                // its own to go stale.
                if (is_font_installed(font.file)) {
                    ui::label("✔ 已安装", ui::TextStyle{BODY_SIZE, p.ok_color, false});
                } else if (snapshot.installing_id == font.id) {
                    install_progress(snapshot, font);
                } else {
                    // The block has room for one install, so the other buttons are disabled while
                    // it runs. The snapshot may be slightly old, and spawn_font_install makes its
                    // own check.
                    ui::disabled_scope(snapshot.installing_id.has_value(), [&] {
                        if (ui::button("下载安装", {ui::ButtonLook::Plain, false, "install:" + font.id})) {
                            spawn_font_install(font, state.shared);
                        }
                    });
                }
            });
        }
    });
}

}  // namespace

void fonts_page(FontsPageState& state) {
    FontsSnapshot snapshot = snapshot_of(*state.shared);
    // catalogue_started limits the automatic fetch to one per page state; without it, a fetch that
    // left no trace in the block would be started again every frame.
    if (!snapshot.manifest && !snapshot.catalogue_loading && !snapshot.error && !state.catalogue_started) {
        state.catalogue_started = true;
        spawn_font_catalogue_fetch(state.shared);
        // Copied again so that this frame draws the block as it stands after the spawn.
        snapshot = snapshot_of(*state.shared);
    }
    ui::card_section("", [&](ui::SectionBody& body) {
        ui::section_row(body, "生僻字字体", "系统自带字体缺 CJK 扩展区的字，候选里会显示成方块；装上这些字体后就能正常显示",
                        [&] {
                            if (snapshot.catalogue_loading) {
                                ui::spinner();
                            } else if (ui::button("刷新清单", {ui::ButtonLook::Plain, false, "refresh-fonts"})) {
                                spawn_font_catalogue_fetch(state.shared);
                            }
                        });
        if (snapshot.error) {
            ui::row_separator();
            ui::status_line(ui::StatusMessage{*snapshot.error, true});
        }
    });
    // Tested apart from the error, so a message does not hide a font list already held.
    if (snapshot.manifest) fonts_card(state, snapshot);
}

}  // namespace zelm
