// Test helper that stands in for the user's web browser on Windows (see
// tests/support/url_opener.h).
//   zelm-opener-probe FILE ADDRESS   adds ADDRESS to FILE as a line of its own, replacing
//                                    the file whole
#include <string>

#include "platform/files.h"
#include "platform/path_text.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto file = zelm::platform::path_from_utf8(argv[1]);
    std::string text = zelm::platform::read_file(file).value_or("");
    text += std::string(argv[2]) + "\n";
    return zelm::platform::replace_file(file, text) ? 0 : 1;
}
