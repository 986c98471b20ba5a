// What the bundle widget set shows, decided from values alone: the header text, the tabs
// that go and the buttons that stay clickable.
#pragma once

#include <vector>

#include "common/state.h"

/// The header: name, then MsgByLabel + author, MsgVersionLabel + version, MsgBuildLabel +
/// build, " (" + date + ")" for the fields that are not empty, then two carriage returns
/// and the description when there is one.
Text ComposeInfoHeader(const BundleInfoRecord& info);

struct BundleContent {
  // Tab positions (0 Readme, 1 EULA, 2 Licenses, 3 Credits) to remove, in this order:
  // highest first, so each position still names the tab it was chosen for.
  std::vector<int> removed_tabs;
  bool website_enabled = false;
  bool email_enabled = false;
  Text header;
};

/// True for a website that xdg-open may be given: "http://" or "https://" (any letter case)
/// followed by something. A path (opened relative to the bundle folder), "file:" or any other
/// scheme, whose handler may run things, is none.
bool IsWebAddress(const Text& website);
/// True for an e-mail text that may follow "mailto:": not empty and without "?", which would
/// start header fields such as "attach=" that some mail clients act on.
bool IsMailAddress(const Text& email);

/// The tab of each empty text is removed; the website button stays enabled for a web
/// address, the e-mail button for a mail address; the header from ComposeInfoHeader.
BundleContent ChooseBundleContent(const Text& readme, const Text& eula, const Text& license,
                                  const Text& credits, const BundleInfoRecord& info);
