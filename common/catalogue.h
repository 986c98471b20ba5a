// The message catalogue: 57 texts in seven languages, chosen once from LANG.
#pragma once

#include <vector>

#include "common/state.h"

// Defined here, once for the whole program (inline variables).
inline Text MsgLicensesTab, MsgEulaTab, MsgReadmeTab, MsgCreditsTab, MsgNeedRootOrAdmin, MsgError,
    MsgBundleNotFound, MsgNotEnoughParameters, MsgBadExtension, MsgVisitWebsite, MsgSendEmail,
    MsgInfoWindowTitle, MsgBuildLabel, MsgVersionLabel, MsgByLabel, MsgNoLaunchScript,
    MsgGeneralLaunchError, MsgUsage, MsgTargetHint, MsgInstallerTitle, MsgSelectArchive,
    MsgInstallButton, MsgConsoleApplication, MsgGuiApplication, MsgUntarFailed, MsgArchUnsupported,
    MsgFilesToInstall, MsgPermissionDenied, MsgSuccess, MsgInstalled, MsgNotInstalled,
    MsgPleaseWait, MsgAbort, MsgAnalysingArchive, MsgTerminationProblem, MsgSentErrorCode,
    MsgCrashReporter, MsgDummyApp, MsgForeignBundleFolder, MsgNoPrivateFolder, MsgNoRoomForCopy,
    MsgUpdateFailed, MsgUpdateNotUndone, MsgOldEntriesKept;

// Why bundlesetup refuses an archive: MsgArchiveRefused, then one or two of the sentences
// below, each on a line of its own. "%1" and "%2" stand for the names the sentence is about
// (see FillMessage).
inline Text MsgArchiveRefused, MsgNameEmpty, MsgNameAbsolute, MsgNameBadPart, MsgNameOutside,
    MsgNameBelowLink, MsgEntryNotFolder, MsgEntryAlsoLink, MsgEntryHardLink, MsgEntryDevice,
    MsgEntryOtherKind, MsgListingLineUnread, MsgNameTooLong;

/// Language := the first two characters of LANG as they stand, "en" when unset or empty.
void ReadLanguage();
/// Empties all 57 messages, as they are before ChooseMessages.
void ClearMessages();
/// Assigns all 57 messages in the language that Language selects (English by default).
void ChooseMessages();

/// The message with "%1" replaced by values[0], "%2" by values[1] and so on up to "%9", in
/// one pass from left to right: a value that itself holds "%2" stays as it is. A "%" not
/// followed by the number of a given value stays as it is.
Text FillMessage(const Text& message, const std::vector<Text>& values);
