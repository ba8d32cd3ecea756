// Flag parsing for the commands that have flags and positional arguments.

#include "flags.h"

#include <algorithm>

std::optional<std::string> ParsedFlags::value(const std::string& name) const {
    const auto it = given.find(name);
    if (it == given.end()) return std::nullopt;
    return it->second;
}

bool parseFlags(const std::vector<std::string>& args, const std::vector<FlagSpec>& specs,
                ParsedFlags& parsed, std::string& error) {
    const std::string& command = args.empty() ? std::string() : args[0];
    bool flagsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (flagsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            flagsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const FlagSpec& s) {
            return arg[1] == '-' && s.name == name;
        });
        if (spec == specs.end()) {
            error = command + ": unknown option " + arg.substr(0, equals);
            return false;
        }
        std::string value;
        if (!spec->takesValue) {
            if (equals != std::string::npos) {
                error = command + ": --" + name + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = command + ": --" + name + " needs a value";
            return false;
        }
        parsed.given[name] = value;
    }
    return true;
}

bool parseNumber(const std::string& text, int min, int max, int& n) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(text);
    return n >= min && n <= max;
}
