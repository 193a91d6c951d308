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

answer() {  # output, line number: the results of that line (after the action)
    sed -n "$2p" <<<"$1" | cut -f2-
}

store="$tmp/zelm.lmdb"
mkdir -p "$store"
cp "$shipped/data.mdb" "$store/"
data="$tmp/data"
copy_store() {  # a folder of its own with the shipped store in it
    mkdir -p "$tmp/$1"
    cp "$shipped/data.mdb" "$tmp/$1/"
    echo "$tmp/$1"
}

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

# Choosing: pick lowers the candidates before the choice and counts it; select alone
# counts nothing; a place outside the rows commits nothing and keeps the input.
out=$(printf '%s\n' "set-count khlg 中国 3" "type khlg" "pick 0 1" "count khlg 中国" "count khlg 跨国" \
      "type khlg" "select 0 0" "count khlg 中国" "type khlg" "select 9 0" "pick 0 99" "choose 没有" "state" |
      "$q" --store "$(copy_store choose)" engine --data "$tmp/choose-data" --set input_mode=0 2>/dev/null)
check "pick answers the committed text" "pick 0 1${tab}跨国" "$(sed -n 3p <<<"$out")"
check "the competitor before it loses a use" "2" "$(answer "$out" 4)"
check "the picked word gains one" "1" "$(answer "$out" 5)"
check "select answers the committed text" "select 0 0${tab}中国" "$(sed -n 7p <<<"$out")"
check "select alone counts nothing" "2" "$(answer "$out" 8)"
check "a row past the last commits nothing" "select 9 0${tab}" "$(sed -n 10p <<<"$out")"
check "an index past the row commits nothing" "pick 0 99${tab}" "$(sed -n 11p <<<"$out")"
check "choose of a text not shown commits nothing" "choose 没有${tab}" "$(sed -n 12p <<<"$out")"
line=$(sed -n 13p <<<"$out")
check "the input stays after a failed choice" "khlg 2 中国 跨国" \
    "$(field "$line" input) $(field "$line" commits) $(field "$line" last) $(field "$line" previous)"

# The commit history: single characters give the tip of the word the table knows, or a
# made word; propose offers the last characters with the words their code has.
out=$(printf '%s\n' "type khk" "choose 中" "type lgyi" "choose 国" "state" "propose 1" "propose 5" \
      "type wqiy" "choose 你" "type ipbf" "choose 学" "state" |
      "$q" --store "$(copy_store history)" engine --data "$tmp/history-data" --set input_mode=0 2>/dev/null)
line=$(sed -n 5p <<<"$out")
check "the tip of a known pair" "中国 可打 khlg|中国|中国|国|中" \
    "$(field "$line" hint)|$(field "$line" committed_chars)|$(field "$line" recent_chars)|$(field "$line" last)|$(field "$line" previous)"
check "propose 1 offers the last two" "中国${tab}khlg${tab}2${tab}跨国${tab}跑车${tab}䟧${tab}𨈈" "$(answer "$out" 6)"
check "propose 5 of two characters" "中国${tab}khlg${tab}2${tab}跨国${tab}跑车${tab}䟧${tab}𨈈" "$(answer "$out" 7)"
line=$(sed -n 12p <<<"$out")
made=$(field "$line" made)
# 中国, known, gave its tip instead; the runs after it, longest first at each commit.
check "unknown runs become made words" "klwq:86:中国你,lgwq:86:国你,klwi:86:中国你学,lwip:86:国你学,wqip:86:你学" "$made"
check "the hint of a pair ends with the next commit" "" "$(field "$line" hint)"

# Pinyin: the words of a sentence gather until one is typed with a Wubi code.
out=$(printf '%s\n' "type wo" "choose 我" "type men" "choose 们" "state" "propose 2" |
      "$q" --store "$(copy_store pinyin)" engine --data "$tmp/pinyin-data" --set input_mode=3 2>/dev/null)
check "the sentence so far" "women|我们" "$(field "$(sed -n 5p <<<"$out")" sentence)"
check "no proposal outside Wubi" "none" "$(answer "$out" 6)"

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
