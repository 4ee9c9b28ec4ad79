// Reading the dialogue tables of the guide's pages.
#include "docs/dialogue_tables.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace docs_tables {
namespace {

namespace fs = std::filesystem;

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank string has to leave here, because the second search would find no last character
  // either. Removing "\r" as well lets pages with CRLF line ends read like the others.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string s) {
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which bytes outside ASCII can have.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The cells of a table line: split at every "|" that is not escaped, "\|" read as "|".
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  const std::string t = trim(line);
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The escape is tested before the plain bar, so `a \| b` stays one cell and reads `a | b`.
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (t[i] == '|') {
      out.push_back(trim(cell));
      cell.clear();
    } else {
      cell += t[i];
    }
  }
  out.push_back(trim(cell));
  // A table line starts and ends with "|": drop the empty cells outside them.
  if (!out.empty() && out.front().empty()) out.erase(out.begin());
  // Only one cell is dropped at each end, so a cell left empty inside the table survives: "| a |
  // |" gives "a" and an empty cell.
  if (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The texts in `code` of a cell, in order.
std::vector<std::string> code_spans(const std::string& cell) {
  std::vector<std::string> spans;
  // Backticks are taken in pairs: the search resumes after the closing one, and an opening one
  // without a partner ends the list.
  for (std::size_t at = cell.find('`'); at != std::string::npos;) {
    const auto end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    spans.push_back(cell.substr(at + 1, end - at - 1));
    at = cell.find('`', end + 1);
  }
  return spans;
}

// A cell's text without the emphasis marks around it: *(blank)* reads (blank).
std::string plain(const std::string& cell) {
  std::string s = trim(cell);
  while (!s.empty() && (s.front() == '*' || s.front() == '_')) s.erase(s.begin());
  while (!s.empty() && (s.back() == '*' || s.back() == '_')) s.pop_back();
  // The second trim removes blanks that stood inside the marks. Lower case lets *(Blank)* match
  // too.
  return lower(trim(s));
}

// The lines of a marker list: "a | (blank) | b" gives a, an empty line, b.
bool marker_lines(const std::string& text, std::vector<std::string>& lines) {
  // A marker may have no lines at all, which is not an error; an empty part between two bars is.
  // On false, lines may already hold the earlier parts, so the caller has to discard the table.
  if (trim(text).empty()) return true;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, '|')) {
    const std::string line = trim(part);
    if (line.empty()) return false;  // write (blank) for an empty line
    lines.push_back(line == "(blank)" ? std::string() : line);
  }
  return true;
}

std::string test_name(const std::string& page, int number) {
  // For example, docs/user-guide.md and number 2 give user_guide_2; a hyphen is not allowed in a
  // test name.
  std::string stem = fs::path(page).stem().string();
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return stem + "_" + std::to_string(number);
}

const char* const kFormat =
    "a dialogue table follows a line <!-- dialogue water.par: COMMAND | answers before the table; "
    "then: answers after it -->, has a \"question\" and an \"answer\" column, and each row gives the "
    "question's text in `code` (or *(command)*) and its answer line in `code` (or *(blank)*); see "
    "tests/docs/dialogue_tables.hpp";

}  // namespace

std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

