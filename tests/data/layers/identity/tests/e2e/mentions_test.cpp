// Names a switch without making one: a comment may say that setuid(0) fails for the user, or that
// the folder has the setgid bit; a digit separator ('), a character and a string are no comment.
#include <sys/stat.h>

/* A block comment: setgroups(0, nullptr) is not called here. */
constexpr long kMillion = 1'000'000;
constexpr char kQuote = '"';
constexpr const char* kWords = "a folder // of the group";

bool group_folder(mode_t mode) { return (mode & S_ISGID) != 0; }  // the setgid bit
