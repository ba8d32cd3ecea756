// dayvane-data search TEXT [--notes] [--cards] [--json]: every note file of the
// folder (older years too) and every card, one line a hit; no hit is status 1,
// as grep has it, so scripts can test for one.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "exchange/folder.h"
#include "exchange/textsearch.h"
#include "flags.h"
#include "jsonout.h"
#include "status.h"

namespace {

// Kept apart from the values in status.h (0, then 64 and up), so a search that found nothing can't
// be taken for one of those failures.
constexpr int ExitNoHit = 1;

// Notes come before cards, and "kind" tells a reader which fields to expect. Starting from
// Json::array() makes an empty result {"hits": []} rather than a null.
Json hitsJson(const std::vector<NoteHit>& notes, const std::vector<CardHit>& cards) {
    Json hits = Json::array();
    for (const NoteHit& hit : notes)
        hits.push_back(Json{
            {"kind", "note"}, {"date", isoDate(hit.day)}, {"line", hit.line}, {"text", hit.text}});
    for (const CardHit& hit : cards)
        hits.push_back(Json{{"kind", "card"},
                            {"card", hit.card},
                            {"name", hit.name},
                            {"city", hit.contact.city},
                            {"phone", hit.contact.phone},
                            {"text", hit.line()}});
    return Json{{"hits", hits}};
}

int printHits(const std::vector<NoteHit>& notes, const std::vector<CardHit>& cards) {
    for (const NoteHit& hit : notes)
        std::printf("%s  %s\n", isoDate(hit.day).c_str(), hit.text.c_str());
    for (const CardHit& hit : cards) std::printf("card  %s\n", hit.line().c_str());
    // printf only fills a buffer, so a full disk may first show here; unchecked, the run would
    // report success for output that was lost.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "dayvane-data: cannot write the standard output: %s\n",
                     std::strerror(errno));
        return ExitCantWrite;
    }
    return ExitDone;
}

}  // namespace

int runSearch(const Options& options) {
    ParsedFlags flags;
    std::string error;
    if (!parseFlags(options.args, {{"notes", false}, {"cards", false}, {"json", false}}, flags,
                    error))
        return usageError(error);
    // A text of several words has to arrive as one quoted argument; an empty one is refused before
    // the matcher is built.
    if (flags.positional.size() != 1 || flags.positional[0].empty())
        return usageError("search: one text to look for");
    // Neither flag is both: the flags narrow the search down.
    const bool inNotes = flags.has("notes") || !flags.has("cards");
    // With --cards alone inNotes is false || !true = false and inCards is true; giving both flags
    // is the same as giving neither.
    const bool inCards = flags.has("cards") || !flags.has("notes");
    const TextMatcher matcher(flags.positional[0]);
    return inFolder(options, false, [&](OpenFolder& folder) {
        std::vector<NoteHit> notes;
        std::vector<CardHit> cards;
        if (inNotes) {
            if (folder.loadMarks()) return StoppedOnFolderError;
            notes = searchNotes(folder, matcher);
            // searchNotes returns only hits, so a failure on the way is asked of the folder; the
            // hits found until then are dropped unprinted.
            if (folder.error()) return StoppedOnFolderError;
        }
        if (inCards) {
            if (folder.loadCardList()) return StoppedOnFolderError;
            cards = searchCards(folder, matcher);
        }
        const int status =
            flags.has("json") ? printJson(hitsJson(notes, cards)) : printHits(notes, cards);
        if (status != ExitDone) return status;
        // Reached only once the output was written: --json without a hit still prints its empty
        // list, then ends with 1.
        return notes.empty() && cards.empty() ? ExitNoHit : ExitDone;
    });
}
