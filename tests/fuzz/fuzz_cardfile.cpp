// puhnum.dat as the card file mode loads it.

#include "data/cardfile.h"
#include "fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFuzzFolder();
    putInput(CardFileName, data, size);
    static CardList list;  // 23 kB: not on the stack
    try {
        loadCards(list);
        for (int i = 1; i <= list.count; ++i) (void)cardKey(list.slots[i]);
        (void)cardFileIsCurrent(list);
    } catch (const FuzzHalt&) {
    }
    return 0;
}
