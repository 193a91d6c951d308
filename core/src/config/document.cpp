#include "config/document.h"

#include <iterator>
#include <new>

#include <nlohmann/json.hpp>

#include "util/utf8.h"

namespace zelm::config_document {
namespace {

// Hands nlohmann's lexer one byte at a time and records how far it has read: its SAX
// callbacks carry no position of their own, so this is how a value learns where it ends.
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

// nlohmann's messages read "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error ..."; the position is given again in our own form, so only the
// description is kept.
std::string library_detail(const std::string& what) {
    std::string_view d = what;
    if (d.starts_with("[")) {
        auto close = d.find("] ");
        if (close != std::string_view::npos) d.remove_prefix(close + 2);
    }
    if (d.starts_with("parse error")) {
        auto colon = d.find(": ");
        if (colon != std::string_view::npos) d.remove_prefix(colon + 2);
    }
    // "last read" quotes raw input, which may be ill-formed UTF-8; error texts end up in
    // the log, so they stay well-formed.
    return utf8::to_valid(d);
}

bool in_number(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

class Builder {
public:
    Builder(std::string_view text, const char** high, std::size_t max_depth)
        : text_(text), high_(high), max_depth_(max_depth) {}

    bool null() { return put(Node{}); }
    bool boolean(bool b) {
        Node n;
        n.kind = Node::Kind::Boolean;
        n.boolean = b;
        return put(std::move(n));
    }
    bool number_integer(std::int64_t v) {
        Node n;
        n.kind = Node::Kind::Integer;
        n.integer = v;
        return put_number(std::move(n));
    }
    bool number_unsigned(std::uint64_t v) {
        Node n;
        n.kind = Node::Kind::Unsigned;
        n.unsigned_value = v;
        return put_number(std::move(n));
    }
    bool number_float(double v, const std::string&) {
        Node n;
        n.kind = Node::Kind::Float;
        n.number = v;
        return put_number(std::move(n));
    }
    bool string(std::string& s) {
        Node n;
        n.kind = Node::Kind::String;
        n.make_body().text = std::move(s);
        return put(std::move(n));
    }
    bool binary(nlohmann::json::binary_t&) {
        // The JSON text form has no binary values; nlohmann only reports them for CBOR
        // and its kin.
        fail_at(last_read(), "不支持二进制值");
        return false;
    }

    bool start_object(std::size_t) { return open(Node::Kind::Object); }
    bool start_array(std::size_t) { return open(Node::Kind::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        Node& obj = *stack_.back();
        Member m;
        m.key = std::move(k);
        m.key_end = last_read();
        // Stays incomplete until its value arrives.
        m.value.complete = false;
        m.value.end = m.key_end;
        obj.make_body().members.push_back(std::move(m));
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // `position` counts the bytes read, the offending one included (at the end of the
        // input it counts one past the end).
        fail_at(position == 0 ? 0 : position - 1, library_detail(ex.what()));
        return false;
    }

    // After a break: every container still open, and a key still waiting for its value,
    // stays marked incomplete, ending where the text broke off.
    void mark_break() {
        const std::size_t at = consumed() == 0 ? 0 : consumed() - 1;
        for (Node* n : stack_) {
            n->complete = false;
            n->end = at;
        }
    }

    Document take() {
        Document d;
        if (has_root_) d.root = std::move(root_);
        d.syntax_error = std::move(error_);
        return d;
    }

    const std::string& error() const { return error_; }
    void fail_at(std::size_t index, std::string_view detail) {
        if (error_.empty()) error_ = error_at(text_, index, detail);
    }
    std::size_t consumed() const { return static_cast<std::size_t>(*high_ - text_.data()); }

private:
    std::size_t last_read() const { return consumed() == 0 ? 0 : consumed() - 1; }

    // Where the next value goes: the member named by the last key, the end of the open
    // array, or the root.
    Node* slot() {
        if (stack_.empty()) {
            has_root_ = true;
            return &root_;
        }
        Node& top = *stack_.back();
        if (top.kind == Node::Kind::Array) {
            auto& elements = top.make_body().elements;
            elements.emplace_back();
            return &elements.back();
        }
        return &top.body->members.back().value;
    }

    bool put(Node n) {
        n.end = last_read();
        *slot() = std::move(n);
        return true;
    }

    bool put_number(Node n) {
        // The lexer reads one byte past a number to see that it ended; the value ends at
        // its last digit.
        std::size_t at = consumed();
        if (at > 0 && !in_number(text_[at - 1])) --at;
        n.end = at == 0 ? 0 : at - 1;
        *slot() = std::move(n);
        return true;
    }

    bool open(Node::Kind kind) {
        if (stack_.size() >= max_depth_) {
            fail_at(last_read(), "嵌套超过 " + std::to_string(max_depth_) + " 层");
            return false;
        }
        Node* p = slot();
        *p = Node{};
        p->kind = kind;
        p->make_body();
        p->complete = false;
        p->end = last_read();
        // Only the innermost open container ever grows, so the pointers to the ones
        // around it stay valid.
        stack_.push_back(p);
        return true;
    }

    bool close() {
        Node* n = stack_.back();
        n->complete = true;
        n->end = last_read();
        stack_.pop_back();
        return true;
    }

    std::string_view text_;
    const char** high_;
    std::size_t max_depth_;
    Node root_;
    bool has_root_ = false;
    std::vector<Node*> stack_;
    std::string error_;
};

std::string location_text(std::string_view text, std::size_t index) {
    if (index > text.size()) index = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = 1 + utf8::char_count(text.substr(line_start, index - line_start));
    // A byte inside a multi-byte character counts as the character it belongs to.
    if (index < text.size() && !utf8::is_boundary(text, index) && column > 1) --column;
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

}  // namespace

namespace {
const NodeBody& empty_body() {
    static const NodeBody body;
    return body;
}
}  // namespace

const std::string& Node::text() const { return body ? body->text : empty_body().text; }
const std::vector<Node>& Node::elements() const { return body ? body->elements : empty_body().elements; }
const std::vector<Member>& Node::members() const { return body ? body->members : empty_body().members; }
NodeBody& Node::make_body() {
    if (!body) body = std::make_unique<NodeBody>();
    return *body;
}

std::string error_at(std::string_view text, std::size_t index, std::string_view detail) {
    std::string out = "JSON ";
    out += location_text(text, index);
    out += "：";
    out += detail;
    return out;
}

Document parse(std::string_view text, std::size_t max_depth) {
    const char* high = text.data();
    Builder builder(text, &high, max_depth);
    // nlohmann would skip a byte-order mark silently, which would let a second one through
    // after the caller took the first off.
    if (text.starts_with("\xEF\xBB\xBF")) {
        builder.fail_at(0, "不接受字节顺序标记（BOM）");
        return builder.take();
    }
    try {
        CountingIterator first(text.data(), &high);
        CountingIterator last(text.data() + text.size(), &high);
        bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
        if (!ok) {
            builder.fail_at(builder.consumed(), "无法解析");
            builder.mark_break();
        }
    } catch (const std::bad_alloc&) {
        builder.fail_at(builder.consumed(), "JSON 过大，内存不足");
        builder.mark_break();
    } catch (const std::exception& e) {
        builder.fail_at(builder.consumed(), "无法解析：" + library_detail(e.what()));
        builder.mark_break();
    }
    return builder.take();
}

}  // namespace zelm::config_document
