/*
 * Supplies the update, sync and product site addresses from macros that the build must define, or
 * compilation stops. The update address is worked out afresh on each call and the sync address is
 * derived from it, so both follow a loopback override. The other functions never consult the
 * environment.
 */
#include "sync/server_address.h"

#include <cstdlib>
#include <mutex>

#include "platform/http.h"
#include "util/log.h"

#ifndef ZELM_UPDATE_BASE_URL
#error "ZELM_UPDATE_BASE_URL is set by the build"
#endif
#ifndef ZELM_PRODUCT_SITE_URL
#error "ZELM_PRODUCT_SITE_URL is set by the build"
#endif
#ifndef ZELM_OFFICIAL_DOWNLOAD_PREFIX
#error "ZELM_OFFICIAL_DOWNLOAD_PREFIX is set by the build"
#endif

namespace zelm {
namespace {

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string product_site_url() { return without_trailing_slashes(ZELM_PRODUCT_SITE_URL); }

std::string update_base_url() {
    const char* env = std::getenv("ZELM_UPDATE_BASE_URL");
    // A variable that is set but empty counts as unset and gives no warning.
    if (env != nullptr && *env != '\0') {
        if (platform::http::is_loopback_address(env)) return without_trailing_slashes(env);
        static std::once_flag warned;
        std::call_once(warned, [] {
            log_line("[sync] ", "忽略环境变量 ZELM_UPDATE_BASE_URL：只接受本机地址");
        });
    }
    return without_trailing_slashes(ZELM_UPDATE_BASE_URL);
}

std::string default_sync_server_url() { return update_base_url() + "/api"; }

std::string built_in_update_base_url() { return without_trailing_slashes(ZELM_UPDATE_BASE_URL); }

// Left untrimmed, since a closing slash would be part of the prefix.
std::string official_download_prefix() { return ZELM_OFFICIAL_DOWNLOAD_PREFIX; }

}  // namespace zelm
