#include "installer/installer_state.h"

const char16_t* const StagingRoot = u"/tmp/bundlesetup/";
const char16_t* const AppRoot = u"/app";

plat::ThreadId AnalysisThread = 0;
std::atomic<plat::ProgramHandle> ListingProgram{0};
