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
    // A file the organiser would stop on ends the case: there is nothing to compare.
    if (loadCards(list)) return 0;
    for (int i = 1; i <= list.count; ++i) (void)cardKey(list.slots[i]);
    FileFault fault;
    (void)cardFileIsCurrent(list, fault);
    if (fault || saveCards(list)) return 0;
    const bool current = cardFileIsCurrent(list, fault);
    if (fault) return 0;
    if (!current) __builtin_trap();
    if (loadCards(again)) return 0;
    if (again.count != list.count ||
        std::memcmp(&again.slots[1], &list.slots[1], list.count * sizeof(Card)) != 0)
        __builtin_trap();
    return 0;
}
