#pragma once
// The --json output of the commands: one JSON document on standard output, its
// keys in a fixed order. The shapes are documented in dayvane-data(1) and stay
// the same from one version to the next (new keys may be added, none removed).

#include <nlohmann/json.hpp>

#include "exchange/report.h"
#include "sync/syncengine.h"

using Json = nlohmann::ordered_json;

// Prints the document and a newline; 73 when standard output cannot be written.
int printJson(const Json& document);

// {"imported": N, "skipped": M, "reasons": {REASON: COUNT, ...}, "cut_fields": N,
//  "cut": [{"card": NAME, "field": COLUMN}, ...], "unmapped": N, "dry_run": BOOL,
//  "not_valid": [{"line": N, "fault_line": N, "text": LINE}, ...]}
Json importReportJson(const ImportReport& report, bool dryRun);

// {"to_vdir": COUNTS, "to_organiser": COUNTS, "not_shown": {"count": N, "reasons":
// {REASON: COUNT, ...}}, "notes": [LINE, ...]}, COUNTS being
// {"added": N, "changed": N, "deleted": N, "conflicts": N}
Json syncReportJson(const SyncReport& report);
