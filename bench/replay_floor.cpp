// replay_floor: less work than any replay of a key script can be, the floor
// the replay host's speed is measured against in the same run (so that the
// figure is a ratio that the machine's load leaves alone). Each part of it is
// a part of what the replay host does too, and smaller:
// - the script read whole, as the host reads it (the host also checks it
//   before it runs it);
// - each key taken from it, {Name} or a character, the name looked up among
//   the names the script knows (the host then runs the organiser on it);
// - for each key one character cell, 8 x 14 pixels, filled a row at a time
//   on a one-byte-a-pixel page of 640 x 350. Every key of the bench's script
//   moves the day cursor or the month, so the organiser redraws at least the
//   box of the day the cursor leaves and of the one it comes to, and for a
//   month the whole calendar.
//
//   replay_floor KEYFILE     prints the number of keys and a checksum

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int CellWidth = 8;
constexpr int CellHeight = 14;
constexpr int Columns = PageWidth / CellWidth;
constexpr int Rows = PageHeight / CellHeight;

// The names a script's keys have in the bench's script, and a few more.
constexpr std::array<std::string_view, 12> KeyNames = {
    "Right", "Left", "Up", "Down", "PgUp", "PgDn", "Home", "End", "Enter", "Esc", "Tab", "Del"};

// The code of the key at pos (moved past it): a name's place in KeyNames
// (from 256 on), else the character.
int nextKey(std::string_view text, size_t& pos) {
    if (text[pos] != '{') return static_cast<unsigned char>(text[pos++]);
    size_t end = text.find('}', pos);
    if (end == std::string_view::npos) end = text.size() - 1;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    for (size_t i = 0; i < KeyNames.size(); ++i)
        if (KeyNames[i] == name) return 256 + static_cast<int>(i);
    return 0;
}

std::string readWhole(const char* path) {
    std::string text;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return text;
    char buffer[64 * 1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_floor KEYFILE\n");
        return 64;
    }
    const std::string text = readWhole(argv[1]);
    if (text.empty()) {
        std::fprintf(stderr, "replay_floor: cannot read %s (or it is empty)\n", argv[1]);
        return 66;
    }
    static std::array<uint8_t, PageWidth * PageHeight> page{};
    long keys = 0;
    for (size_t pos = 0; pos < text.size();) {
        const int key = nextKey(text, pos);
        const int cell = int(keys % (Columns * Rows));
        uint8_t* const corner =
            page.data() + (cell / Columns) * CellHeight * PageWidth + (cell % Columns) * CellWidth;
        for (int y = 0; y < CellHeight; ++y)
            std::memset(corner + y * PageWidth, key & 0xff, CellWidth);
        ++keys;
    }
    unsigned sum = 0;
    for (uint8_t pixel : page) sum = sum * 31 + pixel;
    std::printf("%ld keys, page %08x\n", keys, sum);
    return 0;
}
