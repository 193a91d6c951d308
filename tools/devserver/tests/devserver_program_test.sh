#!/usr/bin/env bash
# zelm-devserver as a program: its first output line is its base address, the sync service
# answers under BASE/api, the fault, token and log routes work over HTTP, and zelm-query
# sync-run syncs a store through it.
set -u
server="$1"
query="$2"
failures=0
tmp=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$1"
    fi
}
post() { curl -s --max-time 10 -X POST -H 'Content-Type: application/json' -d "$2" "$base$1"; }

"$server" --port nope > /dev/null 2>&1
check "a bad port is a usage error" 2 "$?"

"$server" > "$tmp/out" 2> "$tmp/err" &
pid=$!
for _ in $(seq 200); do [ -s "$tmp/out" ] && break; sleep 0.05; done
base=$(head -n 1 "$tmp/out")
if [[ "$base" =~ ^http://127\.0\.0\.1:[0-9]+$ ]]; then check "first line is the base address" x x
else check "first line is the base address" "http://127.0.0.1:PORT" "$base"; fi

reply=$(post /api/auth/register '{"device_id":"d","device_name":"n","email":"a@example.com","password":"pw"}')
access=$(sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p' <<<"$reply")
refresh=$(sed -n 's/.*"refresh_token":"\([^"]*\)".*/\1/p' <<<"$reply")
user=$(sed -n 's/.*"user_id":"\([^"]*\)".*/\1/p' <<<"$reply")
check "registration answers a token pair" 1 "$([ -n "$access" ] && [ -n "$refresh" ] && [ -n "$user" ] && echo 1)"
check "a second registration of the address is refused" 409 \
    "$(curl -s -o /dev/null -w '%{http_code}' -X POST -d '{"email":"a@example.com","password":"x"}' "$base/api/auth/register")"

export APPDATA="$tmp/app" LOCALAPPDATA="$tmp/local"
mkdir -p "$APPDATA/Zelm"
printf '{"deviceId":"dev-sh","userId":"%s","accessToken":"%s","refreshToken":"%s"}' "$user" "$access" "$refresh" \
    > "$APPDATA/Zelm/sync_state.json"
check "usage-set" $'wq:你\tok' "$("$query" --store "$tmp/store" usage-set --count 2 --last-used 10 'wq:你')"
check "sync-run through the server" "推送 1 条，合并 0 条" "$("$query" --store "$tmp/store" sync-run --server "$base/api")"

check "a fault is taken" '{"ok":true}' "$(post /_dev/fault '{"path":"/api/sync/pull","status":500}')"
out=$("$query" --store "$tmp/store" sync-run)
check "sync-run reports the fault and exits with 1" "1 error: HTTP 状态 500" "$? ${out%%（*}"

post /_dev/tokens '{"revoke":true}' > /dev/null
out=$("$query" --store "$tmp/store" sync-run)
check "revoked tokens sign out" "1 error: 登录已过期，请重新登录" "$? $out"
check "sync-state shows the tokens gone" $'accessToken\tempty\nrefreshToken\tempty' \
    "$("$query" sync-state | grep Token)"

log=$(curl -s --max-time 10 "$base/_dev/requests")
check "the log holds the push" 1 "$(grep -c '"path":"/api/sync/push"' <<<"$log")"
check "the log holds the raw pull query" 1 \
    "$(grep -q '"query":"since=0&since_key=&limit=5000"' <<<"$log" && echo 1)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
