#include "installer/analyse_thread.h"

#include "common/catalogue.h"
#include "common/info.h"
#include "common/text_file.h"
#include "installer/archive_entries.h"
#include "installer/entry_checks.h"
#include "installer/event_loop.h"
#include "installer/installer_state.h"
#include "platform/collections.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/images.h"
#include "platform/programs.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/trees.h"
#include "platform/xml.h"

namespace {

constexpr int kInfoDocument = 0;
constexpr int kIconImage = 0;

// The staged file's lines, each followed by separator; false when it cannot be read, in
// which case the caller leaves the text as it was.
// Only a regular file is read: a link or a device that the archive put there is missing.
bool ReadStagedText(const Text& path, const Text& separator, long buffer_size, Text& text) {
  return plat::file_is_regular(path) && ReadFileLines(path, separator, buffer_size, text);
}

void ReadStagedInfo(const Text& folder) {
  if (plat::file_is_regular(folder + u"info.xml") &&
      plat::xml_load_file(kInfoDocument, folder + u"info.xml")) {
    // The main loop ends on this event, so what follows is read but never shown.
    if (plat::xml_status(kInfoDocument) != 0) plat::event_post(EventArchiveUnreadable);
    const plat::XmlNode root = plat::xml_main_node(kInfoDocument);
    if (root != nullptr) CollectInfoElements(root);
  }
  FillBundleInfoFromMaps();
}

void SetStagedIcon(const Text& folder) {
  const Text path = folder + u"icon.png";
  if (plat::file_is_regular(path) && plat::file_size(path) > 0 &&
      plat::image_load(kIconImage, path)) {
    plat::image_set_default_icon(kIconImage);  // under the toolkit lock
  }
}

}  // namespace

void AnalyseArchiveThread(std::int32_t) {
  // Everything below reads the private copy: the user's file may change from now on
  // without changing what is shown, checked or installed.
  int copy_error = 0;
  const bool copied =
      plat::file_copy_private(ArchivePath, PrivateFolder, ArchiveCopyName, copy_error);
  // The copy needs as much room in /app as the archive; "could not untar" would hide why.
  if (!copied && plat::error_is_no_room(copy_error)) {
    AnalysisFailure =
        FillMessage(MsgNoRoomForCopy, {AppRoot}) + u": " + plat::system_error_text(copy_error);
  }
  const bool listed = copied && ListArchiveEntries();
  // A refused archive ends the installer as an unreadable one does, its box saying why:
  // there is nothing to show of it and nothing it could install.
  if (listed && !ArchiveRefusal.empty()) AnalysisFailure = ArchiveRefusal;
  if (!listed || !ArchiveRefusal.empty()) {
    if (!plat::thread_stop_requested()) plat::event_post(EventArchiveUnreadable);
    return;
  }
  if (plat::thread_stop_requested()) return;
  const Text names[kBundleTextCount] = {u"README", u"EULA", u"LICENSE", u"CREDITS"};
  ExtractBundleMetadata(names, u"\r\n", 4096);
  if (plat::thread_stop_requested()) return;
  plat::event_post(EventAnalysisDone);
}

bool ListArchiveEntries() {
  // One verbose listing gives every later decision its names, kinds and link targets: C
  // quoting makes each name one unambiguous line, numeric owners keep quotes out of the
  // columns before it, --utc spares a time-zone conversion per entry. --force-local: a
  // colon in the path never means a remote host.
  const plat::ProgramHandle listing =
      plat::program_run_in(u"tar",
                           {u"-ztv", u"--numeric-owner", u"--utc", u"--quoting-style=c",
                            u"--force-local", u"-f", ArchiveCopyName},
                           PrivateFolder, plat::RUN_HANDLE | plat::RUN_STDOUT);
  ListingProgram.store(listing);
  if (plat::thread_stop_requested()) StopProgram(listing);
  Text unreadable_line;
  if (listing != 0) {
    while (plat::program_running(listing) && !plat::thread_stop_requested()) {
      const Text line = plat::program_read_line(listing);
      // The empty read at the end of the output is no entry.
      if (line.empty() && !plat::program_running(listing)) break;
      ListedEntry entry;
      if (!ParseListingLine(plat::to_utf8(line), entry)) {
        if (unreadable_line.empty()) unreadable_line = line;
        entry.name = line;
      }
      plat::list_add(ArchiveEntries) = plat::str_trim(entry.name);
      ListedEntries.push_back(std::move(entry));
    }
  }
  ArchiveEntryCount = plat::list_size(ArchiveEntries);
  if (ArchiveEntryCount == 0 || plat::thread_stop_requested()) return false;
  // A damaged archive (truncated or corrupt gzip) lists part of itself and then fails:
  // it is unreadable as a whole, not installable in part.
  if (!plat::program_wait(listing) || plat::program_exit_code(listing) != 0) return false;
  ArchiveRefusal = ListingRefusal(ListedEntries, unreadable_line, BundleName);
  plat::console_print_line(MsgFilesToInstall + plat::int64_to_text(ArchiveEntryCount));
  return true;
}

void ExtractBundleMetadata(const Text names[4], const Text& separator, long buffer_size) {
  StagingMembers choice;
  // A refused archive is not unpacked at all, not even its texts.
  if (ArchiveRefusal.empty()) {
    choice = ChooseStagingMembers(ArchiveEntries.items, ListedEntries, BundleName, names,
                                  plat::str_upper(Language));
    const std::vector<Text>& members = choice.members;
    plat::Args args = {u"--extract",
                       u"--file=" + Text(ArchiveCopyName),
                       u"--force-local",
                       u"--no-wildcards",
                       u"--no-same-owner",
                       u"--no-same-permissions",
                       u"-C",
                       TextsName};
    // A member stored once is the one the installation unpacks, and tar may stop reading as
    // soon as it has all of them. A member stored more than once is taken from a read to the
    // end, where the last one wins, as in the installation.
    if (choice.each_once) args.push_back(u"--occurrence");
    args.push_back(u"--");
    args.insert(args.end(), members.begin(), members.end());
    plat::program_close(ListingProgram.exchange(0));  // the listing has ended
    // What tar reports about a missing member does not matter: what is not in the staging
    // folder afterwards counts as absent.
    const plat::ProgramHandle run =
        members.empty() ? 0 : plat::program_run_in(u"tar", args, PrivateFolder, plat::RUN_HANDLE);
    ListingProgram.store(run);
    if (plat::thread_stop_requested()) StopProgram(run);
    if (run != 0 && !plat::program_wait(run)) return;
    if (plat::thread_stop_requested()) return;
  }

  // Read through the held folder: its name in /app may have been swapped meanwhile.
  const Text folder = plat::folder_path(TextsFolder) + u"/" + BundleName + u"/";
  for (int k = 0; k < kBundleTextCount; ++k) {
    Text text;
    if (choice.has_text[k] &&
        ReadStagedText(folder + choice.file_names[k], separator, buffer_size, text)) {
      BundleTexts[k + 1] = text;
    }
  }
  if (plat::thread_stop_requested()) return;
  ReadStagedInfo(folder);
  SetStagedIcon(folder);
}
