/*
 * Picks and reads one of the bundle's texts. BundleTextPath prefers the language variant, so
 * language "de" and name "README" try bundle + "/README_DE" first; ReadBundleText reads whichever
 * path wins through ReadFileLines.
 */
#include "infowindow/bundle_text.h"

#include "common/text_file.h"
#include "platform/files.h"
#include "platform/text.h"

Text BundleTextPath(const Text& bundle, const Text& language, const Text& name,
                    const std::function<bool(const Text& path)>& is_nonempty_file) {
  const Text variant = bundle + u"/" + name + u"_" + plat::str_upper(language);
  return is_nonempty_file(variant) ? variant : bundle + u"/" + name;
}

Text ReadBundleText(const Text& bundle, const Text& language, const Text& name,
                    const Text& separator, long buffer_size) {
  // A missing (-1), folder (-2) or empty (0) variant gives way to the plain name.
  const Text path =
      BundleTextPath(bundle, language, name, [](const Text& p) { return plat::file_size(p) >= 1; });
  Text text;
  // The result is ignored: a failed open leaves this fresh text empty.
  ReadFileLines(path, separator, buffer_size, text);
  return text;
}
