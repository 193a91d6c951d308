#include "config/document.h"

#include <iterator>
#include <new>

#include <nlohmann/json.hpp>

#include "json/sax_input.h"
#include "util/utf8.h"

namespace zelm::config_document {
namespace {

using json::CountingIterator;
using json::library_detail;
using json::error_at;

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
        if (!error_.empty()) return;
        error_ = error_at(text_, index, detail);
        error_index_ = index;
    }
    // A NUL where the lexer stopped: the text read well up to it, or ran out right there.
    void refuse_nul_at(std::size_t cut) {
        if (!error_.empty() && error_index_ < cut) return;
        error_.clear();
        fail_at(cut, json::NUL_DETAIL);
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
    std::size_t error_index_ = 0;
};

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

Document parse(std::string_view text, std::size_t max_depth) {
    const char* high = text.data();
    Builder builder(text, &high, max_depth);
    // nlohmann would skip a byte-order mark silently, which would let a second one through
    // after the caller took the first off.
    if (text.starts_with("\xEF\xBB\xBF")) {
        builder.fail_at(0, "不接受字节顺序标记（BOM）");
        return builder.take();
    }
    const std::size_t cut = json::nul_cut(text);
    try {
        CountingIterator first(text.data(), &high);
        CountingIterator last(text.data() + cut, &high);
        bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
        if (!ok) {
            builder.fail_at(builder.consumed(), "无法解析");
            builder.mark_break();
        }
        if (cut < text.size()) builder.refuse_nul_at(cut);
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
