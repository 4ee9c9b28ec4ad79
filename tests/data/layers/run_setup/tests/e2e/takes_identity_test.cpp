// Takes another user's identity in a child of its own.
#include "support/identity.hpp"

void become(const testing_support::Identity& who) {
  if (!testing_support::take_identity(who)) _exit(125);
}
