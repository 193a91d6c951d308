/*
 * Polls for the record file in 10 ms sleeps, then splits whatever it holds into lines, so a wait
 * that runs out gives an empty list.
 */
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "url_opener.h"

namespace zelm::testing {

std::vector<std::string> lines_of_file(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const std::string text = platform::read_file(file).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // Without a further newline the count reaches past the end and substr clips it: "a\nb"
        // gives a and b.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> UrlOpenerStandIn::opened(int wait_ms) const {
    for (int i = 0; i < wait_ms / 10 && !std::filesystem::exists(record_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines_of_file(record_);
}

}  // namespace zelm::testing
