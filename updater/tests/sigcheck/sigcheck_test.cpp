// zelm-sigcheck as the run starts it: a real child with ZELM_SETUP in its environment, its
// one line read from its standard output, against installers signed in the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "scratch_folder.h"
#include "support/release_signing.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;
using namespace signing;

// Runs the checker against installer files built in the test and compares its single output line
// and exit code. The suite creates two authorities and a signer under each once, and the tests
// share them together with one scratch folder. `check` writes the bytes to a file and passes it to
// `run`, which hands the path over in the environment, starts the program and collects both
// results here. A code of -1 means that the child could not be started or waited for.
struct Checked {
    int code = -1;
    std::string out;
};

class SigcheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder("sigcheck");
        keys_ = folder_->path() / "keys";
        trusted_ = make_authority(keys_, "Zelm Test Code Signing");
        other_ = make_authority(keys_, "Someone Else");
        // Both signers carry the same subject and differ only in the authority above them, so the
        // NotTrusted cases turn on the issuer and not on the name.
        signer_ = make_signer(keys_, trusted_, SIGNER_SUBJECT_ARG, "release");
        stranger_ = make_signer(keys_, other_, SIGNER_SUBJECT_ARG, "stranger");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Each call overwrites the same file, so the result belongs to the bytes of the latest call
    // only.
    Checked check(const std::string& installer_bytes, const std::vector<std::string>& args) {
        const fs::path file = folder_->path() / "ZelmIME-Setup.exe";
        write_bytes(file, installer_bytes);
        return run(file, args);
    }

    // An empty `setup` stands for a start without ZELM_SETUP. The variable is set in the test
    // process before the spawn, because the child takes its environment from there.
    Checked run(const std::optional<fs::path>& setup, const std::vector<std::string>& args) {
        EnvOverride env;
        env.set("ZELM_SETUP", setup ? std::optional(setup->string()) : std::nullopt);
        ::testing::internal::CaptureStdout();
        auto pid = platform::spawn_process(fs::path(ZELM_BINARY_DIR) / "zelm-sigcheck", args);
        Checked c;
        // The child must have ended before the captured text is fetched in the next statement, or
        // its line could still be missing.
        c.code = pid ? platform::wait_process(*pid).value_or(-1) : -1;
        c.out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pid) << pid.error();
        return c;
    }

    std::vector<std::string> trusting(const Authority& ca) { return {"--cert", ca.cert.string()}; }

    static inline ScratchFolder* folder_ = nullptr;
    static inline fs::path keys_;
    static inline Authority trusted_, other_;
    static inline Signer signer_, stranger_;
};

TEST_F(SigcheckTest, StatusVersionAndSubjectOfEachKindOfFile) {
    const std::string payload = "MZ the program\x00\x01\xff" + std::string(70000, 'p');
    const std::string good = signed_installer(keys_, signer_, payload, "1.0.10");
    // Flipping one bit turns the `t` at index 3 into `T`. The length stays the same, so the
    // trailer still points to the right places and only the signature check can notice.
    std::string changed_payload = good;
    changed_payload[3] ^= 0x20;
    // The version is signed along with the program: another one of the same length breaks it.
    std::string changed_version = good;
    // The version starts directly behind the payload, so these six characters are `1.0.10`. The
    // checker reports the text it finds in the file, hence 1.0.11 in the expected line.
    changed_version.replace(payload.size(), 6, "1.0.11");
    const std::string sig = sign(keys_, signer_, payload + "1.0.10");
    std::string broken_sig = sig;
    // A DER-encoded CMS message opens with the sequence tag 0x30. With another first byte it
    // cannot be parsed, so no certificate is found and the subject stays empty, while the version
    // is still readable from the trailer.
    broken_sig[0] = 0x05;
    std::string too_long = good;
    // The file ends in version length, signature length and "ZSIG", four bytes each, so size - 12
    // is where the version length stands. With a length far beyond the file neither part can be
    // located, and both fields come out empty.
    too_long.replace(too_long.size() - 12, 4, u32le(0x7FFFFFFF));

    struct Case {
        const char* name;
        std::string bytes;
        const Authority* ca;
        std::string line;
    } cases[] = {
        {"signed and trusted", good, &trusted_, "Valid|1.0.10|" + SIGNER_SUBJECT},
        {"no trailer", payload, &trusted_, "NotSigned||"},
        {"an empty file", "", &trusted_, "NotSigned||"},
        {"the program changed", changed_payload, &trusted_, "HashMismatch|1.0.10|" + SIGNER_SUBJECT},
        {"the version changed", changed_version, &trusted_, "HashMismatch|1.0.11|" + SIGNER_SUBJECT},
        {"signed under another authority", signed_installer(keys_, stranger_, payload, "1.0.10"), &trusted_,
         "NotTrusted|1.0.10|" + SIGNER_SUBJECT},
        {"our signature where only another authority is trusted", good, &other_,
         "NotTrusted|1.0.10|" + SIGNER_SUBJECT},
        {"a signature that is no CMS", with_trailer(payload, "1.0.10", broken_sig), &trusted_, "UnknownError|1.0.10|"},
        {"lengths past the file", too_long, &trusted_, "UnknownError||"},
        {"a version of 1.2.3.0", signed_installer(keys_, signer_, payload, "1.2.3.0"), &trusted_,
         "Valid|1.2.3.0|" + SIGNER_SUBJECT},
    };
    for (const auto& c : cases) {
        const Checked r = check(c.bytes, trusting(*c.ca));
        // The exit code is 0 for bad signatures too: the verdict is in the line, and the code only
        // tells whether a check took place.
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.out, c.line + "\n") << c.name;
    }
}

TEST_F(SigcheckTest, SubjectPartsAsWindowsWritesThem) {
    const Signer odd = make_signer(keys_, trusted_, "/C=CN/ST=Beijing/O=Zelm, Inc./CN=Zelm \"Input\"/emailAddress=a@b.c",
                                   "odd");
    const Checked r = check(signed_installer(keys_, odd, "payload", "1.0.10"), trusting(trusted_));
    // The parts come out in reverse order, with emailAddress written as E and ST as S. A value
    // holding a comma or a quote is put in quotes and its inner quotes are doubled, so Zelm
    // "Input" becomes "Zelm ""Input""".
    EXPECT_EQ(r.out, "Valid|1.0.10|E=a@b.c, CN=\"Zelm \"\"Input\"\"\", O=\"Zelm, Inc.\", S=Beijing, C=CN\n");
}

TEST_F(SigcheckTest, NothingPrintedWithoutItsInputs) {
    const fs::path missing = folder_->path() / "no such installer";
    struct Case {
        const char* name;
        std::optional<fs::path> setup;
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {"no ZELM_SETUP", std::nullopt, trusting(trusted_), 2, ""},
        {"no --cert", missing, {}, 2, ""},
        {"a stray argument", missing, {"--cert", trusted_.cert.string(), "x"}, 2, ""},
        {"a missing installer", missing, trusting(trusted_), 0, "UnknownError||\n"},
    };
    for (const auto& c : cases) {
        const Checked r = run(c.setup, c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // An authority file that cannot be read trusts nobody: the check cannot finish.
    const Checked r = check(signed_installer(keys_, signer_, "payload", "1.0.10"), {"--cert", missing.string()});
    // The subject is still printed because it comes from the signature, not from the authority
    // file.
    EXPECT_EQ(r.out, "UnknownError|1.0.10|" + SIGNER_SUBJECT + "\n");
}

}  // namespace
}  // namespace zelm::testing
