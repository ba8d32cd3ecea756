// Flag parsing for the commands that have flags and positional arguments.

#include "flags.h"

#include "platform/commandline.h"

std::optional<std::string> ParsedFlags::value(const std::string& name) const {
    const auto it = given.find(name);
    if (it == given.end()) return std::nullopt;
    return it->second;
}

bool parseFlags(const std::vector<std::string>& args, const std::vector<FlagRule>& rules,
                ParsedFlags& parsed, std::string& error) {
    const std::string command = args.empty() ? std::string() : args[0];
    std::vector<OptionRule> table;
    table.reserve(rules.size());
    for (const FlagRule& rule : rules)
        table.push_back({rule.name, rule.takesValue, rule.shortName});
    // The shared reader stops at the first operand: each operand is taken, and
    // the reading goes on after it, so flags may follow the operands too.
    std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    for (;;) {
        const ParsedCommandLine line = parseCommandLine(rest, table);
        if (line.fault != ParsedCommandLine::Fault::None) {
            const std::string name = line.faultArgument.substr(0, line.faultArgument.find('='));
            error = command + (line.fault == ParsedCommandLine::Fault::Unknown
                                   ? ": unknown option " + name
                                   : ": " + name + " needs a value");
            return false;
        }
        for (const GivenOption& option : line.options)
            parsed.given[table[option.rule].name] = option.value;
        if (line.operands.empty()) return true;
        // After "--" every argument is an operand.
        const size_t read = rest.size() - line.operands.size();
        if (read > 0 && rest[read - 1] == "--") {
            parsed.positional.insert(parsed.positional.end(), line.operands.begin(),
                                     line.operands.end());
            return true;
        }
        parsed.positional.push_back(line.operands[0]);
        rest.assign(line.operands.begin() + 1, line.operands.end());
    }
}

bool parseNumber(const std::string& text, int min, int max, int& n) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(text);
    return n >= min && n <= max;
}
