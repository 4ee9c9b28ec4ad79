// The one place a test takes another user's identity.
#include <unistd.h>

inline bool take_identity(uid_t uid, gid_t gid) { return ::setgid(gid) == 0 && ::setuid(uid) == 0; }
