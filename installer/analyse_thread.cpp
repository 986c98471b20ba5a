#include "installer/analyse_thread.h"

#include "common/catalogue.h"
#include "common/info.h"
#include "installer/installer_state.h"
#include "installer/staging.h"
#include "platform/collections.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/images.h"
#include "platform/programs.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/xml.h"

namespace {

constexpr int kInfoDocument = 0;
constexpr int kIconImage = 0;
constexpr int kTextCount = 4;

// The member that holds text k: the language variant when listed, else the plain name
// when listed, else none (empty). file_name receives the name of the staged file.
Text ChooseMember(const Text& name, Text& file_name) {
  const Text variant_name = name + u"_" + plat::str_upper(Language);
  const Text variant = BundleName + u"/" + variant_name;
  const Text plain = BundleName + u"/" + name;
  file_name = name;
  bool plain_listed = false;
  for (const Text& entry : ArchiveEntries.items) {
    if (plat::str_equal(entry, variant)) {
      file_name = variant_name;
      return variant;
    }
    if (plat::str_equal(entry, plain)) plain_listed = true;
  }
  return plain_listed ? plain : Text();
}

// The staged file's lines, each followed by separator; empty when it cannot be opened,
// in which case the caller leaves the text as it was.
bool ReadStagedText(const Text& path, const Text& separator, long buffer_size, Text& text) {
  const int file = plat::file_open_read(-1, path);
  if (!plat::file_is_valid(file)) return false;
  plat::file_buffer_size(file, buffer_size);
  text.clear();
  while (!plat::file_eof(file) && !plat::thread_stop_requested()) {
    text += plat::file_read_line(file, 2);
    text += separator;
  }
  plat::file_close(file);
  return true;
}

void ReadStagedInfo(const Text& folder) {
  if (plat::xml_load_file(kInfoDocument, folder + u"info.xml")) {
    // The main loop ends on this event, so what follows is read but never shown.
    if (plat::xml_status(kInfoDocument) != 0) plat::event_post(EventArchiveUnreadable);
    const plat::XmlNode root = plat::xml_main_node(kInfoDocument);
    if (root != nullptr) CollectInfoElements(root);
  }
  FillBundleInfoFromMaps();
}

void SetStagedIcon(const Text& folder) {
  const Text path = folder + u"icon.png";
  if (plat::file_size(path) > 0 && plat::image_load(kIconImage, path)) {
    plat::image_set_default_icon(kIconImage);  // under the toolkit lock
  }
}

}  // namespace

void AnalyseArchiveThread(std::int32_t) {
  if (!ListArchiveEntries()) {
    if (!plat::thread_stop_requested()) plat::event_post(EventArchiveUnreadable);
    return;
  }
  if (plat::thread_stop_requested()) return;
  PrepareStagingFolder();
  if (plat::thread_stop_requested()) return;
  const Text names[kTextCount] = {u"README", u"EULA", u"LICENSE", u"CREDITS"};
  ExtractBundleMetadata(names, u"\r\n", 4096);
  if (plat::thread_stop_requested()) return;
  plat::event_post(EventAnalysisDone);
}

bool ListArchiveEntries() {
  // --force-local: a colon in the path never makes tar look for a remote host. Names are
  // listed as stored, not escaped, so that they compare with BundleName byte for byte.
  const plat::ProgramHandle listing = plat::program_run(
      u"tar", {u"-ztf", ArchivePath, u"--force-local", u"--quoting-style=literal"}, u"/tmp",
      plat::RUN_HANDLE | plat::RUN_STDOUT);
  ListingProgram.store(listing);
  if (listing != 0) {
    while (plat::program_running(listing) && !plat::thread_stop_requested()) {
      const Text line = plat::program_read_line(listing);
      // The empty read at the end of the output is no entry; an empty line before it is.
      if (line.empty() && !plat::program_running(listing)) break;
      plat::list_add(ArchiveEntries) = plat::str_trim(line);
    }
  }
  ArchiveEntryCount = plat::list_size(ArchiveEntries);
  if (ArchiveEntryCount == 0 || plat::thread_stop_requested()) return false;
  plat::console_print_line(MsgFilesToInstall + plat::int64_to_text(ArchiveEntryCount));
  return true;
}

void ExtractBundleMetadata(const Text names[4], const Text& separator, long buffer_size) {
  Text file_names[kTextCount];
  plat::Args args = {u"--extract",
                     u"--file=" + ArchivePath,
                     u"--force-local",
                     u"--no-wildcards",
                     u"-C",
                     StagingRoot,
                     u"--"};
  bool has_member[kTextCount];
  for (int k = 0; k < kTextCount; ++k) {
    const Text member = ChooseMember(names[k], file_names[k]);
    has_member[k] = !member.empty();
    if (has_member[k]) args.push_back(member);
  }
  args.push_back(BundleName + u"/info.xml");
  args.push_back(BundleName + u"/icon.png");
  // Waited for; what tar reports about a missing member does not matter: what is not in
  // the staging folder afterwards counts as absent.
  plat::program_run(u"tar", args, u"/tmp", plat::RUN_WAIT);
  if (plat::thread_stop_requested()) return;

  const Text folder = StagingRoot + BundleName + u"/";
  for (int k = 0; k < kTextCount; ++k) {
    Text text;
    if (has_member[k] && ReadStagedText(folder + file_names[k], separator, buffer_size, text)) {
      BundleTexts[k + 1] = text;
    }
  }
  if (plat::thread_stop_requested()) return;
  ReadStagedInfo(folder);
  SetStagedIcon(folder);
}
