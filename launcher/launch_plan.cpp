#include "launcher/launch_plan.h"


#include "platform/collections.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

LaunchDisk FileLayerDisk() {
  LaunchDisk disk;
  disk.is_folder = [](const Text& path) {
    return plat::path_status(path, plat::LINKS_FOLLOWED).kind == plat::PATH_FOLDER;
  };
  // Missing (-1), a folder (-2) and an empty file (0) all count as no script.
  disk.is_nonempty_file = [](const Text& path) { return plat::file_size(path) >= 1; };
  return disk;
}

void ChooseLibraryFolder(const Text& bundle, const Text& arch, const LaunchDisk& disk,
                         LaunchPlan& plan) {
  plan.library_folder = bundle + u"/lib-" + arch;
  plan.library_found = disk.is_folder(plan.library_folder);
  if (plan.library_found) return;
  plan.library_folder = bundle + u"/lib";
  plan.library_found = disk.is_folder(plan.library_folder);
}

void ChooseLaunchScript(const Text& bundle, const Text& arch, const LaunchDisk& disk,
                        LaunchPlan& plan) {
  plan.script = bundle + u"/launch-" + arch + u".sh";
  if (arch.empty() || !disk.is_nonempty_file(plan.script)) plan.script = bundle + u"/launch.sh";
  plan.has_script = disk.is_nonempty_file(plan.script);
}

plat::Args ArgumentsAfterTarget(const plat::TextArray& params) {
  // The array ends in one empty element, so its highest index is the count.
  const long count = plat::array_size(params);
  plat::Args arguments;
  for (long i = 1; i < count; ++i) arguments.push_back(params[i]);
  return arguments;
}

void ChooseLaunchCommand(const Text& kind, LaunchPlan& plan) {
  // Every value stays one element, so blanks, quotes, line ends and a leading "-" reach the
  // script unchanged. A vector longer than the layer passes on is kept whole: the layer
  // refuses it, and nothing runs with a shortened list.
  if (plat::str_equal(kind, u"apx")) {
    plan.program = plan.script;
    plan.program_args = plan.arguments;
    return;
  }
  plan.program = u"st";
  plan.program_args = {u"-e", plan.script};
  plan.program_args.insert(plan.program_args.end(), plan.arguments.begin(), plan.arguments.end());
}

LaunchPlan PlanLaunch(const Text& bundle, const Text& kind, const Text& arch,
                      const plat::TextArray& params, const LaunchDisk& disk) {
  LaunchPlan plan;
  ChooseLibraryFolder(bundle, arch, disk, plan);
  ChooseLaunchScript(bundle, arch, disk, plan);
  plan.arguments = ArgumentsAfterTarget(params);
  ChooseLaunchCommand(kind, plan);
  return plan;
}
