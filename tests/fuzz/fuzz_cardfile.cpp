// puhnum.dat as the card file mode loads it; the list loaded, saved and loaded
// again holds the same cards, and the file is then current.

#include <cstring>

#include "data/cardfile.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput(CardFileName, data, size);
    static CardList list;  // 23 kB each: not on the stack
    static CardList again;
    try {
        loadCards(list);
        for (int i = 1; i <= list.count; ++i) (void)cardKey(list.slots[i]);
        (void)cardFileIsCurrent(list);
        saveCards(list);
        if (!cardFileIsCurrent(list)) __builtin_trap();
        loadCards(again);
        if (again.count != list.count ||
            std::memcmp(&again.slots[1], &list.slots[1], list.count * sizeof(Card)) != 0)
            __builtin_trap();
    } catch (const FuzzHalt&) {
    }
    return 0;
}
