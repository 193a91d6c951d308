#pragma once
// One log line per call on standard error, tagged by the part of the system that writes
// it, e.g. log_line("[CONFIG] ", "配置已保存"). The tag and text are written in one write
// call followed by LF; a CR or LF inside them is written as the escape \r or \n, so one call
// is always exactly one line.
#include <string_view>

namespace zelm {

void log_line(std::string_view tag, std::string_view text);

}  // namespace zelm
