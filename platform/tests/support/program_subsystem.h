#pragma once
// The subsystem a Windows program file's header names: 2 for a GUI program (no console
// window of its own), 3 for a console program; 0 when the file is no such program. Read
// from the file itself, so a test sees what the build made, whatever the system under it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelm::testing {

inline unsigned program_subsystem(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    char dos[0x40] = {};
    if (!in.read(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return 0;
    std::uint32_t pe_at = 0;
    std::copy_n(dos + 0x3C, 4, reinterpret_cast<char*>(&pe_at));
    // The signature, the 20-byte file header, then the optional header, whose subsystem
    // field lies at offset 68 in both its 32- and 64-bit forms.
    char head[4 + 20 + 70] = {};
    in.seekg(pe_at);
    if (!in.read(head, sizeof head) || std::string(head, 4) != std::string("PE\0\0", 4)) return 0;
    std::uint16_t subsystem = 0;
    std::copy_n(head + 4 + 20 + 68, 2, reinterpret_cast<char*>(&subsystem));
    return subsystem;
}

}  // namespace zelm::testing
