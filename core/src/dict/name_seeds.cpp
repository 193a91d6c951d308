/*
 * Holds two fixed tables of name characters with their typed codes and hands them out as read-only
 * spans. The tables are separate code spaces: am is 黄 among the surnames and 英 among the given
 * names, so joining them under one key would make rows collide.
 */
#include "dict/name_seeds.h"

#include <iterator>

namespace zelm {
namespace {

// Row order matters where a code repeats: 刘 stands before 唐 under yj, 赵 before 韩 under fj, and 余
// before 任 under wt.
constexpr NameSeedRow SURNAME_SEED[] = {
    {"王", "ggg"}, {"李", "sb"}, {"张", "xt"}, {"刘", "yj"}, {"陈", "ba"}, {"杨", "sn"},
    {"黄", "am"}, {"赵", "fj"}, {"周", "mf"}, {"吴", "kd"}, {"徐", "tw"}, {"孙", "bi"},
    {"马", "cn"}, {"朱", "ri"}, {"胡", "de"}, {"郭", "yb"}, {"何", "ws"}, {"林", "ss"},
    {"高", "ym"}, {"罗", "lq"}, {"郑", "ud"}, {"梁", "iv"}, {"谢", "tm"}, {"宋", "ps"},
    {"唐", "yj"}, {"许", "yt"}, {"韩", "fj"}, {"冯", "uc"}, {"邓", "cb"}, {"曹", "gm"},
    {"彭", "fg"}, {"曾", "ul"}, {"肖", "ie"}, {"田", "ll"}, {"董", "at"}, {"潘", "id"},
    {"袁", "fk"}, {"蔡", "aw"}, {"蒋", "au"}, {"余", "wt"}, {"杜", "sf"}, {"叶", "kf"},
    {"程", "tk"}, {"魏", "tv"}, {"苏", "al"}, {"吕", "kk"}, {"丁", "sg"}, {"任", "wt"},
    {"卢", "hn"}, {"沈", "ip"},
};

// Three groups: common given-name characters of men, of women, and neutral ones.
constexpr NameSeedRow GIVEN_NAME_SEED[] = {
    {"伟", "wf"}, {"强", "xk"}, {"磊", "dd"}, {"军", "pl"}, {"波", "ih"}, {"涛", "id"},
    {"明", "je"}, {"亮", "yp"}, {"辉", "iq"}, {"鹏", "ee"}, {"杰", "sq"}, {"勇", "ce"},
    {"超", "fh"}, {"刚", "mj"}, {"文", "yy"}, {"龙", "dx"}, {"飞", "nu"}, {"斌", "yw"},
    {"浩", "it"}, {"建", "vf"}, {"峰", "mt"}, {"宇", "pf"}, {"志", "fn"}, {"博", "fg"},
    {"宏", "pd"}, {"威", "dg"}, {"凯", "mn"}, {"健", "wv"}, {"俊", "wc"}, {"兵", "rg"},
    {"芳", "ay"}, {"娟", "vk"}, {"敏", "tx"}, {"静", "ge"}, {"丽", "gm"}, {"秀", "te"},
    {"英", "am"}, {"华", "wfh"}, {"慧", "dh"}, {"巧", "ag"}, {"美", "ug"}, {"玲", "gy"},
    {"燕", "au"}, {"红", "xa"}, {"春", "dw"}, {"霞", "fnh"}, {"琳", "gs"}, {"晶", "jj"},
    {"莉", "aj"}, {"雪", "fv"}, {"婷", "yps"}, {"梅", "st"}, {"珍", "gw"}, {"玉", "gyi"},
    {"艳", "dhd"}, {"萍", "ai"}, {"菲", "ad"}, {"洁", "if"}, {"琴", "gg"}, {"欣", "rq"},
    {"平", "gu"}, {"安", "pv"}, {"林", "ss"}, {"国", "lg"}, {"东", "aii"}, {"海", "itf"},
    {"清", "ig"}, {"小", "iht"}, {"天", "gd"}, {"新", "us"}, {"学", "ip"}, {"生", "tg"},
    {"德", "tf"}, {"成", "dn"}, {"子", "bb"}, {"思", "ln"}, {"雨", "fgh"}, {"佳", "wff"},
    {"晨", "jd"}, {"阳", "bj"},
};

// Adding or dropping a row stops the build until the number here is changed too; a repeated code
// is not noticed.
static_assert(std::size(SURNAME_SEED) == 50);
static_assert(std::size(GIVEN_NAME_SEED) == 80);

}  // namespace

// The span views an array of static storage, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const NameSeedRow> surname_seed() { return SURNAME_SEED; }
std::span<const NameSeedRow> given_name_seed() { return GIVEN_NAME_SEED; }

}  // namespace zelm
