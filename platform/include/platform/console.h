#pragma once
// Standard error: whether it leads anywhere, where it goes, and whole-line writes to it.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

// Writes `line` and a line feed to standard error in a single write call, so lines
// from several threads or processes never interleave.
void write_stderr_line(std::string_view line);

// Call first in main, before anything opens a file. Notes whether standard error leads
// anywhere: it does not when it is closed or the null device (on Windows: when the
// standard-error handle is null or invalid). Then fills closed standard descriptors 0–2
// with the null device, so that no file opened later (a lock file, a store) takes their
// numbers and receives log lines.
void prepare_standard_streams();

// What prepare_standard_streams noted; when it has not run, standard error is looked at now.
bool standard_error_usable();

// Sends standard error, from now on and for the programs started later, to the end of
// `file` (created owner-only when missing).
Result<void> redirect_standard_error(const std::filesystem::path& file);

}  // namespace zelm::platform
