#pragma once
// A small table of Mandarin readings and a reading-frequency text, put in place of the
// built-in ones by the test binaries that include this header (before any table is built),
// so that expected orders follow from the few lines below and not from the shipped data.
#include <string>

#include "pinyin/reading_sources.h"

namespace zelm::testing {

// Characters and code points: 一4E00 中4E2D 义4E49 乙4E59 了4E86 亿4EBF 仔4ED4 以4EE5
// 你4F60 再518D 嗯55EF 国56FD 在5728 女5973 好597D 字5B57 略7565 的7684 绿7EFF 艺827A
// 英82F1 虐8650 衣8863 行884C 这8FD9 长957F 音97F3; 〇3007 and 𠀀20000 lie outside the
// block that READING_CHARS covers.
inline const std::string FIXTURE_MANDARIN =
    "〇\tlíng\n"
    "一\tyī\n"
    "中\tzhōng,zhòng\n"
    "义\tyì\n"
    "乙\tyǐ\n"
    "了\tle,liǎo\n"
    "亿\tyì\n"
    "仔\tzǐ,zǎi\n"
    "以\tyǐ\n"
    "你\tnǐ\n"
    "再\tzài\n"
    "嗯\tń,ň,ǹ\n"
    "国\tguó\n"
    "在\tzài\n"
    "女\tnǚ\n"
    "好\thǎo,hào\n"
    "字\tzì\n"
    "略\tlüè\n"
    "的\tde,dí,dì\n"
    "绿\tlǜ,lù\r\n"
    "艺\tyì\n"
    "英\tyīng\n"
    "虐\tnüè\n"
    "衣\tyī\n"
    "行\txíng,háng,hàng,héng\n"
    "这\tzhè,zhèi\n"
    "长\tcháng,zhǎng\n"
    "音\tyīn\n"
    "𠀀\thē\n"
    "broken line without tab\n"
    "xy\tab\n";

// Lines in character order, a character's readings in ascending order, plus a few
// malformed lines that the build skips.
inline const std::string FIXTURE_READING_FREQ =
    "一\tyi\t4000\n"
    "中\tzhong\t900\n"
    "了\tle\t3000\n"
    "了\tliao\t200\n"
    "仔\tzai\t+1200\n"
    "仔\tzi\t30\n"
    "以\tyi\t900\n"
    "你\tni\t1000\n"
    "再\tzai\t300\n"
    "嗯\ten\t5\n"
    "国\tguo\t800\n"
    "在\tzai\t1200\r\n"
    "女\tnv\t400\n"
    "好\thao\t1100\n"
    "字\tzi\t150\n"
    "略\tlue\t60\n"
    "的\tde\t5000\n"
    "的\tdi\t40\n"
    "绿\tlv\t90\n"
    "英\tying\t350\n"
    "虐\tnue\t20\n"
    "衣\tyi\t100\n"
    "行\thang\t100\n"
    "行\txing\t700\n"
    "这\tzhe\t2000\n"
    "长\tchang\t300\n"
    "长\tzhang\t250\n"
    "音\tyin\t300\n"
    "\tzai\t5\n"
    "在\tzai\n"
    "在\tzai\tmany\n"
    "在\tzai\t4294967296\n"
    "在\tzai\t-3\n";

// Installs the fixture texts; true when it came before the first table was built.
inline bool install_reading_fixture() {
    static const bool installed = replace_builtin_reading_texts(FIXTURE_MANDARIN, FIXTURE_READING_FREQ);
    return installed;
}

}  // namespace zelm::testing