void read_page(const std::string& text, const std::string& page, Pages& into) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  auto problem = [&](int line, const std::string& what) {
    into.problems.push_back(page + ":" + std::to_string(line) + ": " + what);
  };
  int number = 0;
  int pending_marker = 0;  // line of a marker waiting for its table
  // The table lives outside the loop because its marker fills in the source and lines several
  // passes before its rows are read. Each new marker starts it afresh.
  Table table;
  bool in_code_block = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string t = trim(lines[i]);
    const int line_no = static_cast<int>(i) + 1;
    // The opening fence is skipped with its block, but the closing one goes on as ordinary text,
    // so a code block between a marker and its table cancels the marker.
    if (starts_with(t, "```")) in_code_block = !in_code_block;
    if (in_code_block) continue;

    if (starts_with(t, "<!-- dialogue")) {
      if (pending_marker != 0) problem(pending_marker, "a dialogue marker without its table");
      table = Table{};
      table.page = page;
      table.marker_line = line_no;
      std::string body = t.substr(std::string("<!-- dialogue").size());
      const auto close = body.rfind("-->");
      if (close == std::string::npos) {
        problem(line_no, "the dialogue marker must end with --> on its own line");
        continue;
      }
      body = trim(body.substr(0, close));
      // Only the first colon separates the source from the lines, so later ones can belong to
      // commands. Without a colon the whole body is the source.
      const auto colon = body.find(':');
      table.source = trim(body.substr(0, colon));
      std::string rest = colon == std::string::npos ? std::string() : body.substr(colon + 1);
      std::string after_text;
      // With "water.par: SELE | ELEC; then: (blank) | N", before becomes SELE and ELEC, and after
      // becomes an empty line and N. The semicolon is removed only when "then:" follows; otherwise
      // it would stay part of the last command.
      if (const auto then = rest.find("then:"); then != std::string::npos) {
        after_text = rest.substr(then + 5);
        rest = rest.substr(0, then);
        rest = trim(rest);
        if (!rest.empty() && rest.back() == ';') rest.pop_back();
      }
      if (!marker_lines(rest, table.before) || !marker_lines(after_text, table.after)) {
        problem(line_no, "an empty line in a dialogue marker is written (blank)");
        continue;
      }
      table.example = fs::path(table.source).extension() == ".inp";
      if (table.source.empty()) {
        problem(line_no, "the dialogue marker names no parameters file or example commands file");
        continue;
      }
      if (table.example && (!table.before.empty() || !table.after.empty())) {
        problem(line_no, "a table of a whole example commands file has no lines before or after it");
        continue;
      }
      // Set after all the checks, since a nonzero value makes the next table a dialogue; the line
      // number also serves for the message if no table comes.
      pending_marker = line_no;
      continue;
    }

    if (!starts_with(t, "|")) {
      // Blank lines may stand between a marker and its table. Other text ends the wait, so a
      // marker cannot attach itself to a later, unrelated table.
      if (pending_marker != 0 && !t.empty()) {
        problem(pending_marker, std::string("the dialogue marker is not followed by its table: ") + kFormat);
        pending_marker = 0;
      }
      continue;
    }

    // A table: its header, the separator line and its rows.
    const int header_line = line_no;
    const std::vector<std::string> header = cells(lines[i]);
    std::size_t end = i + 1;
    while (end < lines.size() && starts_with(trim(lines[end]), "|")) ++end;
    int question_col = -1, answer_col = -1;
    bool line_col = false, answers_col = false;
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string h = lower(header[c]);
      if (h == "question") question_col = static_cast<int>(c);
      if (h == "answer") answer_col = static_cast<int>(c);
      line_col = line_col || h == "line";
      answers_col = answers_col || h == "answer" || h == "answers";
    }
    // The state is saved before it is cleared: one marker serves one table, even if that table is
    // then rejected.
    const bool marked = pending_marker != 0;
    pending_marker = 0;
    // Rows start after the header and the separator. This must be computed before i moves to the
    // table's last line, from where the loop steps past it: with a header at 10 and three rows,
    // first_row is 12, end is 15 and i becomes 14.
    const std::size_t first_row = i + 2;
    i = end - 1;
    if (!marked) {
      // A table of questions, or of the lines of a commands file, is a dialogue and is run.
      if (question_col >= 0 || (line_col && answers_col))
        problem(
            header_line,
            std::string("a table of questions or commands-file lines has no dialogue marker: ") + kFormat);
      continue;
    }
    if (question_col < 0 || answer_col < 0) {
      problem(header_line,
              std::string("a dialogue table needs a \"question\" and an \"answer\" column: ") + kFormat);
      continue;
    }
    // A fault in a row is recorded and reading goes on, so one run reports the faults of the whole
    // table; a single fault keeps the table out of the result.
    bool ok = true;
    for (std::size_t r = first_row; r < end; ++r) {
      const std::vector<std::string> row_cells = cells(lines[r]);
      const int row_line = static_cast<int>(r) + 1;
      // This check guards the two indexed reads below.
      if (static_cast<int>(row_cells.size()) <= std::max(question_col, answer_col)) {
        problem(row_line, "a row with fewer cells than its header");
        ok = false;
        continue;
      }
      Row row;
      row.md_line = row_line;
      row.question_cell = row_cells[static_cast<std::size_t>(question_col)];
      const std::string& answer = row_cells[static_cast<std::size_t>(answer_col)];
      const std::string q = plain(row.question_cell);
      row.command = q == "(command)";
      row.selection = q == "(selection)";
      if (!row.command && !row.selection) {
        row.question_texts = code_spans(row.question_cell);
        for (const std::string& text : row.question_texts) {
          // Length is counted without blanks: `N ?` has two characters and is refused.
          if (squeezed(text).size() < 5) {
            problem(row_line,
                    "the question text `" + text + "` is too short to tell one question from another");
            ok = false;
          }
        }
        if (row.question_texts.empty()) {
          problem(row_line,
                  "the question cell holds no `text` of the question (nor *(command)* or *(selection)*)");
          ok = false;
        }
      }
      const std::vector<std::string> answer_spans = code_spans(answer);
      // The blank answer is tested first because it has no code span and would otherwise be
      // refused. In backticks, `(blank)` does not match here and stands for that literal text.
      if (plain(answer) == "(blank)") {
        row.answer.clear();
      } else if (answer_spans.size() == 1 && trim(answer).front() == '`' && trim(answer).back() == '`') {
        // The span is kept untrimmed, so leading blanks inside the backticks reach the commands
        // file.
        row.answer = answer_spans.front();
      } else {
        problem(row_line, "the answer cell is one `line` or *(blank)*");
        ok = false;
      }
      table.rows.push_back(row);
    }
    if (table.rows.empty()) {
      problem(header_line, "a dialogue table without rows");
      ok = false;
    }
    if (ok) {
      // Only accepted tables advance the number, so rejecting one shifts the names of the later
      // tables on the page.
      table.name = test_name(page, ++number);
      into.tables.push_back(table);
    }
  }
  if (pending_marker != 0) problem(pending_marker, "a dialogue marker without its table");
}

