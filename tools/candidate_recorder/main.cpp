// zelm-candidate: the candidate-window recorder that stands in for the candidate window
// (see recorder.h). Started by the server with the pipe name as its only argument.
#include <string>

#include "platform/console.h"
#include "recorder.h"

int main(int argc, char** argv) {
    zelm::platform::prepare_standard_streams();
    std::string why;
    auto options = zelm::recorder::options_from(argc, argv, &why);
    if (!options) {
        zelm::platform::write_stderr_line("zelm-candidate: " + why);
        return 2;
    }
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) arguments += " ";
        arguments += argv[i];
    }
    return zelm::recorder::run_recorder(*options, arguments);
}
