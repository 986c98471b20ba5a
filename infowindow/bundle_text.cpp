#include "infowindow/bundle_text.h"

#include <cstdint>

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
  const int file = plat::file_open_read(-1, path);
  if (file == 0) return text;
  plat::file_buffer_size(file, buffer_size);
  // Room for the usual case up front: one character per byte, and a separator per line of
  // 32 bytes or more.
  const std::int64_t size = plat::file_size(path);
  if (size > 0) text.reserve(static_cast<std::size_t>(size + size / 32 + 2));
  while (!plat::file_eof(file)) {
    plat::file_append_line(file, text);  // grows the text by an eighth when it must grow
    const std::size_t needed = text.size() + separator.size();
    if (needed > text.capacity()) text.reserve(needed + needed / 8);
    text += separator;
  }
  plat::file_close(file);
  return text;
}
