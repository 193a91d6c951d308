#pragma once
// The fault line's buffer: text appended into a fixed array with no allocation and no
// library call that could take a lock, so that a handler running in a broken process can
// still build its one line. What does not fit is dropped; the line feed always fits.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelm::platform {

struct LineBuffer {
    char text[512];
    std::size_t len = 0;

    void add(const char* s, std::size_t n) {
        // One byte stays free for the line feed of finish().
        for (std::size_t i = 0; i < n && len < sizeof text - 1; ++i) text[len++] = s[i];
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void add_hex(std::uintptr_t v) {
        char digits[2 * sizeof v];
        std::size_t n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v != 0);
        add("0x");
        while (n > 0) add(&digits[--n], 1);
    }
    // Ends the line; the text is then ready for its single write.
    void finish() { text[len++] = '\n'; }
};

}  // namespace zelm::platform
