#include "support/buildpaths.h"

// The values come from tests/CMakeLists.txt, for this file only.
namespace testpaths {

const char* const replay = DAYVANE_REPLAY_PATH;
const char* const dataTool = DAYVANE_DATA_PATH;
const char* const frctool = DAYVANE_FRCTOOL_PATH;
const char* const fixtures = DAYVANE_FIXTURES;
const char* const picture = DAYVANE_KUVA_PATH;
const char* const golden = DAYVANE_GOLDEN_DIR;
const char* const goldenOutput = DAYVANE_GOLDEN_OUTPUT_DIR;

}  // namespace testpaths
