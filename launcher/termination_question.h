// The question after a failed run, and the crash reporter it may lead to.
#pragma once

#include "common/state.h"

/// True when the bundle ended with a code other than 0 and names an e-mail address.
bool ShouldAskAboutTermination(int exit_code, const Text& email);
/// Asks "Termination Problem" (Yes/No) and sets TerminationAnswer; on No starts
/// "bundlefault badprogram" in "/tmp" and waits for it, whatever its outcome.
void AskAboutTermination();
