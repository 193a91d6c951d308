#!/usr/bin/env bash
# Checks the contract of zelm-query that other tools rely on: one output line per input,
# the input, a TAB, the results separated by TABs; inputs from arguments or standard
# input; bad arguments end with exit code 2 and a message on standard error.
set -u
q="$1"
golden_config="$2"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tab=$'\t'

check "answers each argument on its own line" \
    "中${tab}zhōng${tab}zhòng"$'\n'"女${tab}nǚ${tab}nǜ${tab}rǔ" \
    "$("$q" readings 中 女)"

check "reads inputs from standard input when none are given" \
    "nihao${tab}ni${tab}hao"$'\n'"xian${tab}xian" \
    "$(printf 'nihao\r\nxian\n' | "$q" syllables)"

check "an input with no result still gets its line" \
    "abc${tab}" \
    "$("$q" readings abc)"

printf '{ "b": [1, 2.50, 1e16], "a": "中\\u0001" }' > "$tmp/ok.json"
printf '{"a": 1, "a": 2}' > "$tmp/dup.json"
out=$("$q" json-check "$tmp/ok.json" "$tmp/dup.json")
check "json-check writes compact JSON" "$tmp/ok.json${tab}{\"a\":\"中\\u0001\",\"b\":[1,2.5,1e16]}" "$(sed -n 1p <<<"$out")"
case "$(sed -n 2p <<<"$out")" in
    "$tmp/dup.json${tab}error: "*) check "json-check reports a refused file" x x ;;
    *) check "json-check reports a refused file" "error: ..." "$(sed -n 2p <<<"$out")" ;;
esac

"$q" config-default > "$tmp/default.json"
if cmp -s "$tmp/default.json" "$golden_config"; then check "config-default prints the default file" x x
else check "config-default prints the default file" "$(cat "$golden_config")" "$(cat "$tmp/default.json")"; fi

for bad in "" "no-such-command" "--store" "readings --no-such-option x" "config-default extra-input"; do
    # shellcheck disable=SC2086
    "$q" $bad > "$tmp/out" 2> "$tmp/err"
    rc=$?
    check "'zelm-query $bad' exits with 2" 2 "$rc"
    if [ ! -s "$tmp/err" ] || [ -s "$tmp/out" ]; then
        check "'zelm-query $bad' explains on standard error only" "message on stderr" "stdout: $(cat "$tmp/out") stderr: $(cat "$tmp/err")"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
