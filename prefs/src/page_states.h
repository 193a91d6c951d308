#pragma once
// The state of each page, kept in PrefsApp for the life of the window and read from the
// configuration once, when the window opens. A page not built yet has an empty state;
// each page's own header takes over its type when the page is built.
#include "appearance_page.h"
#include "fuzzy_page.h"
#include "keys_page.h"
#include "ranking_page.h"
#include "scheme_page.h"
#include "tabs/frequency/frequency_page.h"
#include "tabs/preheat/preheat_page.h"
#include "tabs/cloud_dict/dict_page.h"
#include "tabs/fonts/fonts_page.h"
#include "tabs/sync/sync_page.h"

namespace zelm {

struct AboutPageState {};

}  // namespace zelm
