// The JSON documents of the reports.

#include "jsonout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "status.h"

// Dumps on a single line (indent -1), so the newline added here is the only line break outside the
// JSON's escapes. The flush pushes out what stdout still buffers, so a write that fails then
// becomes ExitCantWrite here instead of passing unnoticed at exit.
int printJson(const Json& document) {
    // Every text is UTF-8 already; a stray byte is replaced rather than ending the run.
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "dayvane-data: cannot write the standard output: %s\n",
                     std::strerror(errno));
        return ExitCantWrite;
    }
    return ExitDone;
}

Json importReportJson(const ImportReport& report, bool dryRun) {
    // Starts as an empty object, so that with nothing skipped it prints {} and not null; reasons
    // counted 0 are left out.
    Json reasons = Json::object();
    for (const auto& [reason, count] : report.skipped)
        if (count > 0) reasons[reason] = count;
    Json cuts = Json::array();
    for (const CutField& cut : report.cuts)
        cuts.push_back({{"card", cut.card}, {"field", cut.field}});
    Json notValid = Json::array();
    for (const InvalidEvent& e : report.notValid)
        notValid.push_back({{"line", e.line}, {"fault_line", e.faultLine}, {"text", e.text}});
    // An ordered_json keeps the order written here, so moving a line changes the output.
    // "cut_fields" is the length of "cut".
    return Json{{"imported", report.imported},
                {"skipped", report.skippedCount()},
                {"reasons", reasons},
                {"cut_fields", report.cuts.size()},
                {"cut", cuts},
                {"unmapped", report.unmapped},
                {"dry_run", dryRun},
                {"not_valid", notValid}};
}

namespace {

Json countsJson(const SyncCounts& counts) {
    return Json{{"added", counts.added},
                {"changed", counts.changed},
                {"deleted", counts.deleted},
                {"conflicts", counts.conflicts}};
}

}  // namespace

// Unlike the import report, a reason with count 0 stays listed. The total under "not_shown" is
// summed from the reasons themselves: counts of 2 and 3 give "count": 5.
Json syncReportJson(const SyncReport& report) {
    Json reasons = Json::object();
    int hidden = 0;
    for (const auto& [reason, count] : report.notShown) {
        reasons[reason] = count;
        hidden += count;
    }
    Json unread = Json::array();
    for (const NotRead& n : report.notRead)
        unread.push_back(Json{
            {"vdir", n.vdir}, {"collection", n.collection}, {"file", n.name}, {"reason", n.why}});
    return Json{{"to_vdir", countsJson(report.toVdir)},
                {"to_organiser", countsJson(report.toOrganiser)},
                {"not_shown", Json{{"count", hidden}, {"reasons", reasons}}},
                {"not_read", unread},
                {"read_only", report.readOnly},
                {"notes", report.notes}};
}
