#include <string>
#include <vector>

#include "prefs_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    return zelm::prefs_main(args);
}
