// Gives a folder to a group by hand.
#include <unistd.h>

#include <filesystem>

bool share(const std::filesystem::path& folder) { return ::chown(folder.c_str(), 0, 4242) == 0; }
