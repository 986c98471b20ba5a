#include "common/bundle_content.h"

#include "common/catalogue.h"

Text ComposeInfoHeader(const BundleInfoRecord& info) {
  // The blanks between the parts come from the catalogue's labels.
  Text header = info.name;
  if (!info.author.empty()) header += MsgByLabel + info.author;
  if (!info.version.empty()) header += MsgVersionLabel + info.version;
  if (!info.build.empty()) header += MsgBuildLabel + info.build;
  if (!info.date.empty()) header += u" (" + info.date + u")";
  if (!info.description.empty()) header += u"\r\r" + info.description;
  return header;
}

BundleContent ChooseBundleContent(const Text& readme, const Text& eula, const Text& license,
                                  const Text& credits, const BundleInfoRecord& info) {
  BundleContent content;
  const Text* texts[] = {&readme, &eula, &license, &credits};
  // Removing a tab moves the later ones down, so the last goes first.
  for (int position = 3; position >= 0; --position) {
    if (texts[position]->empty()) content.removed_tabs.push_back(position);
  }
  content.website_enabled = !info.website.empty();
  content.email_enabled = !info.email.empty();
  content.header = ComposeInfoHeader(info);
  return content;
}
