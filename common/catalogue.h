// The message catalogue: 38 texts in seven languages, chosen once from LANG.
#pragma once

#include "common/state.h"

// Defined here, once for the whole program (inline variables).
inline Text MsgLicensesTab, MsgEulaTab, MsgReadmeTab, MsgCreditsTab, MsgNeedRootOrAdmin, MsgError,
    MsgBundleNotFound, MsgNotEnoughParameters, MsgBadExtension, MsgVisitWebsite, MsgSendEmail,
    MsgInfoWindowTitle, MsgBuildLabel, MsgVersionLabel, MsgByLabel, MsgNoLaunchScript,
    MsgGeneralLaunchError, MsgUsage, MsgTargetHint, MsgInstallerTitle, MsgSelectArchive,
    MsgInstallButton, MsgConsoleApplication, MsgGuiApplication, MsgUntarFailed, MsgArchUnsupported,
    MsgFilesToInstall, MsgPermissionDenied, MsgSuccess, MsgInstalled, MsgNotInstalled,
    MsgPleaseWait, MsgAbort, MsgAnalysingArchive, MsgTerminationProblem, MsgSentErrorCode,
    MsgCrashReporter, MsgDummyApp;

/// Language := the first two characters of LANG as they stand, "en" when unset or empty.
void ReadLanguage();
/// Empties all 38 messages, as they are before ChooseMessages.
void ClearMessages();
/// Assigns all 38 messages in the language that Language selects (English by default).
void ChooseMessages();
