// Starts the build's program from the in-process checks of another user.
#include "support/child_program.hpp"
#include "support/unprivileged.hpp"

void run_there(const std::filesystem::path& dir) {
  testing_support::as_unprivileged_user(dir, [] {
    testing_support::ChildProgram run(QUBREX_BINARY, {"job.inp"}, {});
    run.finish();
  });
}
