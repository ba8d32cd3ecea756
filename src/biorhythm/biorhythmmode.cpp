// Placeholder until the biorhythm mode is built.
#include "biorhythm/biorhythm.h"

BiorhythmState biorhythm;

void runBiorhythm() {}
