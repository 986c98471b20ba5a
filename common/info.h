// Bundle metadata from "info.xml".
#pragma once

#include "common/state.h"
#include "platform/xml.h"

/// Files the children of root into NameByLanguage, DescriptionByLanguage and InfoFields.
void CollectInfoElements(plat::XmlNode root);
/// Fills BundleInfo from BundlePath + "/info.xml" (document 0); empty fields when it is
/// missing or does not parse. name and description fall back on "en" each by itself.
void ReadBundleInfo();
/// BundleInfo from the three maps, as ReadBundleInfo's last steps (also the installer's).
void FillBundleInfoFromMaps();
