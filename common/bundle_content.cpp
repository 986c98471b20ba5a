#include "common/bundle_content.h"

#include "common/catalogue.h"
#include "platform/text.h"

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

namespace {

// ASCII letters only: the C library's case mapping follows the locale (a Turkish "I").
bool StartsWithIgnoringCase(const Text& text, const Text& lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const Text& website) {
  for (const Text& scheme : {Text(u"http://"), Text(u"https://")}) {
    if (website.size() > scheme.size() && StartsWithIgnoringCase(website, scheme)) return true;
  }
  return false;
}

bool IsMailAddress(const Text& email) { return !email.empty() && plat::str_find(email, u"?") == 0; }

BundleContent ChooseBundleContent(const Text& readme, const Text& eula, const Text& license,
                                  const Text& credits, const BundleInfoRecord& info) {
  BundleContent content;
  const Text* texts[] = {&readme, &eula, &license, &credits};
  // Removing a tab moves the later ones down, so the last goes first.
  for (int position = 3; position >= 0; --position) {
    if (texts[position]->empty()) content.removed_tabs.push_back(position);
  }
  content.website_enabled = IsWebAddress(info.website);
  content.email_enabled = IsMailAddress(info.email);
  content.header = ComposeInfoHeader(info);
  return content;
}
