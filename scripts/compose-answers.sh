#!/usr/bin/env bash
# Prints what the sentence composition answers, for checking that a change meant only to
# make it faster leaves every answer as it was: run it with the build before the change and
# with the build after it, and compare the two outputs byte for byte.
#
#   bash scripts/compose-answers.sh BUILD_DIR > answers.txt
#
# BUILD_DIR holds tools/query/zelm-query and data/zelm.lmdb (the shipped store). Inputs:
# the sentences of the benchmarks and 2,000 pinyin strings of 2 to 14 syllables drawn at
# random from the syllables of data/reading_freq.txt (a fixed seed, so the same strings
# every time; some end in a bare initial, some hold an apostrophe). Sections:
#   compose    `zelm-query compose --pieces yes` on every input (a new grid cache each)
#   report     `zelm-query compose-report --list all` over 2,000 phrases of data/
#   typed      an engine session in pinyin mode with the preheat cache loaded that types the
#              benchmark sentences and the first 400 random strings key by key (the rows
#              after every key, the grid cache kept between keys as the engine keeps it),
#              committing every seventh input's first candidate so that later inputs meet
#              learned counts and sentences
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: compose-answers.sh BUILD_DIR}" && pwd)
query="$build/tools/query/zelm-query"
store="$build/data/zelm.lmdb"
[ -x "$query" ] || { echo "no $query" >&2; exit 2; }
[ -f "$store/data.mdb" ] || { echo "no $store" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The sentences the benchmarks type (bench/peers.cpp, bench/bench_support.h).
cat >"$tmp/inputs" <<'EOF'
nihao
women
zhongguo
xiexie
jintian
nihaoma
zhongguoren
tianqihao
womende
woaizhongguo
jintiantianqi
zhonghuarenmin
womenyiqi
woshizhongguoren
jintiantianqihao
womenyiqiqu
wojintianhengaoxing
womendouaizhongguo
mingtianqushanghai
zhonghuarenmingongheguo
woaibeijingtiananmen
womenyiqiquxuexiao
jintianwomenyiqichifan
womenyiqiquxuexiaoba
wozaibeijingdaxuexuexi
woaibeijingtiananmentiananmenshangtaiyangsheng
jintianwomenyiqiquxuexiaoxuexizhongwenba
womenyidingyaobazhegewentijiejuehaole
mingtianxiawuwomenzaitushuguanlimianjianmian
zhegewentiwomenxuyaozixiyanjiuyixia
jintianwomenzaibeijingdaxuexuexi
womenmingtianyiqiqushanghaiwan
zhonghuarenmingongheguowansui
woaizhongguo
jintiantianqihenhao
womenyiqiqukankan
zhegewentihenzhongyao
tamenzaixuexiaoxuexi
mingtianjianmian
nizaiganshenme
zhongguorenmin
xiexienidebangzhu
wozhidaole
zhegeshijieshang
dajiahao
womenxianzaikaishi
qingniduoduozhijiao
zheshiyigehaozhuyi
wobuzhidaozenmeban
tamingtianhuilai
nikanzhegezenmeyang
womendouhenxihuan
zuijingongzuohenmang
wanshangyiqichifan
zhejianshiqinghenzhongyao
nideyisishishenme
xiacizaijian
woaizh
zhegewentihenzh
tamenz
xi'an
EOF

# 2,000 strings from a linear congruential generator of our own (awk's rand differs
# between awk programs).
cut -f2 "$top/data/reading_freq.txt" | LC_ALL=C sort -u >"$tmp/syllables"
awk -v seed=20240607 '
    function next_int(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return int(seed / 65536) % n }
    { syl[count++] = $0 }
    END {
        split("b p m f d t n l g k h j q x zh ch sh r z c s y w", initial, " ")
        for (i = 0; i < 2000; i++) {
            n = 2 + next_int(13)
            s = ""
            for (k = 0; k < n; k++) {
                if (k > 0 && next_int(16) == 0) s = s "'\''"
                s = s syl[next_int(count)]
            }
            if (next_int(8) == 0) s = s initial[1 + next_int(23)]
            print s
        }
    }' "$tmp/syllables" >>"$tmp/inputs"

echo "== compose"
"$query" --store "$store" compose --pieces yes <"$tmp/inputs"

echo "== report"
"$query" --store "$store" compose-report --data "$top/data" --phrases 2000 --list all

echo "== typed"
# The session learns: it works on a copy of the store's data file, never on the store itself.
mkdir -p "$tmp/store/zelm.lmdb" "$tmp/data"
cp "$store/data.mdb" "$tmp/store/zelm.lmdb/data.mdb"
{
    echo "preheat"
    echo "wait-preheat"
    n=0
    head -n $((61 + 400)) "$tmp/inputs" | while IFS= read -r input; do
        for ((i = 0; i < ${#input}; i++)); do echo "type ${input:i:1}"; done
        n=$((n + 1))
        if ((n % 7 == 0)); then
            echo "pick 0 0"
            echo "wait-writer"
        fi
        echo "reset"
    done
} | "$query" --store "$tmp/store/zelm.lmdb" engine --data "$tmp/data" --set input_mode=3 2>/dev/null
