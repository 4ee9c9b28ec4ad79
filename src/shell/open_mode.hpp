// How the file table opens a file on a stream number (open_unit tells each mode).
#pragma once

namespace filemodule {

enum class OpenMode { old, staged, new_file, output_unknown, append, fixed };

}  // namespace filemodule
