/*
 * Turns the release manifest's JSON into typed records in one pass, without building a document
 * tree, and offers the small rules for choosing a release and judging its address and checksum.
 * read_manifest refuses a byte-order mark and NUL first, then lets the parser send events to
 * ManifestBuilder. There a stack of frames follows the open records, while a counter follows
 * brackets inside values nobody asked for. The first handler to return false ends the parse, and
 * its message becomes the result. Address and checksum are stored as they come; their checks are
 * separate functions.
 */
#include "manifest.h"

#include <array>
#include <cstddef>
#include <new>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/sax_input.h"

namespace zelm::updater {
namespace {

using Json = nlohmann::json;

// Brackets deeper than this (skipped values included) make the document unreadable, so a
// hostile document cannot run the parser's stack down.
constexpr std::size_t MAX_DEPTH = 128;

// Says which record a Frame fills, and so which type its untyped target pointer really has.
enum class Kind { Manifest, Release, Downloads, Item };

// The keys of each record, in the order of its fields; a bit per key marks it seen.
struct KeyList {
    // A key's index is also its bit in seen and its value in pending. Names past count are empty
    // and never compared.
    std::array<std::string_view, 3> names;
    std::size_t count;
    unsigned required;  // bit i: key i must be there
};

// The handlers compare pending with literal indexes, such as 1 for "windows", so reordering names
// here means changing them too. For Item, 0b011 requires url and checksum and leaves size
// optional.
constexpr KeyList keys_of(Kind kind) {
    switch (kind) {
        case Kind::Manifest: return {{"latest", "windows"}, 2, 0b01};
        case Kind::Release: return {{"version", "downloads"}, 2, 0b11};
        case Kind::Downloads: return {{"exe"}, 1, 0b0};
        case Kind::Item: return {{"url", "checksum", "size"}, 3, 0b011};
    }
    return {{}, 0, 0};
}

constexpr const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Manifest: return "Manifest";
        case Kind::Release: return "Release";
        case Kind::Downloads: return "Downloads";
        case Kind::Item: return "Item";
    }
    return "";
}

constexpr int SKIP = -1;  // the value of a key this view does not list
constexpr int NONE = -2;  // no key read yet in this object

// One open record: where its fields go, which keys it has seen, and which key's value
// comes next.
struct Frame {
    // Decides how target may be cast. Targets point into the builder's manifest_, which must
    // therefore stay in place until parsing is over.
    Kind kind;
    void* target;
    unsigned seen = 0;
    int pending = NONE;
};

// Builds the Manifest straight from nlohmann's SAX events: only listed keys reach a field,
// and every other value is walked over without being kept.
class ManifestBuilder {
public:
    // Keeps only a view and a pointer, so the text and the high mark must outlive the builder.
    ManifestBuilder(std::string_view text, const char** high) : text_(text), high_(high) {}

