#pragma once
// A calendar page (exchange/calendarpage.h) drawn as a one-page PDF with cairo,
// its texts in the page's font found through fontconfig.

#include <string>

#include "exchange/calendarpage.h"

// The PDF's bytes; empty when cairo could not make it (its reason in `error`).
std::string pdfOf(const CalendarPage& page, std::string& error);

// Whether cairo and fontconfig can be loaded (they are at the first page
// drawn); false, with the reason in `why`, when they cannot.
bool pageLibrariesLoad(std::string& why);

// Whether fontconfig finds the page's font itself (not a stand-in for it).
bool pageFontInstalled();
