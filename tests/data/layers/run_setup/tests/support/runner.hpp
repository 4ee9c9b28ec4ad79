// The support folder sets another user's run up: its own calls are no set-up by hand.
#include <unistd.h>

inline bool give(const char* folder) { return ::chown(folder, 65534, 65534) == 0; }
