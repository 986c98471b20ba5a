"""A private root for commands that must see an /app of their own: used by the end-to-end
tests and by the benchmarks, which must not make one on the machine either."""

import os
import shutil

# Runs its arguments as root in a mount namespace of its own whose root folder is the
# skeleton $1: each of the machine's top-level folders and files bound in, its top-level links
# copied, and an empty folder /app of the namespace's own. A test can then mount what it likes
# on /app whether or not the machine has one, and nothing is ever made in the machine's root.
_PRIVATE_ROOT = r"""
MOUNT=$1 CHROOT=$2 root=$3 here=$PWD
shift 3
# A mount of its own, so that the new root is a mount point as a root is (a private
# propagation, for one, can only be set on a mount point).
"$MOUNT" --bind "$root" "$root" || exit 125
for entry in "$root"/* "$root"/.[!.]*; do
  if [ -L "$entry" ] || [ ! -e "$entry" ] || [ "$entry" = "$root/app" ]; then continue; fi
  "$MOUNT" --rbind "/${entry##*/}" "$entry" || exit 125
done
exec "$CHROOT" "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$here" "$@"
"""


def private_root_argv(root):
    """argv prefix for running a command in a private root (see _PRIVATE_ROOT) whose
    skeleton is made once in the folder root; the command starts in the folder it was
    started in."""
    if not os.path.isdir(root):
        os.mkdir(root)
        for name in os.listdir("/"):
            inside, outside = os.path.join(root, name), os.path.join("/", name)
            if os.path.islink(outside):
                os.symlink(os.readlink(outside), inside)
            elif os.path.isdir(outside):
                os.mkdir(inside)
            else:
                open(inside, "wb").close()
        os.makedirs(os.path.join(root, "app"), exist_ok=True)
        os.chmod(os.path.join(root, "app"), 0o755)
        os.chmod(root, 0o755)
    # Found here: the command's own PATH may lack the system folders (chroot is in sbin).
    system = "/usr/sbin:/usr/bin:/sbin:/bin"
    tools = [shutil.which(name, path=system) for name in ("unshare", "mount", "chroot")]
    assert all(tools), f"unshare, mount and chroot are needed: {tools}"
    return [tools[0], "--mount", "--propagation", "private", "--",
            "/bin/sh", "-c", _PRIVATE_ROOT, "sh", *tools[1:], root]
