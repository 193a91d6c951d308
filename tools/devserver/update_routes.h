#pragma once
// The update-server role of zelm-devserver: GET of any path below the base address
// answers a file of a folder (`--root DIR`), or of the demo tree when no folder is given.
// "/releases/manifest.json" answers whatever its query ("?t=" makes each check distinct).
//
// The demo tree: a release manifest whose newest release is 1.0.10 with an `exe` item,
// the root catalogue, one dictionary category with one subcategory and one dictionary
// file, and a font catalogue with one font file, every file entry with the real SHA-256
// of the bytes served. Addresses inside the documents name the server they came from.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "dev_server.h"

namespace zelm::devserver {

// Paths of the demo tree, for tests and tools.
inline constexpr const char* DEMO_RELEASE_VERSION = "1.0.10";
inline constexpr const char* DEMO_INSTALLER_PATH = "/releases/ZelmIME-Setup-1.0.10.exe";
inline constexpr const char* DEMO_DICT_CATEGORY = "common";
inline constexpr const char* DEMO_DICT_SUBCATEGORY = "daily";
inline constexpr const char* DEMO_DICT_FILE = "daily-words.json";
inline constexpr const char* DEMO_FONT_FILE = "DejaVuSans.ttf";
// The font file the demo tree serves (from fonts-dejavu-core).
inline constexpr const char* DEMO_FONT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The demo tree's files by path; `base` is the server's address, which the release
// manifest's download address starts with.
std::map<std::string, std::string> demo_update_tree(const std::string& base);

// Serves `root`, or the demo tree when none is given.
void mount_update_server(DevServer& server, std::optional<std::filesystem::path> root);

}  // namespace zelm::devserver
