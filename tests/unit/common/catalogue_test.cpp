// Unit tests of the language choice and the message catalogue.
#include "common/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

using plat::to_utf8;

// All 57 messages in the order of assignment.
const std::vector<const Text*>& AllMessages() {
  // The English table in EnglishTextsInTheirRows must follow this order row by row. The "row"
  // numbers in failure output are indexes into this list plus one, so inserting a message here
  // shifts both.
  static const std::vector<const Text*> messages = {
      &MsgLicensesTab,
      &MsgEulaTab,
      &MsgReadmeTab,
      &MsgCreditsTab,
      &MsgNeedRootOrAdmin,
      &MsgError,
      &MsgBundleNotFound,
      &MsgNotEnoughParameters,
      &MsgBadExtension,
      &MsgVisitWebsite,
      &MsgSendEmail,
      &MsgInfoWindowTitle,
      &MsgBuildLabel,
      &MsgVersionLabel,
      &MsgByLabel,
      &MsgNoLaunchScript,
      &MsgGeneralLaunchError,
      &MsgUsage,
      &MsgTargetHint,
      &MsgInstallerTitle,
      &MsgSelectArchive,
      &MsgInstallButton,
      &MsgConsoleApplication,
      &MsgGuiApplication,
      &MsgUntarFailed,
      &MsgArchUnsupported,
      &MsgFilesToInstall,
      &MsgPermissionDenied,
      &MsgSuccess,
      &MsgInstalled,
      &MsgNotInstalled,
      &MsgPleaseWait,
      &MsgAbort,
      &MsgAnalysingArchive,
      &MsgTerminationProblem,
      &MsgSentErrorCode,
      &MsgCrashReporter,
      &MsgDummyApp,
      &MsgArchiveRefused,
      &MsgNameEmpty,
      &MsgNameAbsolute,
      &MsgNameBadPart,
      &MsgNameOutside,
      &MsgNameBelowLink,
      &MsgEntryNotFolder,
      &MsgEntryAlsoLink,
      &MsgEntryHardLink,
      &MsgEntryDevice,
      &MsgEntryOtherKind,
      &MsgListingLineUnread,
      &MsgForeignBundleFolder,
      &MsgNoPrivateFolder,
      &MsgNoRoomForCopy,
      &MsgUpdateFailed,
      &MsgUpdateNotUndone,
      &MsgNameTooLong,
      &MsgOldEntriesKept,
  };
  return messages;
}

// The seven languages whose texts the loops below check; uk, which gives the Russian texts, is
// checked only in the choice test.
const std::vector<Text> kLanguages = {u"en", u"de", u"es", u"pl", u"fi", u"ru", u"fr"};

// ChooseMessages takes no argument and works from Language, so Language is set first.
void Choose(const Text& language) {
  Language = language;
  ChooseMessages();
}

// --- ReadLanguage ----------------------------------------------------------------------------

struct LangCase {
  std::optional<std::string> lang;  // nullopt: LANG unset
  // The Language that ReadLanguage must leave behind.
  Text expected;
};

// Language becomes the first two characters of LANG, counted after UTF-8 decoding, with no case
// folding and no check of the code. It is "en" when LANG is unset or empty, and a one-character
// LANG is taken whole.
TEST(ReadLanguage, FirstTwoCharactersOfLangAsTheyStand) {
  // The other locale variables must not count, so they point elsewhere throughout.
  scratch::EnvVar language("LANGUAGE", std::string("fi"));
  scratch::EnvVar lc_all("LC_ALL", std::string("fr_FR.UTF-8"));
  scratch::EnvVar lc_messages("LC_MESSAGES", std::string("pl_PL.UTF-8"));
  // Examples: "POSIX" gives "PO", "C" stays "C", and the accented first character of the last case
  // counts as one character, although it is two bytes.
  const std::vector<LangCase> cases = {
      {std::nullopt, u"en"},
      {std::string(""), u"en"},
      {std::string("de_DE.UTF-8"), u"de"},
      {std::string("fr"), u"fr"},
      {std::string("d"), u"d"},
      {std::string("C"), u"C"},
      {std::string("POSIX"), u"PO"},
      {std::string("C.UTF-8"), u"C."},
      {std::string("DE_de"), u"DE"},
      {std::string("uk_UA.UTF-8"), u"uk"},
      {std::string("en_US.UTF-8"), u"en"},
      {std::string(" de"), u" d"},
      {std::string("\xC3\xA9t\xC3\xA9"), u"\u00E9t"},  // characters, not bytes
  };
  for (const auto& c : cases) {
    scratch::EnvVar lang("LANG", c.lang);
    // No case expects "xx", so a ReadLanguage that left Language untouched fails every case.
    Language = u"xx";
    ReadLanguage();
    // Compared as UTF-8 so that a failure prints readable text, labelled with the LANG value or
    // "(unset)".
    EXPECT_EQ(to_utf8(Language), to_utf8(c.expected)) << (c.lang ? *c.lang : "(unset)");
  }
}

