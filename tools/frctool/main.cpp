// frctool to-frc IN.png OUT.frc: makes the organiser's picture file from a PNG.
// frctool to-png IN.frc OUT.png: shows a picture file as the organiser draws it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frctool.h"
#include "platform/atomicfile.h"
#include "platform/commandline.h"

namespace {

// The command line picks one of two conversions, each reading its input whole, converting it in
// memory and writing the output last. A bad input therefore leaves an existing output file as it
// was. The surface is started once, before either conversion, because both draw on it. The exit
// status is 0 for success or help and 1 for everything else.
constexpr const char* usage =
    "usage: frctool to-frc IN.png OUT.frc\n"
    "       frctool to-png IN.frc OUT.png\n"
    "       frctool --help\n"
    "\n"
    "to-frc: IN.png is 1 ... 640 x 5 ... 350 pixels, a palette PNG whose indexes are\n"
    "        the colour numbers 0 ... 15, or any other PNG (mapped to the nearest of\n"
    "        the 16 standard colours). Its row 0 is not stored: the organiser's row 0\n"
    "        keeps the screen's background. Rows 1 ... are split into four strips.\n"
    "to-png: OUT.png is the 640 x 350 page the organiser draws the file on, starting\n"
    "        from black, as a palette PNG (index = colour number).\n";

// Returns the exit status, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "frctool: %s\n", message.c_str());
    return 1;
}

// An empty file counts as read; decodeFrc then refuses it as too short for the header.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Atomically, as every save: a build or an install stopped half way leaves no
// short picture for the organiser to stop on.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return replaceAtomically(path, bytes).ok();
}

int toFrc(const std::string& in, const std::string& out) {
    std::string error;
    ColourImage image;
    // readPng's messages already name the path, while those of encodeFrc do not, so only the
    // latter get it in front.
    if (!readPng(in, image, error)) return fail(error);
    std::vector<uint8_t> frc;
    if (!encodeFrc(image, frc, error)) return fail(in + ": " + error);
    if (!writeFile(out, frc)) return fail(out + ": cannot be written");
    return 0;
}

int toPng(const std::string& in, const std::string& out) {
    std::vector<uint8_t> frc;
    if (!readFile(in, frc)) return fail(in + ": cannot be read");
    std::string error;
    ColourImage page;
    if (!decodeFrc(frc, page, error)) return fail(in + ": " + error);
    if (!writePng(out, page, error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr OptionRule Options[] = {{"help", false, 'h'}};
    const ParsedCommandLine line =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Options);
    // help is the sole option in the table, so any option parsed without a fault is a request for
    // it. Testing this before the operands lets --help work alone, with its text on standard
    // output.
    if (line.fault == ParsedCommandLine::Fault::None && !line.options.empty()) {
        std::fputs(usage, stdout);
        return 0;
    }
    const std::vector<std::string>& words = line.operands;
    // The three words are the direction, the input and the output. The count is tested before
    // words[0] is read, so an empty command line gets the usage text.
    if (line.fault != ParsedCommandLine::Fault::None || words.size() != 3 ||
        (words[0] != "to-frc" && words[0] != "to-png")) {
        std::fputs(usage, stderr);
        return 1;
    }
    std::string error;
    if (!startSurface(error)) return fail(error);
    return words[0] == "to-frc" ? toFrc(words[1], words[2]) : toPng(words[1], words[2]);
}
