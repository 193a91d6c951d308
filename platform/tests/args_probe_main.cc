// Test helper started as a real child process by the command-line tests.
//   zelm-args-probe FILE ARG…   writes each ARG to FILE as "<byte count>:<bytes>\n", so the
//                               test sees exactly what arrived, spaces, quotes and all
#include <string>

#include "platform/files.h"
#include "platform/path_text.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string out;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        out += std::to_string(arg.size()) + ":" + arg + "\n";
    }
    auto ok = zelm::platform::replace_file(zelm::platform::path_from_utf8(argv[1]), out);
    return ok ? 0 : 1;
}
