// The one place where the double-pinyin schemes read the configuration.
#include "config/accessors.h"
#include "pinyin/shuangpin.h"

namespace zelm {

void apply_configured_shuangpin(ShuangpinScheme& scheme) {
    apply_shuangpin_settings(scheme, get_shuangpin_scheme(), get_custom_shuangpin_config());
}

}  // namespace zelm
