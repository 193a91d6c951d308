#!/usr/bin/env bash
# zelm-query candidates, and the engine session's row actions, over a small store built by
# zelm-build-store from a few table lines: the row form, comments, --mode, a fresh
# composition per input, the prefix debug line, name mode and learned Wubi words.
set -u
q="$1"
build="$2"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$'\t'

mkdir -p "$tmp/tables"
printf 'a\t工\naa\t式\nwqiy\t你\nvbg\t好\nwqvb\t你好\n' > "$tmp/tables/wubi86.txt"
printf 'a\t工\nwqvb\t你好\nwqvb\t您好\n' > "$tmp/tables/wubi98.txt"
printf '你好\tni hao\t100\n中国\tzhong guo\t50\n' > "$tmp/tables/pinyin_words.txt"
"$build" --data "$tmp/tables" --out "$tmp/shipped" > /dev/null || { echo "FAIL the store cannot be built"; exit 1; }
fresh_store() {  # a copy of the built store, as a user's store
    rm -rf "$tmp/store"
    mkdir -p "$tmp/store/zelm.lmdb"
    cp "$tmp/shipped/data.mdb" "$tmp/store/zelm.lmdb/"
    echo "$tmp/store/zelm.lmdb"
}

store=$(fresh_store)
out=$("$q" --store "$store" candidates --mode 0 a wqvb wqvbg "" 2>/dev/null)
check "one line per input" 4 "$(wc -l <<<"$out")"
check "a row: label, colon, texts" "a${tab}五笔86:工 式" "$(sed -n 1p <<<"$out")"
check "a four-letter code" "wqvb${tab}五笔86:你好" "$(sed -n 2p <<<"$out")"
check "the hint without comments" "wqvbg${tab}💡 提示:无匹配「wqvbg」" "$(sed -n 3p <<<"$out")"
check "an empty input: the rows of the empty input" "${tab}" "$(sed -n 4p <<<"$out")"

out=$(printf '%s\n' a wqvbg | "$q" --store "$store" candidates --mode 0 --comments yes \
      --set prefix_match_show_remaining=true 2>/dev/null)
check "comments as text(comment)" "a${tab}五笔86:工 式(a)" "$(sed -n 1p <<<"$out")"
check "the hint's comment" "wqvbg${tab}💡 提示:无匹配「wqvbg」(按 Enter 原样上屏)" "$(sed -n 2p <<<"$out")"

out=$("$q" --store "$store" candidates --mode 1 --set mixed_mode_primary='"Pinyin"' wqvb 2>/dev/null)
check "--mode sets the input mode" "wqvb${tab}五笔98:你好 您好" "$out"
out=$("$q" --store "$store" candidates --set input_mode=3 --mode 0 wqvb 2>/dev/null)
check "--mode comes after --set" "wqvb${tab}五笔86:你好" "$out"
out=$("$q" --store "$store" candidates --mode 3 --set prefix_match_enabled=false nihao 2>/dev/null)
check "pinyin" "nihao${tab}拼音:你好" "$out"

# Each input is a new composition: the input and the name mode start afresh.
out=$("$q" --store "$store" candidates --mode 0 wq vb 2>/dev/null)
check "inputs do not run together" "vb${tab}五笔86:好" "$(sed -n 2p <<<"$out")"

err=$(ZELM_PREFIX_DEBUG=1 "$q" --store "$store" candidates --mode 0 a 2>&1 >/dev/null)
check "the prefix debug line" 1 "$(grep -c '^\[PREFIX\] 分组: wubi=2 pinyin=0 fuzzy=0 jianpin=0$' <<<"$err")"
err=$("$q" --store "$store" candidates --mode 0 a 2>&1 >/dev/null)
check "no debug line without the variable" 0 "$(grep -c '^\[PREFIX\]' <<<"$err")"

"$q" --store "$store" candidates --comments maybe a > "$tmp/out" 2> "$tmp/err"
check "--comments takes yes or no: exit 2" 2 "$?"
check "--comments takes yes or no: explained" 1 "$(grep -c "comments takes yes or no" "$tmp/err")"
check "--comments takes yes or no: nothing answered" "" "$(cat "$tmp/out")"
"$q" --store "$store" candidates --mode x a > "$tmp/out" 2> "$tmp/err"
check "a bad --mode: exit 2" 2 "$?"

# The engine session's row actions.
out=$(printf '%s\n' "type a" "rows" "name on" "set-count wqvb 你好 3" "learned wqvb 86" "learned wqvb 98" \
      "learned wqv 86" "learned wqvb 87" "name maybe" |
      "$q" --store "$store" engine --set input_mode=0 --set prefix_match_show_remaining=true --comments yes 2>/dev/null)
check "type gives rows with comments" "type a${tab}a${tab}五笔86:工 式(a)" "$(sed -n 1p <<<"$out")"
check "rows: the input, then its rows now" "rows${tab}a${tab}五笔86:工 式(a)" "$(sed -n 2p <<<"$out")"
check "name mode stays off while the setting is off" "name on${tab}no" "$(sed -n 3p <<<"$out")"
check "a learned word the full codes confirm" "learned wqvb 86${tab}你好" "$(sed -n 5p <<<"$out")"
check "not in the other version's full codes" "learned wqvb 98${tab}" "$(sed -n 6p <<<"$out")"
check "not four letters" "learned wqv 86${tab}" "$(sed -n 7p <<<"$out")"
check "a bad version" "learned wqvb 87${tab}error: expected CODE 86|98" "$(sed -n 8p <<<"$out")"
check "a bad switch" "name maybe${tab}error: expected on or off" "$(sed -n 9p <<<"$out")"
out=$(printf '%s\n' "name on" "name off" | "$q" --store "$store" engine --set name_mode=true 2>/dev/null)
check "name on" "name on${tab}yes" "$(sed -n 1p <<<"$out")"
check "name off" "name off${tab}no" "$(sed -n 2p <<<"$out")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
