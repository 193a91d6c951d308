#include "json/tree.h"

#include <vector>

namespace zelm::json {

void write_value(Writer& w, const Value& root) {
    // Iterative, like the reader: a tree as deep as the reader allows must not cost one
    // stack frame per level here either, and trees built in code have no depth limit.
    struct Frame {
        const Value* container;
        Value::const_iterator next;
    };
    std::vector<Frame> frames;
    auto emit = [&](const Value& v) {
        switch (v.type()) {
            case Value::value_t::object:
                w.begin_object();
                frames.push_back({&v, v.cbegin()});
                return;
            case Value::value_t::array:
                w.begin_array();
                frames.push_back({&v, v.cbegin()});
                return;
            case Value::value_t::null:
            case Value::value_t::discarded:
            case Value::value_t::binary: w.null(); return;
            case Value::value_t::boolean: w.boolean(v.get<bool>()); return;
            case Value::value_t::number_integer: w.integer(v.get<std::int64_t>()); return;
            case Value::value_t::number_unsigned: w.unsigned_integer(v.get<std::uint64_t>()); return;
            case Value::value_t::number_float: w.number(v.get<double>()); return;
            case Value::value_t::string: w.string(v.get_ref<const std::string&>()); return;
        }
    };
    emit(root);
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.container->cend()) {
            if (f.container->is_object()) {
                w.end_object();
            } else {
                w.end_array();
            }
            frames.pop_back();
            continue;
        }
        auto it = f.next++;
        if (f.container->is_object()) w.key(it.key());
        emit(*it);  // may push a frame; `f` is not used after this
    }
}

std::string to_text(const Value& v, Layout layout) {
    Writer w(layout);
    write_value(w, v);
    return w.take();
}

}  // namespace zelm::json
