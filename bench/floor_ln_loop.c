/* The floor of bench/libs: the same ln commands as bundlelibs makes, each started with
 * posix_spawn and waited for with waitpid, one after another: as little as a program can do
 * around them.
 *
 * Usage: floor_ln_loop LN < pairs, the pairs being target NUL link NUL ...; each gives
 * "LN -s -T -- target link". Exit status 1 when a command cannot start or fails. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char **environ;

static char *read_all(size_t *size) {
  size_t room = 1 << 20, used = 0, n;
  char *data = malloc(room);
  while (data && (n = fread(data + used, 1, room - used, stdin)) > 0) {
    used += n;
    if (used == room) data = realloc(data, room *= 2);
  }
  *size = used;
  return data;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor_ln_loop LN < pairs\n");
    return 2;
  }
  size_t size;
  char *data = read_all(&size);
  if (!data) return 2;
  char *at = data, *end = data + size;
  while (at < end) {
    char *target = at;
    char *link = target + strlen(target) + 1;
    if (link >= end) break;
    at = link + strlen(link) + 1;
    char *args[] = {argv[1], "-s", "-T", "--", target, link, NULL};
    pid_t pid;
    int status;
    if (posix_spawn(&pid, argv[1], NULL, NULL, args, environ) != 0) return 1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return 1;
  }
  free(data);
  return 0;
}
