#pragma once
// gzip encoding of reply bodies (the gzip fault knob) and of test bodies.
#include <string>
#include <string_view>

namespace zelm::devserver {

std::string gzip_bytes(std::string_view plain);

}  // namespace zelm::devserver