// --- the language choice -----------------------------------------------------------------------

struct ChoiceCase {
  Text language;
  const char* not_enough_parameters;  // a message that differs in every language
};

// Only the seven lowercase codes and uk select a translation, and uk selects the Russian texts.
// Other case, a single character, a locale name such as "C." and the empty text all give English.
TEST(ChooseMessages, ExactCodesInOrderElseEnglish) {
  const std::vector<ChoiceCase> cases = {
      {u"en", "Not enough parameters specified."},
      {u"de", "Nicht genug Programmparameter gefunden."},
      {u"es", "Parámetros especificados insuficientes."},
      {u"pl", "Podano za mało parametrów."},
      {u"fi", "Riittämättömät parametrit"},
      {u"ru", "Указано недостаточно параметров."},
      {u"uk", "Указано недостаточно параметров."},
      {u"fr", "Nombre de paramètres insuffisant."},
      // Another case, another length or an unknown code: English.
      {u"DE", "Not enough parameters specified."},
      {u"Fr", "Not enough parameters specified."},
      {u"d", "Not enough parameters specified."},
      {u"C", "Not enough parameters specified."},
      {u"C.", "Not enough parameters specified."},
      {u"PO", "Not enough parameters specified."},
      {u"pt", "Not enough parameters specified."},
      {u"", "Not enough parameters specified."},
  };
  for (const auto& c : cases) {
    Choose(u"de");  // something else first, so that every branch must assign
    Choose(c.language);
    // Which branch ran is read off this one message.
    EXPECT_EQ(to_utf8(MsgNotEnoughParameters), c.not_enough_parameters) << to_utf8(c.language);
    EXPECT_EQ(to_utf8(Language), to_utf8(c.language)) << "the choice must not change Language";
  }
}

// ClearMessages empties every message first, so any message a branch leaves unassigned stays empty
// and is caught here.
TEST(ChooseMessages, EveryBranchAssignsEveryMessage) {
  for (const Text& language : kLanguages) {
    ClearMessages();
    Choose(language);
    for (std::size_t row = 0; row < AllMessages().size(); ++row) {
      // The Finnish MsgDummyApp is the only message expected to be empty after its branch runs.
      const bool finnish_dummy = language == u"fi" && AllMessages()[row] == &MsgDummyApp;
      EXPECT_EQ(AllMessages()[row]->empty(), finnish_dummy)
          << to_utf8(language) << " row " << row + 1;
    }
  }
}

// --- exact texts ---------------------------------------------------------------------------------

TEST(Catalogue, EnglishTextsInTheirRows) {
  // Exact texts in the order of AllMessages. The blanks at the edges, the "\r" breaks and the "%n"
  // marks are part of each text and are compared too.
  const std::vector<std::string> english = {
      " Licenses ",
      " EULA ",
      " Readme ",
      " Credits ",
      "This program needs to be run as Root or Bundleadm.",
      "Error",
      ": The application bundle has not been found.",
      "Not enough parameters specified.",
      "Bundles with this extension cannot be opened by bundlerun.",
      "Visit Website",
      "Send E-mail",
      "Application Info",
      " Build ",
      " Version ",
      " by ",
      "Error launching the application:\rNo launch.sh was found.",
      "General error launching the application.",
      "USAGE: bundlerun/bundleview/... target.cap/target.apx [parameters]",
      "Target cap/apx must be in /app/ or supplied with an absolute path.",
      "Application Bundle Installer",
      "Please select a .tar.gz file you would like to install...",
      "Install...",
      "Console Application",
      "GUI Application",
      "Could not untar the archive.",
      "This program does not support your current system architecture.\rIt cannot be installed.",
      "Files to install: ",
      "Installation error: Permission denied.",
      "Success!",
      "The application has been installed successfully.",
      "The application has not been installed.",
      "Please Wait...",
      "Abort",
      "The installation pack is currently being analyzed. Please stand by.",
      "Termination Problem",
      " has sent an Error Code. Did the application run and terminate correctly? Click NO to "
      "send a bug report.",
      "Crash Reporter",
      "DUMMY APP - STILL TODO",
      "The archive cannot be installed:",
      "The name \"%1\" is empty.",
      "The name \"%1\" is absolute.",
      "The name \"%1\" has an empty, \".\" or \"..\" part.",
      "The name \"%1\" lies outside the folder \"%2\".",
      "The name \"%1\" lies below the symbolic link \"%2\".",
      "The entry \"%1\" is the bundle folder but no folder.",
      "The entry \"%1\" is stored as a symbolic link as well.",
      "The entry \"%1\" is a hard link to \"%2\".",
      "The entry \"%1\" is a device node.",
      "The entry \"%1\" is of a kind that is not installed.",
      "A line of the archive's listing is not understood: %1",
      "%1: Already there, but not a folder owned by bundleadm. Nothing has been changed.",
      "No private folder could be made in %1",
      "There is not enough room for a copy of the archive in %1",
      "Installation error: %1: %2. The installed version has been kept as it was.",
      "Installation error: %1: %2. Not everything could be put back, first of all %3: %4.",
      "The name \"%1\" is longer than the %2 bytes a path may have.",
      "What could not be put back or removed has been kept in %1.",
  };
  Choose(u"en");
  // The test stops on a count mismatch, because the rows would no longer line up.
  ASSERT_EQ(english.size(), AllMessages().size());
  for (std::size_t row = 0; row < english.size(); ++row) {
    // A failure names the row as numbered from one.
    EXPECT_EQ(to_utf8(*AllMessages()[row]), english[row]) << "row " << row + 1;
  }
}

