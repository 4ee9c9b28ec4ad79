// The report's record of a file question answered from a commands file.
#pragma once

#include <string>

namespace selection {

// From a commands file a file question leaves its prompt line open in the report (the answer is not
// echoed there): the name opened (its file-name part) ends the line, so that the report says which
// file was written and the next line does not run on after the question. Nothing when the line is
// already ended (an interactive run, whose answer the question echoes itself).
void echo_file_name(const std::string& name);

}  // namespace selection
