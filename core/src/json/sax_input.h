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

// "第 L 行第 C 列" for the character holding byte `index`; lines end in LF, columns count
// characters, not bytes, so a column in Chinese text points where an editor shows it.
std::string location_text(std::string_view text, std::size_t index);

// "JSON 第 L 行第 C 列：detail".
std::string error_at(std::string_view text, std::size_t index, std::string_view detail);

// The description of an exception nlohmann-json threw, without its own prefix and
// position, made well-formed UTF-8.
std::string library_detail(const std::string& what);

}  // namespace zelm::json
