#include "common/bundle_window.h"

#include "common/catalogue.h"
#include "platform/environment.h"
#include "platform/programs.h"
#include "platform/widgets.h"

namespace {

constexpr int kEditorFlags = plat::EDITOR_READ_ONLY | plat::EDITOR_WRAP;
constexpr int kTabCount = 4;

}  // namespace

void CreateBundleWidgets(int panel_y) {
  plat::widget_panel(TextPanel, 10, panel_y, 880, 300);
  const Text captions[kTabCount] = {MsgReadmeTab, MsgEulaTab, MsgLicensesTab, MsgCreditsTab};
  for (int tab = 0; tab < kTabCount; ++tab) {
    plat::widget_add_item(TextPanel, -1, captions[tab]);
    plat::widget_editor(ReadmeEditor + tab, 10, 10, 860, 250, kEditorFlags);
  }
  plat::widget_list_close();
  plat::widget_button(WebsiteButton, 760, 15, 130, 30, MsgVisitWebsite);
  plat::widget_button(EmailButton, 760, 55, 130, 30, MsgSendEmail);
  plat::widget_label(InfoLine, 10, 15, 720, 70, u"Infotext");
}

void ShowBundleTexts(const Text& readme, const Text& eula, const Text& license,
                     const Text& credits) {
  const Text* texts[kTabCount] = {&readme, &eula, &license, &credits};
  // Removing a tab moves the later ones down, so the last goes first.
  for (int position = kTabCount - 1; position >= 0; --position) {
    if (plat::str_equal(*texts[position], u"")) {
      plat::widget_remove_item(TextPanel, position);
    } else {
      plat::widget_set_text(ReadmeEditor + position, *texts[position]);
    }
  }
  if (plat::str_equal(BundleInfo.email, u"")) plat::widget_disable(EmailButton, 1);
  if (plat::str_equal(BundleInfo.website, u"")) plat::widget_disable(WebsiteButton, 1);
  plat::widget_set_text(InfoLine, ComposeInfoHeader());
}

Text ComposeInfoHeader() {
  // The blanks between the parts come from the catalogue's labels.
  Text header = BundleInfo.name;
  if (!BundleInfo.author.empty()) header += MsgByLabel + BundleInfo.author;
  if (!BundleInfo.version.empty()) header += MsgVersionLabel + BundleInfo.version;
  if (!BundleInfo.build.empty()) header += MsgBuildLabel + BundleInfo.build;
  if (!BundleInfo.date.empty()) header += u" (" + BundleInfo.date + u")";
  if (!BundleInfo.description.empty()) header += u"\r\r" + BundleInfo.description;
  return header;
}

void RunBundleButtonAction(int widget) {
  // Each value is one element of the argument vector: whatever info.xml puts into it
  // (blanks, quotes, line ends), it reaches xdg-open as one argument, never as several.
  if (widget == WebsiteButton) {
    plat::program_start(u"xdg-open", {BundleInfo.website}, plat::current_directory());
  } else if (widget == EmailButton) {
    plat::program_start(u"xdg-open", {u"mailto:" + BundleInfo.email}, plat::current_directory());
  }
}