    bool null() {
        if (skipping()) return true;
        Frame* f = value_frame();
        if (f == nullptr) return wrong("null");
        if (f->pending == SKIP) return true;
        // Null stands for "none" only where the record allows none.
        if (f->kind == Kind::Manifest && f->pending == 1) return true;
        if (f->kind == Kind::Downloads && f->pending == 0) return true;
        // So "latest": null fails, and so does "size": null, although size may be left out
        // altogether.
        return wrong("null");
    }
    // The parser reports integers without a minus sign through number_unsigned, and those too
    // large for 64 bits as floats, so number_integer and number_float never carry a usable size.
    bool boolean(bool) { return scalar("布尔值"); }
    bool number_integer(Json::number_integer_t) { return scalar("负数"); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar("非 u64 整数的数字"); }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (skipping()) return true;
        Frame* f = value_frame();
        if (f == nullptr) return wrong("数字");
        if (f->pending == SKIP) return true;
        if (f->kind == Kind::Item && f->pending == 2) {
            static_cast<Item*>(f->target)->size = v;
            return true;
        }
        return wrong("数字");
    }
    bool string(Json::string_t& s) {
        if (skipping()) return true;
        Frame* f = value_frame();
        if (f == nullptr) return wrong("字符串");
        if (f->pending == SKIP) return true;
        if (f->kind == Kind::Release && f->pending == 0) {
            static_cast<Release*>(f->target)->version = std::move(s);
            return true;
        }
        if (f->kind == Kind::Item && (f->pending == 0 || f->pending == 1)) {
            auto* item = static_cast<Item*>(f->target);
            (f->pending == 0 ? item->url : item->checksum) = std::move(s);
            return true;
        }
        return wrong("字符串");
    }
    bool binary(Json::binary_t&) { return fault("不支持二进制值"); }

    bool start_object(std::size_t) {
        // Counted before anything else, because end_object lowers the depth for skipped objects as
        // well.
        if (!deeper()) return false;
        if (skipping()) {
            ++skip_depth_;
            return true;
        }
        if (frames_.empty()) {
            // The stack is empty again once the root object closes, so started_ is what tells a
            // second root from the first.
            if (started_) return fault("第二个文档");
            started_ = true;
            frames_.push_back(Frame{Kind::Manifest, &manifest_});
            return true;
        }
        Frame& f = frames_.back();
        if (f.pending == SKIP) {
            // No frame is pushed for an unlisted value; the matching end_object brings the counter
            // back to 0.
            skip_depth_ = 1;
            return true;
        }
        void* target = nullptr;
        Kind kind{};
        switch (f.kind) {
            case Kind::Manifest: {
                auto* m = static_cast<Manifest*>(f.target);
                if (f.pending == 0) {
                    target = &m->latest;
                } else {
                    // Creating the value here, before its keys are read, is enough to make
                    // choose_release prefer it. An empty "windows" object does not pass as absent:
                    // it fails in end_object for its missing keys.
                    target = &m->windows.emplace();
                }
                kind = Kind::Release;
                break;
            }
            case Kind::Release:
                if (f.pending != 1) return wrong("对象");
                target = &static_cast<Release*>(f.target)->downloads;
                kind = Kind::Downloads;
                break;
            case Kind::Downloads:
                // Needs no test of pending: Downloads lists one key, and SKIP was handled above.
                target = &static_cast<Downloads*>(f.target)->exe.emplace();
                kind = Kind::Item;
                break;
            case Kind::Item: return wrong("对象");
        }
        // The push may move the stack's storage and leave f dangling, so f is not used after it.
        frames_.push_back(Frame{kind, target});
        return true;
    }

    bool key(Json::string_t& k) {
        if (skipping()) return true;
        Frame& f = frames_.back();
        const KeyList keys = keys_of(f.kind);
        // Assumed unlisted until a name matches. Repeats are refused for listed keys only; an
        // unlisted key may appear twice.
        f.pending = SKIP;
        for (std::size_t i = 0; i < keys.count; ++i) {
            if (k != keys.names[i]) continue;
            if (f.seen & (1u << i)) return fault(std::string(kind_name(f.kind)) + " 的键 \"" + k + "\" 重复出现");
            f.seen |= 1u << i;
            f.pending = static_cast<int>(i);
            break;
        }
        return true;
    }

    bool end_object() {
        --depth_;
        if (skipping()) {
            --skip_depth_;
            return true;
        }
        const Frame f = frames_.back();
        frames_.pop_back();
        const KeyList keys = keys_of(f.kind);
        for (std::size_t i = 0; i < keys.count; ++i) {
            // An Item with url and size has seen 0b101; against the required 0b011, bit 1 is
            // missing, so "checksum" is named in the error.
            if ((keys.required & (1u << i)) && !(f.seen & (1u << i))) {
                return fault(std::string(kind_name(f.kind)) + " 缺少键 \"" + std::string(keys.names[i]) + "\"");
            }
        }
        return true;
    }

    bool start_array(std::size_t) {
        if (!deeper()) return false;
        if (skipping()) {
            ++skip_depth_;
            return true;
        }
        Frame* f = value_frame();
        // No listed key takes an array, so one is accepted only under an unlisted key, and never
        // as the root.
        if (f == nullptr || f->pending != SKIP) return wrong("数组");
        skip_depth_ = 1;
        return true;
    }

    bool end_array() {
        --depth_;
        // Cannot drop below zero, since start_array either raised the counter or ended the parse.
        --skip_depth_;  // arrays are only ever walked over
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // The parser's position counts the characters read, so the offending one lies one before
        // it; 0 is kept from wrapping.
        error_ = json::error_at(text_, position == 0 ? 0 : position - 1, json::library_detail(ex.what()));
        return false;
    }

    const std::string& error() const { return error_; }
    // Moves the result out, so it is meant to be called once, after a successful parse.
    Manifest take() { return std::move(manifest_); }

