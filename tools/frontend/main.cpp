// zelm-frontend: stands in for the text-service front end on the server pipe.
//   zelm-frontend [--timeout MS] script [FILE]      runs a script (standard input without FILE)
//   zelm-frontend [--timeout MS] bench [--rounds N] INPUT...
// See script.h for the actions and the output.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "script.h"

namespace {

// Returns the exit status for wrong usage, 2, so that main can print and leave in one statement; a
// failed bench run ends with 1 instead.
int usage(const std::string& message) {
    std::cerr << "zelm-frontend: " << message << "\n"
              << "usage: zelm-frontend [--timeout MS] script [FILE]\n"
              << "       zelm-frontend [--timeout MS] bench [--rounds N] INPUT...\n";
    return 2;
}

// Accepts 0 to 100,000,000 and leaves `out` untouched on failure. stol throws when there is no
// number or it does not fit a long, hence the catch.
bool parse_count(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        long v = std::stol(text, &used);
        // stol stops at the first character it cannot use, so "10ms" gives 10 with used = 2 of 4
        // and is refused here.
        if (used != text.size() || v < 0 || v > 100'000'000) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    zelm::platform::prepare_standard_streams();
    std::vector<std::string> args(argv + 1, argv + argc);
    zelm::frontend::ScriptOptions options;
    std::size_t i = 0;
    // Looked for only ahead of the command; behind it the same word would be taken as a script
    // file or a bench input.
    if (i < args.size() && args[i] == "--timeout") {
        if (i + 1 >= args.size() || !parse_count(args[i + 1], options.timeout_ms)) return usage("--timeout needs milliseconds");
        i += 2;
    }
    if (i >= args.size()) return usage("no command given");
    const std::string command = args[i++];
    if (command == "script") {
        // One argument may be left over, the file name; without it the script is read from
        // standard input.
        if (i + 1 < args.size()) return usage("script takes one file at most");
        if (i < args.size()) {
            std::ifstream file(args[i]);
            if (!file) return usage("cannot read " + args[i]);
            return zelm::frontend::run_script(file, std::cout, options);
        }
        return zelm::frontend::run_script(std::cin, std::cout, options);
    }
    if (command == "bench") {
        int rounds = 1;
        if (i < args.size() && args[i] == "--rounds") {
            // The test for a following argument must come first, as it guards args[i + 1].
            // parse_count lets 0 through, so the lower bound is tested here.
            if (i + 1 >= args.size() || !parse_count(args[i + 1], rounds) || rounds < 1) return usage("--rounds needs a count");
            i += 2;
        }
        // Everything left counts as input, also words that begin with dashes.
        std::vector<std::string> inputs(args.begin() + static_cast<long>(i), args.end());
        if (inputs.empty()) return usage("bench needs inputs");
        auto result = zelm::frontend::run_bench(inputs, rounds, options);
        if (!result) {
            std::cerr << "zelm-frontend: " << result.error() << "\n";
            return 1;
        }
        // The figures go to standard output on one line and errors to standard error, so a caller
        // can read the result without sorting out messages.
        std::cout << "keys=" << result->keys << " p50_us=" << result->p50_us << " p99_us=" << result->p99_us
                  << " max_us=" << result->max_us << "\n";
        return 0;
    }
    return usage("unknown command " + command);
}
