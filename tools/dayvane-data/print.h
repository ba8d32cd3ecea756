#pragma once
// dayvane-data print: the month or the year as a printable page.

#include "commands.h"

int runPrint(const Options& options);
