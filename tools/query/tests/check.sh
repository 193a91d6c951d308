# The check that the zelm-query test scripts share: sourced, it counts failures in
# $failures and prints one line per check.
failures=0

check() {  # name, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$1"
    fi
}
