#include "common/icon.h"

#include "common/state.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/images.h"

namespace {
constexpr int kIconImage = 0;
}

void SetBundleIcon() {
  const Text path = BundlePath + u"/icon.png";
  // Only a non-empty file reaches the decoders; a folder (-2) or missing file (-1) does not.
  if (plat::file_size(path) > 0 && plat::image_load(kIconImage, path)) {
    plat::image_set_default_icon(kIconImage);
  }
}

bool IsRootUser() { return plat::real_user_id() == 0; }
