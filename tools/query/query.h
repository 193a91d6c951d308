#pragma once
// zelm-query: ask the core what it answers.
//   zelm-query [--store DIR] COMMAND [--option VALUE …] [INPUT…]
// With INPUT arguments each is answered; with none, inputs are read one per line from
// standard input. Each input gives one output line: the input, a TAB, then the results
// separated by TABs.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace zelm::query {

struct Context {
    std::optional<std::filesystem::path> store;  // --store DIR
    std::map<std::string, std::string> options;  // the subcommand's own --name VALUE options

    const std::string* option(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second;
    }
};

struct Subcommand {
    std::string name;
    std::string help;                  // one line for the usage text
    std::vector<std::string> options;  // names of accepted options, without "--"
    // Runs once before the inputs (open a store, check options); a failure is a usage
    // error (exit code 2).
    std::function<Result<void>(Context&)> prepare;
    // Answers one input.
    std::function<std::vector<std::string>(Context&, const std::string& input)> answer;
    // For subcommands that take no input: does the whole job, returns the exit code.
    std::function<int(Context&)> run;
};

// Called from a static initialiser in each subcommand's file.
bool register_subcommand(Subcommand cmd);

}  // namespace zelm::query
