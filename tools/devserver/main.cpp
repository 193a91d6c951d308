// zelm-devserver [--port N] [--root DIR]: the servers that the system talks to, on
// loopback, for development and tests. The first output line is the base address
// "http://127.0.0.1:PORT"; the sync service answers under BASE/api, and the update server
// under BASE itself: the files of DIR, or without --root the demo tree (a release 1.0.10
// and the dictionary and font catalogues). Port 0 (the default) takes a free port. Runs
// until it is ended.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dev_server.h"
#include "platform/files.h"
#include "sync_routes.h"
#include "sync_service.h"
#include "update_routes.h"

int main(int argc, char** argv) {
    int port = 0;
    std::optional<std::filesystem::path> root;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            std::string_view value = argv[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                std::fprintf(stderr, "zelm-devserver: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
            if (!zelm::platform::path_exists(*root) || zelm::platform::is_regular_file(*root)) {
                std::fprintf(stderr, "zelm-devserver: %s is not a folder\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: zelm-devserver [--port N] [--root DIR]\n");
            return 2;
        }
    }
    zelm::devserver::DevServer server;
    zelm::devserver::SyncService sync;
    zelm::devserver::mount_sync_service(server, sync, "/api");
    zelm::devserver::mount_update_server(server, root);
    std::string error;
    if (!server.bind("127.0.0.1", port, &error)) {
        std::fprintf(stderr, "zelm-devserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.base_url().c_str());
    std::fflush(stdout);
    server.serve();
    return 0;
}
