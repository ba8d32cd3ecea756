// Placeholder until the biorhythm mode is built.
#include "biorhythm/biorhythm.h"

void runBiorhythm() {}
