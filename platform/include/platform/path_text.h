#pragma once
// Paths and the UTF-8 text the program keeps: a path made from a string (a program
// argument, a setting) and a path shown in a message. A plain std::filesystem::path from a
// std::string takes the system's narrow code page on Windows, which garbles every
// non-ASCII name; these always mean UTF-8.
#include <filesystem>
#include <string>
#include <string_view>

namespace zelm::platform {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace zelm::platform
