/*
 * Turns the argument words of dayvane-replay into a run configuration, or into a help request or
 * an error text. The general command line parser splits the words by a table of rules. The options
 * it found are then applied in the order given, each value checked by a small helper that reports
 * failure with false. Parser faults, stray operands and the key script are looked at only after
 * that. An early return leaves the configuration partly filled, so a caller tests help and error
 * before using it.
 */
#include "hosts/replay/options.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "data/civilday.h"
#include "platform/commandline.h"

namespace {

// The names are matched exactly, so "VGA" is refused. The -1 of "none" stands for no adapter.
const std::map<std::string, int> Adapters = {
    {"vga", 9},   {"ega", 3},     {"cga", 1},  {"mcga", 2},
    {"ega64", 4}, {"egamono", 5}, {"herc", 7}, {"none", -1},
};

// A real day as YYYY-MM-DD, from the year 1 on.
bool parseStartDate(const std::string& text, DateTime& start) {
    // The parts are stored only once the whole date is accepted, so a refused one leaves start as
    // it was.
    const std::optional<CivilDay> date = parseDate(text);
    if (!date || date->year == 0) {
        return false;
    }
    start.year = uint16_t(date->year);
    start.month = uint16_t(date->month);
    start.day = uint16_t(date->day);
    return true;
}

bool parseStartTime(const std::string& text, DateTime& start) {
    // The parsed time is one count of minutes since midnight: 13:45 is 825, which gives hour 825 /
    // 60 = 13 and minute 825 % 60 = 45.
    const std::optional<int> minute = parseClockTime(text);
    if (!minute) {
        return false;
    }
    start.hour = uint16_t(*minute / 60);
    start.minute = uint16_t(*minute % 60);
    // Start already holds the real seconds, so without this a run with --time would not begin on
    // the full minute.
    start.second = 0;
    return true;
}

// Decimal or 0x hex, 0 ... 255.
bool parseStatusByte(const std::string& text, uint8_t& value) {
    std::string_view digits = text;
    int base = 10;
    // from_chars does not take a 0x prefix even in base 16, so it is cut off here: "0x90" is read
    // as "90" in base 16, which is 144.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned number = 0;
    // An unsigned from_chars refuses a sign, and a number too large for it sets ec. The end test
    // refuses trailing characters, as in "12a".
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        number > 255) {
        return false;
    }
    value = uint8_t(number);
    return true;
}

std::string absolute(const std::string& path) {
    // With the error code this reports failure without throwing; the path is then kept as it was
    // given.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// The real date and time: the default when --date or --time is not given.
DateTime realNow() {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0. The weekday is left at 0 here.
    return DateTime{
        uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1), uint16_t(local.tm_mday), 0,
        uint16_t(local.tm_hour),        uint16_t(local.tm_min),     uint16_t(local.tm_sec)};
}

}  // namespace

const char* replayUsage() {
    return "usage: dayvane-replay [--dir DIR] [--date YYYY-MM-DD] [--time HH:MM]\n"
           "                      [--keys TEXT | --keys-file FILE]\n"
           "                      [--adapter vga|ega|cga|mcga|ega64|egamono|herc|none]\n"
           "                      [--fail-register driver|font]\n"
           "                      [--printer-status N] [--printer-out FILE] [--printer cups]\n"
           "                      [--shots DIR] [--trace FILE]\n";
}

ReplayArguments parseReplayArguments(const std::vector<std::string>& args) {
    ReplayArguments parsed;
    ReplayConfig& config = parsed.config;
    // Set before the options are read, so --date alone keeps the real time and --time alone keeps
    // the real date.
    config.start = realNow();
    bool haveKeys = false;
    std::string keys;
    auto fail = [&](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    // Every option but --help takes a value.
    static constexpr OptionRule Options[] = {
        {"help", false, 'h'},     {"dir", true},         {"date", true},    {"time", true},
        {"keys", true},           {"keys-file", true},   {"adapter", true}, {"fail-register", true},
        {"printer-status", true}, {"printer-out", true}, {"printer", true}, {"shots", true},
        {"trace", true},
    };
    const ParsedCommandLine line = parseCommandLine(args, Options);
    for (const GivenOption& given : line.options) {
        // The rule is an index into Options, so the short -h also arrives here as "--help".
        const std::string option = std::string("--") + Options[given.rule].name;
        const std::string& value = given.value;
        if (option == "--help") {
            parsed.help = true;
            return parsed;
        }
        if (option == "--dir") {
            config.dir = value;
        } else if (option == "--date") {
            if (!parseStartDate(value, config.start)) {
                return fail("--date wants a real date as YYYY-MM-DD, not " + value);
            }
        } else if (option == "--time") {
            if (!parseStartTime(value, config.start)) {
                return fail("--time wants HH:MM, not " + value);
            }
        } else if (option == "--keys" || option == "--keys-file") {
            // A flag is needed because the text may be empty: --keys "" followed by --keys-file is
            // still refused.
            if (haveKeys) {
                return fail("give one of --keys and --keys-file, once");
            }
            haveKeys = true;
            if (option == "--keys") {
                keys = value;
            } else {
                // Opened during parsing, so a relative name counts from the starting folder and
                // needs no absolute path.
                std::ifstream file(value, std::ios::binary);
                if (!file) {
                    return fail("cannot read the key file " + value);
                }
                // Read straight into the script's text: a long script is held once.
                keys.assign(std::istreambuf_iterator<char>(file), {});  // empty: no keys
            }
        } else if (option == "--adapter") {
            auto adapter = Adapters.find(value);
            if (adapter == Adapters.end()) {
                return fail("unknown adapter " + value);
            }
            config.adapter = adapter->second;
        } else if (option == "--fail-register") {
            // Each value sets its own flag, so giving the option twice can make both registrations
            // fail.
            if (value == "driver") {
                config.failDriver = true;
            } else if (value == "font") {
                config.failFont = true;
            } else {
                return fail("--fail-register wants driver or font, not " + value);
            }
        } else if (option == "--printer-status") {
            if (!parseStatusByte(value, config.printerStatus)) {
                return fail("--printer-status wants 0 ... 255 (decimal or 0x hex), not " + value);
            }
        } else if (option == "--printer-out") {
            config.printerOut = absolute(value);
        } else if (option == "--printer") {
            if (value != "cups") {
                return fail("--printer wants cups, not " + value);
            }
            config.cupsPrinter = true;
        } else if (option == "--shots") {
            config.shots = absolute(value);
        } else if (option == "--trace") {
            config.trace = absolute(value);
        }
    }
    // Checked after the loop, so a bad value or --help among the parsed options takes precedence
    // over the parser's fault.
    switch (line.fault) {
        case ParsedCommandLine::Fault::Unknown:
            return fail("unknown option " + line.faultArgument);
        case ParsedCommandLine::Fault::NeedsValue:
            return fail(line.faultArgument + " needs a value");
        case ParsedCommandLine::Fault::None:
            break;
    }
    if (!line.operands.empty()) return fail("unknown argument " + line.operands[0]);
    // The whole script is read through once here, so a bad token stops the start and not the
    // middle of a run: "ab{Esc" fails for its missing brace. No keys at all is a well-formed
    // script.
    if (std::string error = keyScriptError(keys); !error.empty()) {
        return fail(error);
    }
    config.script = std::move(keys);
    return parsed;
}
