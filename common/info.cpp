#include "common/info.h"

#include "platform/collections.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace {

constexpr int kInfoDocument = 0;

// Every child of a name or description element, whatever its kind, goes in under its own
// name: the language children are what matters, the rest lands under keys nobody reads.
void CollectLanguageTexts(plat::XmlNode parent, plat::TextMap& map) {
  for (plat::XmlNode node = plat::xml_first_child(parent); node != nullptr;
       node = plat::xml_next_node(node)) {
    plat::map_access(map, plat::xml_node_name(node)) = plat::xml_node_text(node);
  }
}

}  // namespace

void CollectInfoElements(plat::XmlNode root) {
  for (plat::XmlNode child = plat::xml_first_child(root); child != nullptr;
       child = plat::xml_next_node(child)) {
    if (plat::xml_node_type(child) != plat::XML_ELEMENT) continue;
    const Text name = plat::xml_node_name(child);
    if (plat::str_equal(name, u"description")) {
      CollectLanguageTexts(child, DescriptionByLanguage);
    } else if (plat::str_equal(name, u"name")) {
      CollectLanguageTexts(child, NameByLanguage);
    } else {
      plat::map_access(InfoFields, name) = plat::xml_node_text(child);
    }
  }
}

void ReadBundleInfo() {
  if (plat::xml_load_file(kInfoDocument, BundlePath + u"/info.xml")) {
    // What a broken document held before its error is not trusted: all fields stay empty.
    if (plat::xml_status(kInfoDocument) != 0) return;
    const plat::XmlNode root = plat::xml_main_node(kInfoDocument);
    if (root != nullptr) CollectInfoElements(root);
  }
  FillBundleInfoFromMaps();
}

void FillBundleInfoFromMaps() {
  BundleInfo.author = plat::map_read(InfoFields, u"author");
  BundleInfo.email = plat::map_read(InfoFields, u"email");
  BundleInfo.website = plat::map_read(InfoFields, u"website");
  BundleInfo.build = plat::map_read(InfoFields, u"build");
  BundleInfo.version = plat::map_read(InfoFields, u"version");
  BundleInfo.date = plat::map_read(InfoFields, u"date");
  BundleInfo.category = plat::map_read(InfoFields, u"category");
  BundleInfo.name = plat::map_read(NameByLanguage, Language);
  BundleInfo.description = plat::map_read(DescriptionByLanguage, Language);
  // Each falls back by itself: the name may come from one language, the description from
  // another.
  if (BundleInfo.name.empty()) BundleInfo.name = plat::map_read(NameByLanguage, u"en");
  if (BundleInfo.description.empty()) {
    BundleInfo.description = plat::map_read(DescriptionByLanguage, u"en");
  }
}
