#pragma once
// The signature check of a downloaded installer: the program that reads its signature
// (PowerShell's Get-AuthenticodeSignature on Windows, zelm-sigcheck here) prints one line,
// "STATUS|VERSION|SUBJECT", and the run judges it.
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm::updater {

// What PowerShell runs: the installer's path comes in ZELM_SETUP.
inline constexpr std::string_view SIGNATURE_SCRIPT =
    "$f = $env:ZELM_SETUP; $s = Get-AuthenticodeSignature -LiteralPath $f; '{0}|{1}|{2}' -f $s.Status, "
    "(Get-Item -LiteralPath $f).VersionInfo.ProductVersion, $s.SignerCertificate.Subject";

// Judges the checker's standard output (UTF-8, ill-formed sequences read as U+FFFD, white
// space at both ends dropped): three fields split at "|" (not trimmed), the first exactly
// "Valid", each of `signer_parts` equal to one of the ", "-separated parts of the third,
// and the second byte for byte `version`. The failure is the run's text for it.
Result<void> judge_signature_output(std::string_view output, const std::vector<std::string>& signer_parts,
                                    std::string_view version);

}  // namespace zelm::updater
