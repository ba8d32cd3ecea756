// replay_floor: the least work a replay of a key script can be, the floor the
// replay host's speed is measured against in the same run (so that the figure
// is a ratio that the machine's load leaves alone): the script read, each key
// taken from it ({Name} or a character), and for each key a box of 91 x 28
// pixels (a seventh of the page wide, two text rows high) drawn on a
// one-byte-a-pixel page of 640 x 350, about what a key that moves the day
// cursor redraws.
//
//   replay_floor KEYFILE     prints the number of keys and a checksum

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int BoxWidth = 91;
constexpr int BoxHeight = 28;

// The key at pos (moved past it): the name of a {Name}, else the character.
std::string nextKey(const std::string& text, size_t& pos) {
    if (text[pos] != '{') return std::string(1, text[pos++]);
    size_t end = text.find('}', pos);
    if (end == std::string::npos) end = text.size() - 1;
    std::string name = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_floor KEYFILE\n");
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay_floor: cannot read %s\n", argv[1]);
        return 66;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static std::array<uint8_t, PageWidth * PageHeight> page{};
    long keys = 0;
    for (size_t pos = 0; pos < text.size();) {
        const std::string key = nextKey(text, pos);
        const int box = int(keys % ((PageWidth / BoxWidth) * (PageHeight / BoxHeight)));
        const int left = box % (PageWidth / BoxWidth) * BoxWidth;
        const int top = box / (PageWidth / BoxWidth) * BoxHeight;
        const auto colour = uint8_t(key.size() + uint8_t(key[0]));
        for (int y = top; y < top + BoxHeight; ++y) {
            for (int x = left; x < left + BoxWidth; ++x)
                page[y * PageWidth + x] = uint8_t(colour ^ x);
        }
        ++keys;
    }
    unsigned sum = 0;
    for (uint8_t pixel : page) sum = sum * 31 + pixel;
    std::printf("%ld keys, page %08x\n", keys, sum);
    return 0;
}
