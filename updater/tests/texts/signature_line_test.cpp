// The run's judgement of the signature checker's one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signature.h"

namespace zelm::testing {
namespace {

// Each of these must appear as a whole part of the signer's subject, in whatever order.
const std::vector<std::string> PARTS = {"CN=Zelm Input Method Technology Ltd", "C=CN", "SERIALNUMBER=911101085A"};
// Carries "O=Zelm" besides the wanted parts, so the accepted cases also show that extra parts do
// no harm.
const std::string SUBJECT = "CN=Zelm Input Method Technology Ltd, O=Zelm, C=CN, SERIALNUMBER=911101085A";

// White space is trimmed around the line but not inside a field, so "Valid " with a space is not
// Valid. An empty status counts as a check that could not be made, while a wrong number of fields
// is reported with the status it had. Subject parts are split at a comma and a space and compared
// whole: "Ltd Co" does not match "Ltd", and "Ltd,C=CN" stays one part.
TEST(SignatureLine, EachVerdict) {
    struct Case {
        const char* name;
        std::string output;
        std::string failure;  // empty: accepted
    } cases[] = {
        {"valid", "Valid|1.0.10|" + SUBJECT + "\r\n", ""},
        {"the parts in another order", "Valid|1.0.10|SERIALNUMBER=911101085A, C=CN, CN=Zelm Input Method Technology Ltd",
         ""},
        {"white space around the line", " \t\nValid|1.0.10|" + SUBJECT + " \n", ""},
        {"an ill-formed byte elsewhere in the subject", "Valid|1.0.10|" + SUBJECT + ", L=\xff", ""},
        {"empty", "", "无法校验安装包签名"},
        {"white space only", " \r\n", "无法校验安装包签名"},
        {"an empty status", "|1.0.10|" + SUBJECT, "无法校验安装包签名"},
        {"two fields", "Valid|1.0.10", "安装包签名无效（Valid）"},
        {"four fields", "Valid|1.0.10|" + SUBJECT + "|x", "安装包签名无效（Valid）"},
        {"not signed", "NotSigned|1.0.10|", "安装包签名无效（NotSigned）"},
        {"not trusted", "NotTrusted|1.0.10|" + SUBJECT, "安装包签名无效（NotTrusted）"},
        {"status in lower case", "valid|1.0.10|" + SUBJECT, "安装包签名无效（valid）"},
        {"a status with a space", "Valid |1.0.10|" + SUBJECT, "安装包签名无效（Valid ）"},
        {"the serial number missing", "Valid|1.0.10|CN=Zelm Input Method Technology Ltd, C=CN",
         "安装包不是泽岚的签名"},
        {"parts joined without a space",
         "Valid|1.0.10|CN=Zelm Input Method Technology Ltd,C=CN, SERIALNUMBER=911101085A", "安装包不是泽岚的签名"},
        {"a longer company name",
         "Valid|1.0.10|CN=Zelm Input Method Technology Ltd Co, C=CN, SERIALNUMBER=911101085A",
         "安装包不是泽岚的签名"},
        {"a version with a fourth part", "Valid|1.0.10.0|" + SUBJECT, "安装包版本与更新清单不符"},
        {"a version with a space", "Valid| 1.0.10|" + SUBJECT, "安装包版本与更新清单不符"},
        {"no version", "Valid||" + SUBJECT, "安装包版本与更新清单不符"},
    };
    for (const auto& c : cases) {
        auto verdict = updater::judge_signature_output(c.output, PARTS, "1.0.10");
        // An accepted line is turned into an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(verdict ? std::string() : verdict.error(), c.failure) << c.name;
    }
    // The version is compared byte for byte with the manifest's, not by the version order.
    EXPECT_EQ(updater::judge_signature_output("Valid|1.2.3.0|" + SUBJECT, PARTS, "1.2.3").error(),
              "安装包版本与更新清单不符");
}

// Pins the script by its length and its opening, which takes the installer's path from the
// ZELM_SETUP environment variable instead of having it written into the script; an edit that
// changes the length must change the number here too.
TEST(SignatureLine, TheScriptPowerShellRuns) {
    EXPECT_EQ(updater::SIGNATURE_SCRIPT.size(), 181u);
    EXPECT_TRUE(updater::SIGNATURE_SCRIPT.starts_with("$f = $env:ZELM_SETUP; "));
}

}  // namespace
}  // namespace zelm::testing
