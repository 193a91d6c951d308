#pragma once
// config.json as a tree that keeps what the record readers need and a general JSON value
// tree throws away: every member in the order it stands, a key given twice included (only
// a key that a record knows may not repeat, and a repeated unknown key is skipped like any
// unknown key), and the place of every value, so each error text can say where the problem
// stands.
//
// A text that breaks off, or nests deeper than the limit, still gives the tree read up to
// that point, with the containers left open marked incomplete: a reader that walks it
// meets every problem that stands before the break in the order the text has it, and
// reports the break itself only when nothing earlier was wrong.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::config_document {

inline constexpr std::size_t MAX_DEPTH = 128;

struct Member;
struct Node;

// What only texts and containers need, kept apart so that a number or a boolean costs a
// few words: a file of a million numbers under a key nobody reads must not cost gigabytes.
struct NodeBody {
    std::string text;              // String, escapes decoded
    std::vector<Node> elements;    // Array
    std::vector<Member> members;   // Object, in text order
};

struct Node {
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

    Kind kind = Kind::Null;
    // False for a container that the text left open, and for the value of a key whose
    // value never came.
    bool complete = true;
    bool boolean = false;
    union {
        std::int64_t integer = 0;      // Integer: a negative whole number (or -0)
        std::uint64_t unsigned_value;  // Unsigned: a whole number from 0 up
        double number;                 // Float: written with a fraction or an exponent
    };
    // Byte offset of the value's last byte (a container's closing bracket; for an
    // incomplete one, where the text broke off).
    std::size_t end = 0;
    std::unique_ptr<NodeBody> body;  // String, Array and Object only

    const std::string& text() const;
    const std::vector<Node>& elements() const;
    const std::vector<Member>& members() const;
    NodeBody& make_body();
};

struct Member {
    std::string key;  // escapes decoded
    std::size_t key_end = 0;  // byte offset of the key's closing quotation mark
    Node value;
};

struct Document {
    // None when the text broke off before any value began.
    std::optional<Node> root;
    // The first syntax problem (or the depth limit), with its line and column; empty when
    // the text is one well-formed JSON value with nothing but white space after it.
    std::string syntax_error;
};

// Never fails as such: problems go into `syntax_error`. A leading byte-order mark is a
// syntax problem (file readers take it off first).
Document parse(std::string_view text, std::size_t max_depth = MAX_DEPTH);

}  // namespace zelm::config_document
