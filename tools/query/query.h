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
    // The subcommand's own --name VALUE options; a repeated option keeps every value, in
    // the order given.
    std::map<std::string, std::vector<std::string>> options;

    // The option's last value, or none.
    const std::string* option(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() || it->second.empty() ? nullptr : &it->second.back();
    }
    // Every value of the option, in the order given.
    const std::vector<std::string>& option_values(const std::string& name) const {
        static const std::vector<std::string> none;
        auto it = options.find(name);
        return it == options.end() ? none : it->second;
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
    // Runs once after the last input (ends what prepare started).
    std::function<void(Context&)> finish;
    // Each answer line reaches standard output at once (a session driven line by line).
    bool flush_each_answer = false;
};

// Called from a static initialiser in each subcommand's file.
bool register_subcommand(Subcommand cmd);

}  // namespace zelm::query
