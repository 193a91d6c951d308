// zelm-build-store: builds the shipped store from the committed tables of data/.
//   zelm-build-store --data DIR --out FOLDER
// reads DIR/wubi86.txt, DIR/wubi98.txt and DIR/pinyin_words.txt (the word-frequency list
// is the one built into the programs) and writes FOLDER/data.mdb.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "build_store.h"
#include "code_tables.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace {

using namespace zelm;
using namespace zelm::store_builder;

// Returns the exit code for a wrong command line, 2, which keeps it apart from the 1 that run()
// returns when reading or building fails.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "zelm-build-store: %s\nusage: zelm-build-store --data DIR --out FOLDER\n", message.c_str());
    return 2;
}

// A read error gets the file name here; a parse error already carries it, because the name is
// passed to the parser as its source.
Result<CodeTable> read_table(const std::filesystem::path& file, bool pinyin) {
    auto text = platform::read_file(file);
    if (!text) return fail(file.string() + ": " + text.error());
    return pinyin ? parse_pinyin_table(*text, file.string()) : parse_wubi_table(*text, file.string());
}

int run(const std::filesystem::path& data, const std::filesystem::path& out) {
    BuildInput input;
    struct Source {
        const char* file;
        bool pinyin;
        CodeTable* table;
    };
    // All three tables are read and parsed before the build starts, so a damaged one ends the
    // program while the output folder is still untouched.
    for (const Source& s : {Source{"wubi86.txt", false, &input.wubi86}, Source{"wubi98.txt", false, &input.wubi98},
                            Source{"pinyin_words.txt", true, &input.pinyin}}) {
        auto table = read_table(data / s.file, s.pinyin);
        if (!table) {
            std::fprintf(stderr, "zelm-build-store: %s\n", table.error().c_str());
            return 1;
        }
        *s.table = std::move(*table);
    }
    auto report = build_shipped_store(input, out);
    if (!report) {
        std::fprintf(stderr, "zelm-build-store: %s\n", report.error().c_str());
        return 1;
    }
    // The casts make the 64-bit counts match %llu on platforms where std::uint64_t is unsigned
    // long.
    std::printf(
        "zelm-build-store: %s: wubi86 %llu keys, wubi98 %llu keys, pinyin %llu keys, frequency %llu words, "
        "jianpin %llu keys, pinyin_table %u, %llu bytes\n",
        zelm::platform::path_to_utf8(out / "data.mdb").c_str(), static_cast<unsigned long long>(report->wubi86_keys),
        static_cast<unsigned long long>(report->wubi98_keys), static_cast<unsigned long long>(report->pinyin_keys),
        static_cast<unsigned long long>(report->frequency_words),
        static_cast<unsigned long long>(report->jianpin_keys), report->pinyin_table,
        static_cast<unsigned long long>(report->file_bytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::filesystem::path data;
    std::filesystem::path out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help") {
            std::printf("usage: zelm-build-store --data DIR --out FOLDER\n");
            return 0;
        }
        // An option takes the next argument as its value, whatever it looks like, and a repeated
        // option overwrites the earlier value. "--data" as the last argument has no value, fails
        // this test and ends in the usage error below.
        if ((args[i] == "--data" || args[i] == "--out") && i + 1 < args.size()) {
            (args[i] == "--data" ? data : out) = zelm::platform::path_from_utf8(args[i + 1]);
            ++i;
            continue;
        }
        return usage_error("unknown or incomplete argument " + args[i]);
    }
    // An empty path stands for "not given", so an option followed by an empty string is refused
    // here as well.
    if (data.empty() || out.empty()) return usage_error("--data and --out are both needed");
    return run(data, out);
}
