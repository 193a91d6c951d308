#pragma once
// What zelm-sigcheck reads of an installer file: the signature status, the product version
// and the signer's subject, as Get-AuthenticodeSignature and the file's version resource
// give them on Windows.
//
// The file is PAYLOAD, VERSION (text), SIG, the byte lengths of VERSION and of SIG as
// 32-bit little-endian numbers, and "ZSIG". SIG is a detached DER CMS SignedData over
// PAYLOAD followed by VERSION, so the version is signed along with the program. It is
// trusted when it verifies and its signer's certificate chains to the given authority
// (for any key purpose).
#include <filesystem>
#include <string>

namespace zelm::sigcheck {

enum class SignatureStatus { Valid, NotSigned, HashMismatch, NotTrusted, UnknownError };

struct SignatureReport {
    SignatureStatus status = SignatureStatus::UnknownError;
    std::string version;  // from the trailer; empty without one
    std::string subject;  // the signer's name, "CN=…, O=…, C=…"; empty when unknown
};

std::string status_name(SignatureStatus status);

SignatureReport check_installer(const std::filesystem::path& installer, const std::filesystem::path& ca_file);

// "STATUS|VERSION|SUBJECT".
std::string report_line(const SignatureReport& report);

}  // namespace zelm::sigcheck
