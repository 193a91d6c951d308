#pragma once
// Takes every reader slot of an environment, so that no further read transaction can
// start until the returned transactions end: how a test makes a healthy store unreadable
// for a moment, to see what each read falls back to.
#include <gtest/gtest.h>

#include <vector>

#include "dict/lmdb.h"

namespace zelm::testing_support {

inline std::vector<lmdb::ReadTxn> take_every_reader_slot(const lmdb::Env& env) {
    std::vector<lmdb::ReadTxn> held;
    // LMDB's default table has 126 slots; the bound only keeps a broken limit from
    // looping for ever.
    for (int i = 0; i < 4096; ++i) {
        auto txn = env.begin_read();
        if (!txn) return held;
        held.push_back(std::move(*txn));
    }
    ADD_FAILURE() << "the environment never ran out of reader slots";
    return held;
}

}  // namespace zelm::testing_support
