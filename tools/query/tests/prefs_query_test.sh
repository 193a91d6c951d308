#!/usr/bin/env bash
# The preferences commands of zelm-query on a data folder of their own (APPDATA points into
# a temporary folder): the answer of each command, the store they change, and that an
# export cut off by the file-size limit leaves the earlier backup whole.
set -u
q="$1"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export APPDATA="$tmp/appdata"
export LOCALAPPDATA="$tmp/local"
data="$APPDATA/Zelm"
mkdir -p "$APPDATA"

tab=$'\t'
quiet() { "$q" "$@" 2>/dev/null; }

# ---- a store that is not there is reported, never made ----
check "a missing store is reported" \
    "ClearUserWords${tab}failed${tab}数据库不存在: $data/zelm.lmdb" \
    "$(quiet store-maintenance ClearUserWords)"
check "and not created" "no" "$([ -e "$data" ] && echo yes || echo no)"

# ---- an empty store folder is opened as a new store ----
mkdir -p "$data/zelm.lmdb"
printf '[{"code":"wo","word":"我","count":3},["ni","你",null,5],{"code":"a:b","word":"c","count":9}]' > "$tmp/in.json"
check "backup-import takes the keyable entries" \
    "$tmp/in.json${tab}ok${tab}已导入 2 条（跳过不高于本地值的条目）。IME 重启后生效" \
    "$(quiet backup-import "$tmp/in.json")"
check "importing the same file again takes nothing" \
    "$tmp/in.json${tab}ok${tab}已导入 0 条（跳过不高于本地值的条目）。IME 重启后生效" \
    "$(quiet backup-import "$tmp/in.json")"
printf '{"items": []}' > "$tmp/bad.json"
check "an unreadable backup fails with the Wrapper's complaint" \
    "$tmp/bad.json${tab}failed${tab}操作失败: Wrapper 缺少字段 entries" \
    "$(quiet backup-import "$tmp/bad.json")"

check "backup-export" "$tmp/out.json${tab}ok${tab}已导出 2 条到 $tmp/out.json" "$(quiet backup-export "$tmp/out.json")"
expected_export='[
  {
    "code": "ni",
    "word": "你",
    "count": 5
  },
  {
    "code": "wo",
    "word": "我",
    "count": 3
  }
]'
check "the exported file" "$expected_export" "$(cat "$tmp/out.json")"
check "the exported file has no final line end" "]" "$(tail -c 1 "$tmp/out.json")"

check "usage-forget" "wo:我${tab}ok${tab}已删除 [wo → 我]" "$(quiet usage-forget wo:我)"
check "usage-forget of a key without a colon" "nocolon${tab}error: 用法键须为 编码:词" "$(quiet usage-forget nocolon)"
check "the forgotten record is no longer exported" \
    "$tmp/out.json${tab}ok${tab}已导出 1 条到 $tmp/out.json" "$(quiet backup-export "$tmp/out.json")"

printf '# 字频\n的\t1000000\r\n了\t1000\n的的\t5\n' > "$tmp/freq.txt"
check "charfreq-import" "$tmp/freq.txt${tab}ok${tab}已导入 2 条字频" "$(quiet charfreq-import "$tmp/freq.txt")"

check "store-maintenance, every kind" \
    "ClearUserWords${tab}ok${tab}已清空 0 条用户词
ResetFrequencyCounts${tab}ok${tab}已重置所有词频计数
ClearStaticFrequencies${tab}ok${tab}已清空静态词频
ClearLearnedSentences${tab}ok${tab}已清空 0 条句子学习
Other${tab}error: 没有名为 Other 的维护项" \
    "$(printf 'ClearUserWords\nResetFrequencyCounts\nClearStaticFrequencies\nClearLearnedSentences\nOther\n' | quiet store-maintenance)"
check "after the reset no usage record is left to export" \
    "$tmp/out.json${tab}failed${tab}操作失败: 没有用户词频记录" "$(quiet backup-export "$tmp/out.json")"

# ---- an export that the file-size limit cuts off leaves the earlier backup whole ----
{
    printf '['
    for i in $(seq 1 2000); do
        [ "$i" -gt 1 ] && printf ','
        printf '{"code":"c%d","word":"词%d","count":%d}' "$i" "$i" "$i"
    done
    printf ']'
} > "$tmp/many.json"
quiet backup-import "$tmp/many.json" > /dev/null
printf 'the earlier backup' > "$tmp/kept.json"
# 64 KiB: far less than the export, more than the store's lock file, and the export does
# not write the store.
limited=$( (trap '' XFSZ; ulimit -f 64; exec "$q" backup-export "$tmp/kept.json" 2>/dev/null) )
case "$limited" in
    "$tmp/kept.json${tab}failed${tab}操作失败: "*) check "the cut-off export is reported" x x ;;
    *) check "the cut-off export is reported" "failed, 操作失败: ..." "$limited" ;;
