#pragma once
// The sync role of zelm-devserver: the service's routes under `prefix` ("/api" in the
// program), and the control route POST /_dev/tokens ({"expire":true} makes every access
// token issued so far answer 401; {"revoke":true} every refresh token too).
#include <string>

#include "dev_server.h"
#include "sync_service.h"

namespace zelm::devserver {

void mount_sync_service(DevServer& server, SyncService& service, const std::string& prefix);

}  // namespace zelm::devserver
