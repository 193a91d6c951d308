#pragma once
// Where the update server and the sync service are: the build setting
// ZELM_UPDATE_BASE_URL (an https address), which the environment variable of the same
// name may replace with an address on this machine only (for development and tests; any
// other value is ignored, so the environment cannot send the user's tokens elsewhere).
#include <string>

namespace zelm {

// The product's web site (the build setting ZELM_PRODUCT_SITE_URL), without a trailing "/".
std::string product_site_url();

// Without a trailing "/".
std::string update_base_url();

// The update server's address followed by "/api".
std::string default_sync_server_url();

// The build setting itself, whatever the environment says: the updater runs as a service
// and takes from nowhere else where the programs it installs come from.
std::string built_in_update_base_url();

// The build setting ZELM_OFFICIAL_DOWNLOAD_PREFIX: every installer address the updater
// downloads starts with it.
std::string official_download_prefix();

}  // namespace zelm