esac
check "the earlier backup is whole" "the earlier backup" "$(cat "$tmp/kept.json")"
check "no temporary file is left beside it" "kept.json" "$(cd "$tmp" && ls | grep kept)"
check "without the limit the export succeeds" \
    "$tmp/kept.json${tab}ok${tab}已导出 2000 条到 $tmp/kept.json" "$(quiet backup-export "$tmp/kept.json")"

# ---- the preheat exchange ----
check "preheat-request" \
    "status${tab}status
repreheat${tab}repreheat
status${tab}repreheat" \
    "$(printf 'status\nrepreheat\nstatus\n' | quiet preheat-request)"
printf 'repreheat\n' > "$data/preheat_request"
check "a pending repreheat with a line end stays" "status${tab}repreheat\\n" "$(quiet preheat-request status)"
check "preheat-request of anything else" "now${tab}error: 请求须为 repreheat 或 status" "$(quiet preheat-request now)"

check "preheat-status without a file" "none" "$(quiet preheat-status)"
printf '{"updated_at":5,"memory_mb":2,"total_count":3,"wubi_hot_entry_count":0,"wubi_hot_code_count":0,"static_freq_count":1,"user_freq_count":2,"is_preheating":false,"status_text":"完全就绪","enabled":true}' \
    > "$data/preheat_status.json"
check "preheat-status" \
    '{"enabled":true,"status_text":"完全就绪","is_preheating":false,"user_freq_count":2,"static_freq_count":1,"wubi_hot_code_count":0,"wubi_hot_entry_count":0,"total_count":3,"memory_mb":2.0,"updated_at":5}' \
    "$(quiet preheat-status)"
printf '{"enabled":true}' > "$data/preheat_status.json"
check "preheat-status of an unreadable file" "none" "$(quiet preheat-status)"

printf '{"phase":"download","message":"下载中","version":"1.1.0","updated_at":7}' > "$tmp/status.json"
printf '{"phase":"download","message":"下载中","updated_at":7}' > "$tmp/no-version.json"
out=$(quiet update-status "$tmp/status.json" "$tmp/no-version.json")
check "update-status" \
    "$tmp/status.json${tab}{\"phase\":\"download\",\"message\":\"下载中\",\"version\":\"1.1.0\",\"done\":0,\"total\":0,\"updated_at\":7}" \
    "$(sed -n 1p <<<"$out")"
case "$(sed -n 2p <<<"$out")" in
    "$tmp/no-version.json${tab}error: "*) check "update-status of a record without its version" x x ;;
    *) check "update-status of a record without its version" "error: ..." "$(sed -n 2p <<<"$out")" ;;
esac

# ---- settings ----
check "prefs-set" \
    "set_candidate_row_count [0]${tab}1
set_fuzzy_rule_enabled [\"zh↔z\", false]${tab}[\"ch↔c\",\"sh↔s\",\"n↔l\",\"an↔ang\",\"en↔eng\",\"in↔ing\",\"o↔u\",\"ou↔uo\",\"iu↔ui\",\"ian↔iang\",\"uan↔uang\",\"r↔l\",\"f↔h\"]
set_decay [7, 20, 2]${tab}{\"enabled\":false,\"period_days\":7,\"decay_percent\":20,\"min_count\":2}
set_font_size [\"inf\"]${tab}36.0
set_theme [1, 2]${tab}error: 须给 1 个参数的 JSON 数组" \
    "$(printf 'set_candidate_row_count [0]\nset_fuzzy_rule_enabled ["zh↔z", false]\nset_decay [7, 20, 2]\nset_font_size ["inf"]\nset_theme [1, 2]\n' | quiet prefs-set)"
check "prefs-get after the setters" \
    "get_candidate_row_count${tab}1
get_decay${tab}{\"enabled\":false,\"period_days\":7,\"decay_percent\":20,\"min_count\":2}
get_prefix_match_enabled${tab}true" \
    "$(quiet prefs-get get_candidate_row_count get_decay get_prefix_match_enabled)"
check "prefs-get before the configuration is loaded" \
    "get_prefix_match_enabled${tab}false
get_candidate_row_count${tab}4" \
    "$(quiet prefs-get --before-init yes get_prefix_match_enabled get_candidate_row_count)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
