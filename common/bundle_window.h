// The widget set that shows one bundle: its texts in four tabs, a header line and the
// website and e-mail buttons. The information window and the installer window both build
// on it, each with its own window, geometry and further widgets.
#pragma once

#include <initializer_list>

#include "common/state.h"

/// The widgets' numbers, the same in every window built on the set.
enum BundleWidget : int {
  TextPanel = 0,
  ReadmeEditor = 1,
  EulaEditor = 2,
  LicenseEditor = 3,
  CreditsEditor = 4,
  WebsiteButton = 5,
  EmailButton = 6,
  InfoLine = 7,
};

/// Creates widgets 0 to 7 in the current window at their opening places: the tab panel at
/// (10, panel_y, 880, 300) with the tabs Readme, EULA, Licenses and Credits, each holding a
/// read-only wrapped editor at (10, 10, 860, 250); the two buttons at (760, 15) and
/// (760, 55), 130 x 30; the header label at (10, 15, 720, 70) reading "Infotext".
void CreateBundleWidgets(int panel_y);

/// The width of the column of buttons along a window's right edge: 130, or what the widest
/// caption of the given buttons needs where that is more. The column keeps its right edge;
/// what stands left of it keeps its distance to it.
int ButtonColumnWidth(std::initializer_list<int> buttons);

/// Fills the set as ChooseBundleContent decides for the texts and BundleInfo: each
/// non-empty text into its editor, the tab of each empty one removed, a button disabled when
/// its field is no web or mail address (IsWebAddress, IsMailAddress), the header set.
void ShowBundleTexts(const Text& readme, const Text& eula, const Text& license,
                     const Text& credits);

/// The buttons' actions: WebsiteButton starts "xdg-open" with the website, EmailButton with
/// "mailto:" + the address, each as exactly one argument, detached, in the current folder,
/// and only for a value that ShowBundleTexts leaves clickable; a failure to start is ignored.
/// Nothing for any other widget number.
void RunBundleButtonAction(int widget);