private:
    bool skipping() const { return skip_depth_ > 0; }

    // The record that the next value belongs to; none at the top level, where only the
    // Manifest object may stand.
    Frame* value_frame() { return frames_.empty() ? nullptr : &frames_.back(); }

    bool scalar(const char* what) {
        if (skipping()) return true;
        Frame* f = value_frame();
        if (f != nullptr && f->pending == SKIP) return true;
        return wrong(what);
    }

    bool deeper() {
        // Depth 128 still passes; the 129th open bracket fails.
        if (++depth_ > MAX_DEPTH) return fault("嵌套超过 " + std::to_string(MAX_DEPTH) + " 层");
        return true;
    }

    // With a frame open, pending must be a real index, because it picks the name. Callers deal
    // with SKIP first, and the parser sends a key before any value in an object.
    bool wrong(const char* what) {
        if (frames_.empty()) return fault(std::string("文档须为对象，实为") + what);
        const Frame& f = frames_.back();
        return fault(std::string(kind_name(f.kind)) + " 的键 \"" + std::string(keys_of(f.kind).names[f.pending]) +
                     "\" 不能是" + what);
    }

    bool fault(const std::string& detail) {
        // The position is how far the input had been read when the event came, not where the value
        // began.
        error_ = json::error_at(text_, static_cast<std::size_t>(*high_ - text_.data()), detail);
        return false;
    }

    std::string_view text_;
    const char** high_;
    Manifest manifest_;
    std::vector<Frame> frames_;
    // Brackets open inside an unlisted value; while above zero, the handlers ignore content.
    std::size_t skip_depth_ = 0;
    // All open brackets, skipped ones included.
    std::size_t depth_ = 0;
    bool started_ = false;
    std::string error_;
};

}  // namespace

Result<Manifest> read_manifest(std::string_view text) {
    // nlohmann's lexer would step over a byte-order mark, which is no white space.
    if (text.starts_with("\xEF\xBB\xBF")) return fail(json::error_at(text, 0, "不接受字节顺序标记（BOM）"));
    const std::size_t cut = json::nul_cut(text);
    if (cut < text.size()) return fail(json::error_at(text, cut, json::NUL_DETAIL));
    const char* high = text.data();
    ManifestBuilder builder(text, &high);
    try {
        json::CountingIterator first(text.data(), &high);
        json::CountingIterator last(text.data() + text.size(), &high);
        const bool ok = Json::sax_parse(first, last, &builder, Json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
        if (!ok) {
            // A handler's own message names the record and key, so it goes ahead of the general
            // one.
            if (!builder.error().empty()) return fail(builder.error());
            return fail(json::error_at(text, static_cast<std::size_t>(high - text.data()), "无法解析"));
        }
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it.
        return fail("更新清单过大，内存不足");
    } catch (const std::exception& e) {
        return fail(json::library_detail(e.what()));
    }
    return builder.take();
}

// The reference points into manifest, which must outlive it. A "windows" release wins even when it
// has no exe; there is no falling back to latest.
const Release& choose_release(const Manifest& manifest) { return manifest.windows ? *manifest.windows : manifest.latest; }

// Removes one lower-case prefix and returns a view into the caller's text. It has to run before
// is_valid_checksum_text, which refuses the 71 characters of a prefixed checksum.
std::string_view strip_checksum_prefix(std::string_view checksum) {
    if (checksum.starts_with("sha256:")) checksum.remove_prefix(7);
    return checksum;
}

// Compared byte for byte, so an address that differs from the prefix only in letter case is
// refused.
bool is_valid_installer_address(std::string_view url, std::string_view prefix) { return url.starts_with(prefix); }

// 64 digits spell the 32 bytes of a SHA-256 hash. Upper-case digits are refused, not converted.
bool is_valid_checksum_text(std::string_view checksum) {
    return checksum.size() == 64 && checksum.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace zelm::updater
