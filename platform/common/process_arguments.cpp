/*
 * Looks through the program's path, the arguments, the raw last argument and the environment in
 * that order, and returns the text for the first NUL it meets.
 */
#include "process_arguments.h"

#include <algorithm>
#include <string_view>

#include "platform/path_text.h"

namespace zelm::platform::process_rules {

namespace {

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<std::string> refused_start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options) {
    // The native form is wchar_t on Windows and char on POSIX, so the zero is built from the
    // path's own character type.
    const auto& native = program.native();
    using Char = std::filesystem::path::value_type;
    if (std::find(native.begin(), native.end(), Char{0}) != native.end()) {
        return "无法启动程序: 程序路径里有 NUL 字符";
    }
    // Built only once the path has passed, because its file name goes into every later text.
    const std::string cannot = "无法启动 " + path_to_utf8(program.filename()) + ": ";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Counted from 1: a NUL in args[0] is reported as argument 1.
        if (has_nul(args[i])) return cannot + "第 " + std::to_string(i + 1) + " 个参数里有 NUL 字符";
    }
    if (options.raw_last_argument && has_nul(*options.raw_last_argument)) {
        return cannot + "最后一个参数里有 NUL 字符";
    }
    for (const auto& variable : options.environment) {
        // The name may be shown; the value is not.
        if (has_nul(variable.name)) return cannot + "环境变量的名字里有 NUL 字符";
        // The name passed the check above, so it can be repeated here without carrying a NUL.
        if (has_nul(variable.value)) return cannot + "环境变量 " + variable.name + " 的值里有 NUL 字符";
    }
    return std::nullopt;
}

}  // namespace zelm::platform::process_rules
