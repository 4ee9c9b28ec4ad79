// Takes another user's identity itself.
#include <unistd.h>

int run_as_nobody() {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 125;
  return 0;
}