// One expected text of one message in one language.
struct ExactCase {
  Text language;
  const Text* message;
  const char* text;
};

// Samples of translated texts, compared byte for byte, spacing and punctuation included.
TEST(Catalogue, FixedTextsOfTheOtherLanguages) {
  const std::vector<ExactCase> cases = {
      {u"de", &MsgError, "Fehler"},
      {u"es", &MsgError, "Error"},
      {u"pl", &MsgError, "Błąd"},
      {u"fi", &MsgError, "Virhe"},
      {u"ru", &MsgError, "Ошибка"},
      {u"fr", &MsgError, "Erreur"},
      {u"de", &MsgUsage, "BENUTZUNG: bundlerun/bundleview/... ziel.cap/ziel.apx [Parameter]"},
      {u"de", &MsgTargetHint,
       "Zielprogramm muss in /app/ sein oder mit absolutem Pfad angegeben werden."},
      {u"es", &MsgUsage, "USO: aplicación/bundleview/... destino.cap/destino.apx [parámetros]"},
      {u"fr", &MsgUsage, "UTILISATION : bundlerun/bundleview/… target.cap/target.apx [paramètres]"},
      {u"ru", &MsgTargetHint, "Целевой cap/apx должна быть в  /app/ или указана полный путем.."},
      // Row 7 follows the target with or without its own colon and blank.
      {u"de", &MsgBundleNotFound, ": Dieses Programm konnte nicht gefunden werden."},
      {u"es", &MsgBundleNotFound, ": No se ha encontrado el paquete de la aplicación (bundle)."},
      {u"pl", &MsgBundleNotFound, ":Pakiet aplikacji nie został odnaleziony."},
      {u"fi", &MsgBundleNotFound, "Ohjelmistopakettia ei löytynyt"},
      {u"ru", &MsgBundleNotFound, ": Пакет приложения не был найден.."},
      {u"fr", &MsgBundleNotFound, "Le paquet de l’application n’a pas été trouvé."},
      {u"ru", &MsgBadExtension, "Пакеты с таким расширением cannot не могут быть открыты."},
      {u"fr", &MsgBadExtension,
       "Les paquets avec cette extension ne peuvent pas être ouvert par bundlerun. "},
      {u"ru", &MsgNeedRootOrAdmin,
       "Чтобы запустить эту программу вы должны иметь права администратора."},
      {u"de", &MsgDummyApp, "TODO - PROGRAMM NOCH NICHT FERTIG"},
      {u"es", &MsgDummyApp, "DUMMY APP - STILL TODO"},
      {u"pl", &MsgDummyApp, "ATRAPA APLIKACJI - DO DOKONCZENIA"},
      {u"fi", &MsgDummyApp, ""},
      {u"ru", &MsgDummyApp, "Приложение все еще разрабатывается"},
      {u"fr", &MsgDummyApp, "APP Factice - Reste à faire."},
      {u"fr", &MsgCrashReporter, "Rapport de plantage"},
  };
  for (const auto& c : cases) {
    Choose(c.language);
    // A failure is labelled with the language code.
    EXPECT_EQ(to_utf8(*c.message), c.text) << to_utf8(c.language);
  }
}

