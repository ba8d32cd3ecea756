#pragma once
// What a printed month or year shows, from the data folder: the marked days'
// notes (as the organiser's calendar shows them) and the contacts' birthdays
// and anniversaries. The folder's marks must be loaded (folder.h).

#include <vector>

#include "exchange/anniversaries.h"
#include "exchange/calendarpage.h"
#include "exchange/folder.h"

// The month's noted days' lines of the folder and the anniversaries that fall
// in it; without a folder (no data folder yet) the anniversaries alone. Only
// the marks' window (last, this and next year) has noted days.
MonthContent monthContent(int year, int month, CivilDay today,
                          const std::vector<Anniversary>& anniversaries, OpenFolder* folder);

// The year's noted days of the folder; none without one.
YearContent yearContent(int year, CivilDay today, OpenFolder* folder);
