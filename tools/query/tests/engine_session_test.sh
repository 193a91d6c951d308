#!/usr/bin/env bash
# zelm-query engine: one engine session over a store built in a temporary folder, driven
# by actions; settings given with --set reach the engine through config.json; bad
# settings and a missing store end with exit code 2 before any action runs.
set -u
q="$1"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$'\t'

store="$tmp/store/zelm.lmdb"
data="$tmp/data"

# Repeated --set options all apply, in order; a negative scheme gets into the file.
out=$("$q" --store "$store" engine --data "$data" --set input_mode=2 --set fuzzy_enabled=false \
      --set shuangpin_scheme=5 --set shuangpin_scheme=-1 --set frequency.decay.enabled=true state 2>/dev/null)
check "every --set applies" "2 98,86 yes no" \
    "$(field "$out" mode) $(field "$out" wubi) $(field "$out" wubi_mode) $(field "$out" fuzzy)"
check "a negative double-pinyin scheme selects 小鹤" "3" "$(field "$out" shuangpin)"
check "config.json keeps the value as written" "1" "$(grep -c '"shuangpin_scheme": -1' "$data/config.json")"
check "state fields in order" "input mode wubi wubi_mode fuzzy rules shuangpin learning_on learning_enabled name_mode name_mode_enabled show_tone tombstone_version tombstones cache dirty preheat_enabled preheat_stage commits hint last previous recent_chars committed_chars sentence made" \
    "$(cut -f2- <<<"$out" | tr '\t' '\n' | sed 's/=.*//' | tr '\n' ' ' | sed 's/ $//')"

# Actions from standard input, one line each.
out=$(printf '%s\n' "type a中𠀀" "pop" "pop" "reset" "state" "set-count wqvb 你好 7" "count wqvb 你好" \
      "merge wqvb 你好 9 100" "entry wqvb 你好" "entry wqvb 您好" "merge ab 啊 10 1000" \
      "score ab 啊 2593000" "set shuangpin_scheme=4" "set no_such_key=1" "set input_mode=\"x\"" \
      "count wqvb" "fly" "wait-writer" |
      "$q" --store "$store" engine --data "$data" 2>/dev/null)
# The store is empty: every input gets the no-match hint.
check "type answers the input and its rows" "type a中𠀀${tab}a中𠀀${tab}💡 提示:无匹配「a中𠀀」" "$(sed -n 1p <<<"$out")"
check "pop removes one character" "pop${tab}a中${tab}💡 提示:无匹配「a中」" "$(sed -n 2p <<<"$out")"
check "pop again" "pop${tab}a${tab}💡 提示:无匹配「a」" "$(sed -n 3p <<<"$out")"
check "reset answers nothing" "reset${tab}" "$(sed -n 4p <<<"$out")"
check "reset empties the input" "" "$(field "$(sed -n 5p <<<"$out")" input)"
check "set-count answers nothing" "set-count wqvb 你好 7${tab}" "$(sed -n 6p <<<"$out")"
check "count" "count wqvb 你好${tab}7" "$(sed -n 7p <<<"$out")"
check "merge keeps the larger count" "9" "$(sed -n 9p <<<"$out" | cut -f2)"
check "entry of a missing word" "entry wqvb 您好${tab}none" "$(sed -n 10p <<<"$out")"
check "score after one period with the configured decay" "score ab 啊 2593000${tab}9" "$(sed -n 12p <<<"$out")"
check "set answers ok" "set shuangpin_scheme=4${tab}ok" "$(sed -n 13p <<<"$out")"
check "an unknown key is an error" "set no_such_key=1${tab}error: unknown key no_such_key" "$(sed -n 14p <<<"$out")"
case "$(sed -n 15p <<<"$out")" in
    "set input_mode=\"x\"${tab}error: "*) check "a value the reader refuses is an error" x x ;;
    *) check "a value the reader refuses is an error" "error: ..." "$(sed -n 15p <<<"$out")" ;;
esac
check "missing arguments are an error" "count wqvb${tab}error: expected CODE WORD" "$(sed -n 16p <<<"$out")"
check "an unknown action is an error" "fly${tab}error: unknown action fly" "$(sed -n 17p <<<"$out")"
check "wait-writer" "wait-writer${tab}" "$(sed -n 18p <<<"$out")"
check "one line per action" 18 "$(wc -l <<<"$out")"

# Each answer is on standard output before the next action is read.
coproc session { "$q" --store "$store" engine --set input_mode=0 2>/dev/null; }
printf 'type ni\n' >&"${session[1]}"
line=""
read -r -t 30 line <&"${session[0]}"
check "an answer comes before the input ends" "type ni${tab}ni${tab}💡 提示:无匹配「ni」" "$line"
exec {session[1]}>&-
wait "$session_PID"
check "the session ends cleanly" 0 "$?"

# Bad settings or no store: exit 2, a message on standard error, nothing on standard output.
for bad in "--set nope=1" "--set input_mode=x" "--set input_mode=\"3\"" "--set =1" "--set frequency.nope=true"; do
    # shellcheck disable=SC2086
    "$q" --store "$store" engine $bad state > "$tmp/out" 2> "$tmp/err"
    rc=$?
    check "'engine $bad' exits with 2" 2 "$rc"
    check "'engine $bad' prints nothing" "" "$(cat "$tmp/out")"
    check "'engine $bad' explains" 1 "$(grep -c "zelm-query: engine: --set" "$tmp/err")"
done
"$q" engine state > "$tmp/out" 2> "$tmp/err"
check "no store: exit 2" 2 "$?"
check "no store: explained" 1 "$(grep -c "needs --store DIR" "$tmp/err")"
touch "$tmp/file"
"$q" --store "$tmp/file" engine state > "$tmp/out" 2> "$tmp/err"
check "an unopenable store: exit 2" 2 "$?"
check "an unopenable store: explained" 1 "$(grep -c "zelm-query: engine: no engine" "$tmp/err")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
