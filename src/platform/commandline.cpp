/*
 * Turns the rule table into getopt_long's long and short forms, scans a private copy of the
 * arguments, and records each option as a rule index and a value. A fault ends the scan at once
 * and leaves the operands empty; otherwise what follows the options becomes the operands. getopt
 * keeps its place in global variables, so calls must not overlap.
 */
#include "platform/commandline.h"

#include <getopt.h>

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   std::span<const OptionRule> rules) {
    // Lies above every one-byte letter, so long and short answers cannot collide: rule 2 answers
    // 258.
    constexpr int FirstLong = 256;  // getopt_long's answer for rule i is FirstLong + i
    std::vector<option> longOptions;
    longOptions.reserve(rules.size() + 1);
    std::string shortOptions = "+:";  // stop at the first operand; ':' for a missing value
    for (size_t i = 0; i < rules.size(); ++i) {
        const int argument = rules[i].takesValue ? required_argument : no_argument;
        longOptions.push_back({rules[i].name, argument, nullptr, FirstLong + int(i)});
        if (rules[i].shortName != 0) {
            shortOptions += rules[i].shortName;
            if (rules[i].takesValue) shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> copies = args;
    // getopt skips argument 0. It goes in before any pointer is taken, because inserting moves the
    // strings.
    copies.insert(copies.begin(), "program");
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = int(copies.size());

    ParsedCommandLine parsed;
    optind = 0;  // a fresh scan, as if the first
    opterr = 0;  // the caller words the faults
    for (;;) {
        const int at = optind == 0 ? 1 : optind;  // the argument being read
        const int answer =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (answer == -1) break;
        if (answer == '?' || answer == ':') {
            parsed.fault = answer == '?' ? ParsedCommandLine::Fault::Unknown
                                         : ParsedCommandLine::Fault::NeedsValue;
            parsed.faultArgument = copies[size_t(at)];
            return parsed;
        }
        size_t rule = size_t(answer - FirstLong);
        if (answer < FirstLong) {  // a short name
            // Needs no bound: getopt answers only with letters that these same rules put in
            // shortOptions.
            rule = 0;
            while (rules[rule].shortName != answer) ++rule;
        }
        parsed.options.push_back({rule, optarg != nullptr ? optarg : ""});
    }
    parsed.operands.assign(copies.begin() + optind, copies.end());
    return parsed;
}
