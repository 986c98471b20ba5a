#include "infowindow/bundle_text.h"

#include "platform/files.h"
#include "platform/text.h"

Text ReadBundleText(const Text& name, const Text& separator, long buffer_size) {
  Text path = BundlePath + u"/" + name + u"_" + plat::str_upper(Language);
  // A missing (-1), folder (-2) or empty (0) variant gives way to the plain name.
  if (plat::file_size(path) < 1) path = BundlePath + u"/" + name;

  Text text;
  const int file = plat::file_open_read(-1, path);
  if (file == 0) return text;
  plat::file_buffer_size(file, buffer_size);
  while (!plat::file_eof(file)) text += plat::file_read_line(file) + separator;
  plat::file_close(file);
  return text;
}
