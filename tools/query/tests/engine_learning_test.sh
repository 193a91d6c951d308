#!/usr/bin/env bash
# zelm-query engine over a copy of the shipped store: learning (record, promote, forget,
# flush, tombstones), making a word, the state fields of the commit history, and the end
# of a session flushing what the cache still holds.
set -u
q="$1"
shipped="$2"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$'\t'

field() {  # line, name: the value of name=value among the TAB-separated fields
    tr '\t' '\n' <<<"$1" | sed -n "s/^$2=//p"
}

answer() {  # output, line number: the results of that line (after the action)
    sed -n "$2p" <<<"$1" | cut -f2-
}

store="$tmp/zelm.lmdb"
mkdir -p "$store"
cp "$shipped/data.mdb" "$store/"
data="$tmp/data"

out=$(printf '%s\n' "record khlg 中国" "record khlg 中国" "count khlg 中国" "promote khlg 跨国 中国 跑车" \
      "count khlg 跨国" "state" "flush" "state" "forget khlg 跨国" "count khlg 跨国" "wait-writer" "tombstones" \
      "state" "make 中国" "make 中" "promote khlg" "record khlg" |
      "$q" --store "$store" engine --data "$data" --set input_mode=0 2>/dev/null)
check "record answers nothing" "record khlg 中国${tab}" "$(sed -n 1p <<<"$out")"
check "two records count two" "2" "$(answer "$out" 3)"
check "promote answers yes" "yes" "$(answer "$out" 4)"
check "promote puts it one above the competitors" "3" "$(answer "$out" 5)"
check "promote flushed" "0" "$(field "$(sed -n 6p <<<"$out")" dirty)"
check "flush answers nothing" "flush${tab}" "$(sed -n 7p <<<"$out")"
check "forget removes the count" "0" "$(answer "$out" 10)"
line=$(sed -n 13p <<<"$out")
check "the forget's tombstone is applied" "1 1" "$(field "$line" tombstones) $(field "$line" tombstone_version)"
check "make answers the codes" "khlg" "$(answer "$out" 14)"
check "one character has no word code" "make 中${tab}" "$(sed -n 15p <<<"$out")"
check "promote needs a word" "promote khlg${tab}error: expected CODE WORD [COMPETITOR...]" "$(sed -n 16p <<<"$out")"
check "record needs a word" "record khlg${tab}error: expected CODE WORD" "$(sed -n 17p <<<"$out")"
check "one line per action" 17 "$(wc -l <<<"$out")"

# What a session leaves in the cache reaches the store when it ends.
out=$("$q" --store "$store" engine --data "$data" "record wqvb 你好" 2>/dev/null)
out=$("$q" --store "$store" engine --data "$data" "count wqvb 你好" "count khlg 中国" "count khlg 跨国" 2>/dev/null)
check "the end of a session flushes" "1" "$(answer "$out" 1)"
check "earlier counts are in the store" "2" "$(answer "$out" 2)"
check "a forgotten word stays forgotten" "0" "$(answer "$out" 3)"

# Learning off: nothing is recorded or promoted.
out=$("$q" --store "$store" engine --data "$tmp/off" --set auto_learn=false \
      "record abc 某词" "count abc 某词" "promote abc 某词" 2>/dev/null)
check "learning off records nothing" "0" "$(answer "$out" 2)"
check "learning off promotes nothing" "no" "$(answer "$out" 3)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
