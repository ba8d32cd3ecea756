#pragma once
// The command lines of every program, read by getopt_long: long options with a
// value as "--name VALUE" or "--name=VALUE", a unique abbreviation of a name,
// short ones as "-h"; the options end at the first operand (or "--"). Each
// program gives its own messages for what this finds wrong.

#include <span>
#include <string>
#include <vector>

struct OptionRule {
    const char* name;  // the long name, without "--"
    bool takesValue;
    char shortName = 0;  // a one-letter form, "-h"; 0 for none
};

struct GivenOption {
    size_t rule;        // index in the table of OptionRules
    std::string value;  // empty for an option without one
};

struct ParsedCommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // from the first operand on
    // The first argument at fault, when there is one: an option the table does
    // not have, or one without the value it needs (its name as given).
    enum class Fault { None, Unknown, NeedsValue } fault = Fault::None;
    std::string faultArgument;
};

// Reads the arguments (without the program name) up to the first fault.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   std::span<const OptionRule> rules);
