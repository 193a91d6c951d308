# What the zelm-query test scripts share: sourced, `check` counts failures in $failures
# and prints one line per check; `field` reads one field of an output line.
failures=0

check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$1"
    fi
}

field() {  # line, name: the value of name=value among the TAB-separated fields
    tr '\t' '\n' <<<"$1" | sed -n "s/^$2=//p"
}
