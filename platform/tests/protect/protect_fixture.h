#pragma once
// Each protect test with a local application-data folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/protect.h"
#include "support/scratch_folder.h"

namespace zelm::platform {

class ProtectTest : public ::testing::Test {
protected:
    std::filesystem::path key_file() const { return scratch_.path() / "local" / "Zelm" / "secret.key"; }
    testing::ScratchFolder scratch_{"protect"};

    // Eight threads seal their first secrets at once, before any key exists; each opens
    // what it sealed.
    static void threads_seal_their_first_secrets() {
        std::vector<std::string> sealed(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < sealed.size(); ++i) {
            threads.emplace_back([&, i] { sealed[i] = protect_secret("secret-" + std::to_string(i)).value_or(""); });
        }
        for (auto& t : threads) t.join();
        for (std::size_t i = 0; i < sealed.size(); ++i) {
            auto opened = unprotect_secret(sealed[i]);
            ASSERT_TRUE(opened) << i;
            EXPECT_EQ(*opened, "secret-" + std::to_string(i));
        }
    }
};

}  // namespace zelm::platform
