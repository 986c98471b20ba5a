/*
 * Builds the widget set that shows one bundle and fills it. CreateBundleWidgets places widgets 0
 * to 7 in the current window, reading the Msg captions at that moment, so the messages must be
 * chosen before it runs. ShowBundleTexts then passes the texts and BundleInfo through
 * ChooseBundleContent to remove tabs, fill editors, disable buttons and set the header.
 * RunBundleButtonAction starts xdg-open for a click. Editors are numbered ReadmeEditor + tab, so
 * the caption, editor and text arrays all share one tab order, 0 Readme to 3 Credits.
 */
#include "common/bundle_window.h"

#include <algorithm>

#include "common/bundle_content.h"
#include "common/catalogue.h"
#include "platform/environment.h"
#include "platform/programs.h"
#include "platform/widgets.h"

namespace {

constexpr int kEditorFlags = plat::EDITOR_READ_ONLY | plat::EDITOR_WRAP;
constexpr int kTabCount = 4;
constexpr int kButtonWidth = 130;

}  // namespace

void CreateBundleWidgets(int panel_y) {
  plat::widget_panel(TextPanel, 10, panel_y, 880, 300);
  const Text captions[kTabCount] = {MsgReadmeTab, MsgEulaTab, MsgLicensesTab, MsgCreditsTab};
  for (int tab = 0; tab < kTabCount; ++tab) {
    plat::widget_add_item(TextPanel, -1, captions[tab]);
    plat::widget_editor(ReadmeEditor + tab, 10, 10, 860, 250, kEditorFlags);
  }
  plat::widget_list_close();
  plat::widget_button(WebsiteButton, 760, 15, kButtonWidth, 30, MsgVisitWebsite);
  plat::widget_button(EmailButton, 760, 55, kButtonWidth, 30, MsgSendEmail);
  plat::widget_label(InfoLine, 10, 15, 720, 70, u"Infotext");
}

int ButtonColumnWidth(std::initializer_list<int> buttons) {
  int width = kButtonWidth;
  // Captions that need 110 and 150 give 150; if every caption fits in 130, the width stays 130.
  for (int button : buttons) width = std::max(width, plat::widget_need_width(button));
  return width;
}

void ShowBundleTexts(const Text& readme, const Text& eula, const Text& license,
                     const Text& credits) {
  const BundleContent content = ChooseBundleContent(readme, eula, license, credits, BundleInfo);
  // Tabs are removed highest position first, in the order ChooseBundleContent gives. The editors
  // keep their numbers, so the loop below still reaches each editor as ReadmeEditor + its first
  // position.
  for (int position : content.removed_tabs) plat::widget_remove_item(TextPanel, position);
  const Text* texts[kTabCount] = {&readme, &eula, &license, &credits};
  for (int tab = 0; tab < kTabCount; ++tab) {
    // An empty text's tab has already been removed, so its editor is not filled.
    if (!texts[tab]->empty()) plat::widget_set_text(ReadmeEditor + tab, *texts[tab]);
  }
  if (!content.email_enabled) plat::widget_disable(EmailButton, 1);
  if (!content.website_enabled) plat::widget_disable(WebsiteButton, 1);
  plat::widget_set_text(InfoLine, content.header);
}

void RunBundleButtonAction(int widget) {
  // Each value is one element of the argument vector: whatever info.xml puts into it
  // (blanks, quotes, line ends), it reaches xdg-open as one argument, never as several.
  // A disabled button sends no click; the values are judged again all the same.
  if (widget == WebsiteButton && IsWebAddress(BundleInfo.website)) {
    plat::program_start(u"xdg-open", {BundleInfo.website}, plat::current_directory());
  } else if (widget == EmailButton && IsMailAddress(BundleInfo.email)) {
    plat::program_start(u"xdg-open", {u"mailto:" + BundleInfo.email}, plat::current_directory());
  }
}
