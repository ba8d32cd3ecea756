#pragma once
// The flags of the commands: "--name", "--name VALUE" or "--name=VALUE", a
// short form as "-n VALUE" or "-nVALUE" (read by the platform's command-line
// reader) before, between or after the operands, "--" ending them.

#include <map>
#include <optional>
#include <string>
#include <vector>

struct FlagRule {
    const char* name;  // without the dashes
    bool takesValue;
    char shortName = 0;  // a one-letter form, "-o FILE" or "-oFILE"; 0 for none
};

struct ParsedFlags {
    std::map<std::string, std::string> given;  // flag name to its value ("" for a switch)
    std::vector<std::string> positional;
    bool has(const std::string& name) const { return given.contains(name); }
    std::optional<std::string> value(const std::string& name) const;
};

// Parses args[1 …] (args[0] is the command); a usage error's message in `error`.
bool parseFlags(const std::vector<std::string>& args, const std::vector<FlagRule>& rules,
                ParsedFlags& parsed, std::string& error);

// A whole number from min to max, written in digits alone.
bool parseNumber(const std::string& text, int min, int max, int& n);
