#!/usr/bin/env bash
# zelm-query engine with the preheat and the background jobs, over a copy of the shipped
# store: the status file lands in the session's data folder, requests from zelm-prefs are
# taken from there, and a request file that this user can neither move nor delete is
# answered once and then left alone until it changes.
#   preheat_session_test.sh ZELM_QUERY SHIPPED_DATA_MDB
set -u
q="$1"
shipped="$2"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$'\t'

json_value() {  # file, key: the value as written (one key per line)
    sed -n "s/^  \"$2\": \(.*\)$/\1/p" "$1" | sed 's/,$//'
}

if [ ! -f "$shipped" ]; then
    echo "no shipped store at $shipped"
    exit 1
fi
store="$tmp/store/zelm.lmdb"
mkdir -p "$store"
cp "$shipped" "$store/data.mdb"
data="$tmp/data"

# The jobs of a server start: the preheat runs to its end and the status file says so.
out=$("$q" --store "$store" engine --data "$data" background wait-preheat wait-jobs counts background wait-jobs \
      2>"$tmp/err")
check "background answers nothing" "background${tab}" "$(sed -n 1p <<<"$out")"
check "wait-preheat answers the stage" "wait-preheat${tab}stage=3" "$(sed -n 2p <<<"$out")"
check "wait-jobs" "wait-jobs${tab}ok" "$(sed -n 3p <<<"$out")"
counts=$(sed -n 4p <<<"$out")
check "counts fields in order" "counts user static hot_codes hot_entries total memory_mb" \
    "$(tr '\t' '\n' <<<"$counts" | sed 's/=.*//' | tr '\n' ' ' | sed 's/ $//')"
user=$(field "$counts" user)
static=$(field "$counts" static)
entries=$(field "$counts" hot_entries)
check "the total adds the words up" "$((user + static + entries))" "$(field "$counts" total)"
check "static frequencies loaded" yes "$([ "$static" -gt 100000 ] && echo yes || echo no)"
check "hot codes loaded" yes "$([ "$(field "$counts" hot_codes)" -gt 1000 ] && echo yes || echo no)"
expected_mb=$(awk -v u="$user" -v s="$static" -v e="$entries" 'BEGIN { printf "%.2f", (24*u + 14*s + 100*e) / 1048576 }')
check "memory_mb with two decimals" "$expected_mb" "$(field "$counts" memory_mb)"
check "a second background does nothing" "background${tab}" "$(sed -n 5p <<<"$out")"
check "one run for the two starts" 1 "$(grep -c '^\[PREHEAT\] 开始预热\.\.\.$' "$tmp/err")"
status="$data/preheat_status.json"
check "status file in the data folder" "\"完全就绪\"" "$(json_value "$status" status_text)"
check "status file counts" "$static" "$(json_value "$status" static_freq_count)"
check "status file: no run going" "false" "$(json_value "$status" is_preheating)"

# Requests from zelm-prefs; the file is gone once taken.
run_request() {  # content (or "-" for no file): the answer of one request action
    rm -f "$data/preheat_request"
    [ "$1" = "-" ] || printf '%s' "$1" > "$data/preheat_request"
    rm -f "$status"
    "$q" --store "$store" engine --data "$data" --set preheat_enabled=false request 2>/dev/null | cut -f2
}
check "status request" "status" "$(run_request status)"
check "status request writes the file" "\"未开始\"" "$(json_value "$status" status_text)"
check "repreheat with a line break" "repreheat" "$(run_request $'repreheat\n')"
check "other text" "none" "$(run_request 'please')"
check "the file is gone" "no" "$([ -e "$data/preheat_request" ] && echo yes || echo no)"
check "no request" "none" "$(run_request -)"
check "no request writes no status" "no" "$([ -e "$status" ] && echo yes || echo no)"

# Status, preheat and re-preheat in one session with preheating off: nothing is loaded.
out=$("$q" --store "$store" engine --data "$data" --set preheat_enabled=false preheat repreheat status wait-preheat \
      counts 2>"$tmp/err")
check "actions without results" "preheat${tab}|repreheat${tab}|status${tab}|wait-preheat${tab}stage=0" \
    "$(sed -n 1,4p <<<"$out" | paste -sd '|')"
check "nothing loaded" "user=0 static=0 hot_codes=0 hot_entries=0 total=0 memory_mb=0.00" \
    "$(sed -n 5p <<<"$out" | cut -f2- | tr '\t' ' ')"
check "disabled is logged" 2 "$(grep -c '^\[PREHEAT\] 预热已禁用$' "$tmp/err")"
check "status says disabled" "false" "$(json_value "$status" enabled)"

# A request file in a folder this user cannot change: answered once, then left alone until
# it changes. Needs root to hand the session to an unprivileged user.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    locked="$tmp/locked"
    mkdir -p "$locked"
    "$q" --store "$store" engine --data "$locked" --set preheat_enabled=false >/dev/null 2>&1
    printf 'status' > "$locked/preheat_request"
    chmod 755 "$tmp" "$locked"
    chmod 644 "$locked/preheat_request"
    chmod -R a+rwX "$tmp/store"
    coproc session { setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
                     "$q" --store "$store" engine --data "$locked" 2>"$tmp/locked-err"; }
    ask() {
        printf 'request\n' >&"${session[1]}"
        local line=""
        read -r -t 60 line <&"${session[0]}"
        printf '%s' "$line"
    }
    check "an untakeable request is answered once" "request${tab}status" "$(ask)"
    check "and then left alone" "request${tab}none" "$(ask)"
    check "still left alone" "request${tab}none" "$(ask)"
    printf 'repreheat\n' > "$locked/preheat_request"
    touch -d "@$(($(date +%s) + 5))" "$locked/preheat_request"
    check "a changed one is answered again" "request${tab}repreheat" "$(ask)"
    check "once" "request${tab}none" "$(ask)"
    exec {session[1]}>&-
    wait "$session_PID"
    check "the session ends cleanly" 0 "$?"
    check "logged once per change" 2 "$(grep -c '挪不走也删不掉' "$tmp/locked-err")"
    check "the file stays" "repreheat" "$(cat "$locked/preheat_request")"
else
    echo "skip: the untakeable request needs root and setpriv"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