// Texts that are joined to other text need the same edges in every language. Tabs and labels have
// exactly one blank at each end, and MsgSentErrorCode has exactly one blank at its start. The two
// broken messages each need a "\r" with text on both sides.
TEST(Catalogue, BlanksAndLineBreaksThatTheJoinsNeed) {
  const std::vector<const Text*> framed = {&MsgLicensesTab, &MsgEulaTab,    &MsgReadmeTab,
                                           &MsgCreditsTab,  &MsgBuildLabel, &MsgVersionLabel,
                                           &MsgByLabel};
  const std::vector<const Text*> broken = {&MsgNoLaunchScript, &MsgArchUnsupported};
  for (const Text& language : kLanguages) {
    Choose(language);
    const std::string code = to_utf8(language);
    for (const Text* m : framed) {
      // At least three characters, so the front and back checks look at different characters and
      // the indexes 1 and size-2 exist. " x " is the shortest text that passes.
      ASSERT_GE(m->size(), 3u) << code << " '" << to_utf8(*m) << "'";
      EXPECT_TRUE(m->front() == u' ' && (*m)[1] != u' ') << code << " '" << to_utf8(*m) << "'";
      EXPECT_TRUE(m->back() == u' ' && (*m)[m->size() - 2] != u' ')
          << code << " '" << to_utf8(*m) << "'";
    }
    // It follows the application's name directly, hence the single leading blank.
    EXPECT_TRUE(MsgSentErrorCode.size() > 1 && MsgSentErrorCode[0] == u' ' &&
                MsgSentErrorCode[1] != u' ')
        << code;
    for (const Text* m : broken) {
      const auto cr = m->find(u'\r');
      EXPECT_NE(cr, Text::npos) << code;
      // cr > 0 and cr + 1 < size: the break is neither the first nor the last character.
      EXPECT_TRUE(cr > 0 && cr + 1 < m->size()) << code << ": text on both sides of the break";
    }
    // No message may hold a line feed, and "\r" is allowed only in the two messages that break a
    // line.
    for (const Text* m : AllMessages()) {
      const bool may_break = m == &MsgNoLaunchScript || m == &MsgArchUnsupported;
      EXPECT_EQ(m->find(u'\n'), Text::npos) << code << " '" << to_utf8(*m) << "'";
      if (!may_break) {
        EXPECT_EQ(m->find(u'\r'), Text::npos) << code << " '" << to_utf8(*m) << "'";
      }
    }
  }
}

// --- messages with values -----------------------------------------------------------------------

TEST(Catalogue, EveryLanguageFillsInTheValuesEnglishNames) {
  // Each "%n" of a message, counted: a translation that lost or doubled one would show a
  // name twice or not at all.
  const auto marks = [](const Text& m) {
    // Collects the digit of each "%1" to "%9" in order of appearance. "%2 before %1" gives "21",
    // and a "%" followed by anything other than a digit from 1 to 9 is not counted.
    std::string found;
    for (std::size_t k = 0; k + 1 < m.size(); ++k) {
      if (m[k] == u'%' && m[k + 1] >= u'1' && m[k + 1] <= u'9') found += char(m[k + 1]);
    }
    return found;
  };
  Choose(u"en");
  std::vector<std::string> english;
  // The English marks per row: "12" for the outside-folder message, "" for a message without
  // values.
  for (const Text* m : AllMessages()) english.push_back(marks(*m));
  // Anchors the row index: row 50, the listing line, has the single value %1.
  EXPECT_EQ(english[49], "1");  // the listing line (row 50)
  for (const Text& language : kLanguages) {
    Choose(language);
    for (std::size_t row = 0; row < AllMessages().size(); ++row) {
      std::string found = marks(*AllMessages()[row]);
      // Sorted because a translation may put the values in another order. Every English row
      // already lists its marks in ascending order, so the comparison holds.
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, english[row]) << to_utf8(language) << " row " << row + 1;
    }
  }
}

// A message, the values for %1, %2 and so on in order, and the text FillMessage must return.
struct FillCase {
  Text message;
  std::vector<Text> values;
  Text expected;
};

// Each mark is replaced by the value at its position, in one pass from left to right.
TEST(FillMessage, EachMarkOnceFromLeftToRight) {
  // "%%1" gives "%a": the first "%" is followed by "%" and stays, and the second forms %1. "%9"
  // takes the ninth of nine values.
  const std::vector<FillCase> cases = {
      {u"The name \"%1\" lies outside \"%2\".",
       {u"a", u"b"},
       u"The name \"a\" lies outside \"b\"."},
      {u"%2 before %1", {u"a", u"b"}, u"b before a"},
      {u"%1%1", {u"x"}, u"xx"},
      // A value is never searched for marks: names holding "%1" or "%2" stay as they are.
      {u"%1 and %2", {u"%2", u"%1"}, u"%2 and %1"},
      // A mark without its value, a "%" without a number and a "%" at the end stay.
      {u"%1 %2 %3", {u"a"}, u"a %2 %3"},
      {u"100% %0 %x %", {u"a"}, u"100% %0 %x %"},
      {u"%%1", {u"a"}, u"%a"},
      {u"", {u"a"}, u""},
      {u"%1", {u""}, u""},
      {u"%9", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}, u"9"},
  };
  for (const FillCase& c : cases) {
    EXPECT_EQ(to_utf8(FillMessage(c.message, c.values)), to_utf8(c.expected)) << to_utf8(c.message);
  }
}

}  // namespace