Pages read_pages(const fs::path& source_dir) {
  std::vector<fs::path> files = {source_dir / "docs" / "user-guide.md"};
  for (const auto& entry : fs::directory_iterator(source_dir / "docs" / "commands"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of tables stable. The guide itself
  // stays first, outside the sorted range.
  std::sort(files.begin() + 1, files.end());
  Pages pages;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The generic form uses forward slashes on every platform, so page names in messages are the
    // same everywhere.
    read_page(text.str(), fs::relative(file, source_dir).generic_string(), pages);
  }
  return pages;
}

// GoogleTest finds this function through the namespace of Table, so it has to stay in docs_tables.
void PrintTo(const Table& table, std::ostream* os) {
  *os << table.page << ":" << table.marker_line << " (" << table.source << ", " << table.rows.size()
      << " rows)";
}

CommandsFile commands_file(const Table& table) {
  CommandsFile f;
  // Both vectors grow together here, which keeps the row index aligned with its line.
  auto add = [&](const std::string& line, int row) {
    f.lines.push_back(line);
    f.row_of_line.push_back(row);
  };
  // An example table already holds the whole file, so neither a source line nor STOP is added.
  if (table.example) {
    for (std::size_t r = 0; r < table.rows.size(); ++r) add(table.rows[r].answer, static_cast<int>(r));
    return f;
  }
  // Two lines before, two rows and one line after give row_of_line -1, -1, -1, 0, 1, -1, -2: the
  // source line counts as a marker line.
  add(table.source, -1);
  for (const std::string& line : table.before) add(line, -1);
  for (std::size_t r = 0; r < table.rows.size(); ++r) add(table.rows[r].answer, static_cast<int>(r));
  for (const std::string& line : table.after) add(line, -1);
  add("STOP", -2);
  return f;
}

}  // namespace docs_tables
