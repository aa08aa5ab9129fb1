/* Runner.c - the runner of the test runtime for exported C nets: runs the net
 * named by the first argument on the inputs of the file named by the second.
 * The nets are listed in kvNets (ended by a null entry), which the program's
 * list file defines. */
#include "../KV_RunnerApi.h"

#include <string.h>

extern const SKvNetApi *const kvNets[];

int main(int argc, char **argv) {
  const SKvNetApi *const *net;
  if (argc != 3)
    return 2;
  for (net = kvNets; *net; ++net)
    if (strcmp((*net)->name, argv[1]) == 0)
      return KvRunNet(*net, argv[2]);
  return 5;
}
