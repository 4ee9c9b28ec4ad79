// Runs a command as another user through a shell line.
#include <cstdlib>

int list_as_nobody() { return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups ls"); }
