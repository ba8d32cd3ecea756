/*
 * Turns the counts an import gathered into its summary line and its list of cut fields, working
 * them out afresh at each call.
 */
#include "exchange/report.h"

int ImportReport::skippedCount() const {
    int n = 0;
    for (const auto& [reason, count] : skipped) n += count;
    return n;
}

std::string ImportReport::line() const {
    std::string out =
        "imported " + std::to_string(imported) + ", skipped " + std::to_string(skippedCount());
    // Becomes a comma once a reason is written; a zero count is passed over before that, so it
    // leaves no stray separator.
    const char* separator = ": ";
    for (const auto& [reason, count] : skipped) {
        if (count == 0) continue;
        out += separator + std::to_string(count) + " " + reason;
        separator = ", ";
    }
    if (!cuts.empty())
        out += "; " + std::to_string(cuts.size()) +
               (cuts.size() == 1 ? " field cut to its length" : " fields cut to their length");
    if (unmapped > 0)
        out += "; " + std::to_string(unmapped) +
               (unmapped == 1 ? " character without a code became ?"
                              : " characters without a code became ?");
    return out;
}

std::vector<std::string> ImportReport::cutLines() const {
    std::vector<std::string> lines;
    // A card with two cut fields gets two lines.
    for (const CutField& cut : cuts) lines.push_back("cut: " + cut.card + " " + cut.field);
    return lines;
}
