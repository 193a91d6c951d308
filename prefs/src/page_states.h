#pragma once
// The state of each page, kept in PrefsApp for the life of the window and read from the
// configuration once, when the window opens; each page's own header gives its type.
#include "appearance_page.h"
#include "fuzzy_page.h"
#include "keys_page.h"
#include "ranking_page.h"
#include "scheme_page.h"
#include "tabs/frequency/frequency_page.h"
#include "tabs/preheat/preheat_page.h"
#include "tabs/cloud_dict/dict_page.h"
#include "tabs/fonts/fonts_page.h"
#include "tabs/about/about_page.h"
#include "tabs/sync/sync_page.h"
