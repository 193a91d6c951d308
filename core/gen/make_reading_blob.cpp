// zelm-make-reading-blob READINGS FREQ OUT: writes OUT, the compact form of the reading
// tables (pinyin/reading_blob.h) made from the table of Mandarin readings READINGS and the
// reading-frequency text FREQ. The build runs it and links OUT into the programs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pinyin/reading_blob.h"

namespace {

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zelm-make-reading-blob READINGS FREQ OUT\n");
        return 2;
    }
    std::string readings, freq;
    if (!read_file(argv[1], readings) || !read_file(argv[2], freq)) {
        std::fprintf(stderr, "zelm-make-reading-blob: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const std::string blob = zelm::make_reading_blob(readings, freq);
    // The programs open the form they link in without walking every entry; it is checked
    // here, once, instead.
    if (!zelm::ReadingBlob::open(blob)) {
        std::fprintf(stderr, "zelm-make-reading-blob: the form made from %s and %s does not hold\n", argv[1], argv[2]);
        return 1;
    }
    // Written beside the target and renamed, so a stopped build never leaves half a table.
    const std::filesystem::path out(argv[3]);
    const std::filesystem::path tmp = out.string() + ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file.write(blob.data(), static_cast<std::streamsize>(blob.size()));
        if (!file) {
            std::fprintf(stderr, "zelm-make-reading-blob: cannot write %s\n", tmp.string().c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "zelm-make-reading-blob: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
