// Any bytes as a bundle's "info.xml": encodings, byte-order marks, entities, cut documents,
// deep nesting and huge texts. The document tree and the metadata read from it must come out
// without a crash, a hang or undefined behaviour; what the parser hands over is always whole
// characters; a document that does not parse leaves every field empty; and the installer's
// way of collecting whatever a broken document holds is safe too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/info.h"
#include "common/state.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace {

// A folder of this run's own, as the bundle folder.
const Text& BundleFolder() {
  static const Text folder = [] {
    Text base = plat::env_get(u"TMPDIR");
    if (base.empty()) base = u"/tmp";
    for (long n = 1;; ++n) {
      const Text candidate = base + u"/info_fuzz." + plat::int64_to_text(n);
      if (plat::folder_create(candidate, 0700)) return candidate;
      if (n == 100000) std::abort();
    }
  }();
  return folder;
}

[[noreturn]] void report(const char* what) {
  std::fprintf(stderr, "info_fuzz: %s\n", what);
  std::abort();
}

// A stray byte or a broken surrogate pair: something that is no whole character.
bool HasBrokenCharacter(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Every node of the tree, depth first, without recursion (the nesting may be deep).
void CheckTree(plat::XmlNode root) {
  std::vector<plat::XmlNode> pending = {root};
  while (!pending.empty()) {
    const plat::XmlNode node = pending.back();
    pending.pop_back();
    if (HasBrokenCharacter(plat::xml_node_name(node))) report("a broken character in a name");
    if (HasBrokenCharacter(plat::xml_node_text(node))) report("a broken character in a text");
    for (plat::XmlNode child = plat::xml_first_child(node); child != nullptr;
         child = plat::xml_next_node(child)) {
      pending.push_back(child);
    }
  }
}

bool AllFieldsEmpty() {
  const BundleInfoRecord& i = BundleInfo;
  return i.author.empty() && i.email.empty() && i.website.empty() && i.name.empty() &&
         i.description.empty() && i.build.empty() && i.version.empty() && i.date.empty() &&
         i.category.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text path = BundleFolder() + u"/info.xml";
  const int file = plat::file_create(-1, path);
  if (file == 0) report("no scratch file");
  // Decoding and encoding give back every byte, stray ones included.
  plat::file_write_text(file,
                        plat::from_utf8(std::string(reinterpret_cast<const char*>(data), size)));
  if (!plat::file_close(file)) report("the scratch file was not written");

  ClearSharedState();
  InitSharedState();
  BundlePath = BundleFolder();
  ReadBundleInfo();
  const bool loaded = plat::xml_status(0) != -1;
  if (loaded != (size > 0)) report("a load result that does not follow the file's size");
  if (loaded && plat::xml_status(0) != 0 && !AllFieldsEmpty())
    report("fields filled from a document that does not parse");
  if (loaded) {
    const plat::XmlNode root = plat::xml_main_node(0);
    if (root != nullptr) {
      CheckTree(root);
      CollectInfoElements(root);  // as the installer does, also for a broken document
      FillBundleInfoFromMaps();
    }
  }
  plat::xml_free(0);
  return 0;
}
