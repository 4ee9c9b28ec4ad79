// Names a set-up by hand without making one: a comment may say that take_identity(who) runs in the
// child, that program_for_others(program, folder) makes the copy, or that chown(folder, 0, 4242)
// gives a folder to a group; the run itself goes through the support folder.
#include "support/runner.hpp"

/* A block comment: lchown(link, 0, 0) is not called here. */
testing_support::ChildSetup set_up(const testing_support::RunBy& by, testing_support::ChildSetup setup) {
  return by.setup(setup);
}
