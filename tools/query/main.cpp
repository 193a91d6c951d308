/*
 * Runs one subcommand per process. Static initialisers in the subcommands' files fill a registry
 * through register_subcommand, and main picks an entry by name after reading the global options.
 * It then reads that command's own options into the Context, calls prepare, and either hands over
 * to run or answers the inputs one by one. The same Context goes to every step, and finish comes
 * last, but is not called when prepare has failed.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "query.h"

namespace zelm::query {
namespace {

// A local static, built at first use, because registrations arrive from other files' static
// initialisers in no fixed order. The map also sorts the usage text by name.
std::map<std::string, Subcommand>& registry() {
    static std::map<std::string, Subcommand> commands;
    return commands;
}

void usage(std::ostream& out) {
    out << "usage: zelm-query [--store DIR] COMMAND [--option VALUE ...] [INPUT...]\n"
           "With no INPUT, inputs are read one per line from standard input.\n"
           "Each input gives one line: the input, a TAB, the results separated by TABs.\n"
           "commands:\n";
    for (const auto& [name, cmd] : registry()) {
        out << "  " << name;
        for (const auto& o : cmd.options) out << " [--" << o << " VALUE]";
        out << "\n      " << cmd.help << "\n";
    }
}

int usage_error(const std::string& message) {
    std::cerr << "zelm-query: " << message << "\n";
    usage(std::cerr);
    return 2;
}

// Without results the line is still written, as the input and a TAB, so that output lines match
// inputs one to one. {"a", "b"} for zg gives zg TAB a TAB b.
void print_answer(const std::string& input, const std::vector<std::string>& results) {
    std::string line = input;
    line.push_back('\t');
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) line.push_back('\t');
        line += results[i];
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

bool register_subcommand(Subcommand cmd) {
    // The key is copied before cmd is moved from. A name already registered keeps its first entry,
    // and the call returns false.
    std::string name = cmd.name;
    return registry().emplace(std::move(name), std::move(cmd)).second;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Context ctx;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--help") {
            usage(std::cout);
            return 0;
        }
        if (args[i] == "--store") {
            if (i + 1 >= args.size()) return usage_error("--store needs a folder");
            ctx.store = platform::path_from_utf8(args[++i]);
        } else {
            return usage_error("unknown option " + args[i]);
        }
    }
    if (i >= args.size()) return usage_error("no command given");
    auto it = registry().find(args[i]);
    if (it == registry().end()) return usage_error("unknown command " + args[i]);
    const Subcommand& cmd = it->second;
    ++i;
    // Options end at the first argument without "--", or after a bare "--", which lets an input
    // itself begin with dashes.
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--") {
            ++i;
            break;
        }
        std::string name = args[i].substr(2);
        if (name == "store") {
            if (i + 1 >= args.size()) return usage_error("--store needs a folder");
            ctx.store = platform::path_from_utf8(args[++i]);
            continue;
        }
        bool known = false;
        for (const auto& o : cmd.options) known = known || o == name;
        if (!known) return usage_error(cmd.name + ": unknown option --" + name);
        if (i + 1 >= args.size()) return usage_error("--" + name + " needs a value");
        // A repeated option keeps all its values in order. The value is taken as it stands, even
        // if it begins with "--".
        ctx.options[name].push_back(args[++i]);
    }
    std::vector<std::string> inputs(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (cmd.prepare) {
        if (auto ok = cmd.prepare(ctx); !ok) return usage_error(cmd.name + ": " + ok.error());
    }
    if (cmd.run) {
        if (!inputs.empty()) return usage_error(cmd.name + " takes no input");
        const int code = cmd.run(ctx);
        if (cmd.finish) cmd.finish(ctx);
        return code;
    }
    auto answer = [&](const std::string& in) {
        print_answer(in, cmd.answer(ctx, in));
        // A program that talks to this one through a pipe would otherwise wait for answers still
        // held in the buffer.
        if (cmd.flush_each_answer) std::fflush(stdout);
    };
    if (!inputs.empty()) {
        for (const auto& in : inputs) answer(in);
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            // std::getline removes only the line feed, so input with CRLF line ends would keep a
            // carriage return in each input.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            answer(line);
        }
    }
    if (cmd.finish) cmd.finish(ctx);
    std::fflush(stdout);
    return 0;
}

}  // namespace zelm::query

int main(int argc, char** argv) { return zelm::query::main(argc, argv); }
