#pragma once
// What the strict readers share about nlohmann-json's SAX input: an input iterator that
// records how far the lexer has read (its SAX callbacks carry no position of their own,
// only its parse errors do), and error texts that give that place as line and column.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace zelm::json {

// Hands nlohmann's lexer one byte at a time and records how far it has read, so a
// handler can say where a duplicate key, a too-deep bracket or a value stands.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char** high) : p_(p), high_(high) {}

    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        *high_ = p_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char** high_;
};

// nlohmann's lexer takes a NUL byte for the end of the input, so whatever follows one would
// be dropped unseen: a file with a NUL after its first value would load as that value alone.
// The readers hand the lexer the text only up to the first NUL (this index; the text's size
// when it holds none) and refuse the NUL themselves with NUL_DETAIL. Outside a string it is
// a syntax error; inside one it is a raw control byte, which JSON refuses as well.
std::size_t nul_cut(std::string_view text);
inline constexpr std::string_view NUL_DETAIL = "不能有 NUL 字节";

// "第 L 行第 C 列" for the character holding byte `index`; lines end in LF, columns count
// characters, not bytes, so a column in Chinese text points where an editor shows it.
std::string location_text(std::string_view text, std::size_t index);

// "JSON 第 L 行第 C 列：detail".
std::string error_at(std::string_view text, std::size_t index, std::string_view detail);

// The description of an exception nlohmann-json threw, without its own prefix and
// position, made well-formed UTF-8.
std::string library_detail(const std::string& what);

}  // namespace zelm::json
