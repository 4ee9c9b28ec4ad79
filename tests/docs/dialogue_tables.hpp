// The dialogue tables of the guide, read from its pages: each table is one commands file that the
// program must answer row by row.
//
// A dialogue table is a Markdown table with a "question" and an "answer" column, right after a line
//
//     <!-- dialogue water.par: SELE | ATOM 1 | FINI | ELEC; then: (blank) | N -->
//
// which names the parameters file (a file of examples/), the lines that come before the table's
// first row (commands and answers the table does not show) and, after "then:", the lines that come
// after its last row; "(blank)" is an empty line. The commands file is: the parameters file, the
// lines before, one line per row (its answer), the lines after, and STOP, which the program must
// read as a command. A line `<!-- dialogue stat.inp -->` instead names a whole example commands
// file: the table then has one row per line of that file, in order.
//
// In a row, the answer cell is the line itself in `code`, or *(blank)* for an empty line; the
// question cell holds, in `code`, the text (or texts) the program prints for that question, or
// *(command)* where the line is read as a command (also a comment line where a command is expected),
// or *(selection)* for a line of the selection language (SELE, and the fragments of ENER), which
// prints no question.
// Other columns (default, what the answer does) are for the reader.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace docs_tables {

struct Row {
  int md_line = 0;                          // line of the row in its page
  bool command = false;                     // read by the command loop, not by a question
  bool selection = false;                   // a line of the selection language, which asks nothing
  std::vector<std::string> question_texts;  // texts the program must have printed for it
  std::string question_cell;                // as written, for the messages
  std::string answer;                       // the line of the commands file
};

struct Table {
  std::string page;      // relative to the source tree, e.g. docs/commands/stat.md
  int marker_line = 0;   // line of the <!-- dialogue ... --> marker
  std::string source;    // the parameters file, or the example commands file (.inp)
  bool example = false;  // source is an example commands file: the rows are its lines
  std::vector<std::string> before, after;
  std::vector<Row> rows;
  std::string name;  // page stem and number, a test name: stat_1
};

// How a test names its table: the page and the marker's line, not the bytes of the record.
void PrintTo(const Table& table, std::ostream* os);

struct Pages {
  std::vector<Table> tables;
  std::vector<std::string> problems;  // tables that cannot be read, or lack their marker
};

// Reads every page of the guide under the source tree: docs/user-guide.md and docs/commands/*.md.
Pages read_pages(const std::filesystem::path& source_dir);

// Reads one page (its text and its name relative to the source tree).
void read_page(const std::string& text, const std::string& page, Pages& into);

// The lines of the commands file a table makes (the parameters file first, STOP last), and for each
// line the index of its row, -1 for the lines of the marker and -2 for the closing STOP.
struct CommandsFile {
  std::vector<std::string> lines;
  std::vector<int> row_of_line;
};
CommandsFile commands_file(const Table& table);

// Texts compared as the program prints them across lines: every blank, tab and line end removed.
std::string squeezed(const std::string& text);

}  // namespace docs_tables
