// Every dialogue table of the guide is a commands file that the program answers row by row: the
// table's answers are run against the model it names, and the question the program printed before
// reading each answer (in the report or the check file) must be the table's question for that row.
// A table that disagrees with the program fails here, naming its page, its row, the question the
// program asked instead, and the whole dialogue as the program ran it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "docs/dialogue_tables.hpp"
#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for flush
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using docs_tables::Row;
using docs_tables::Table;
using testing_support::Session;

const docs_tables::Pages& pages() {
  static const docs_tables::Pages read = docs_tables::read_pages(QUBREX_SOURCE_DIR);
  return read;
}

std::vector<std::string> file_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// What the program wrote to the report and the check file before reading one line of the commands
// file.
struct Read {
  std::string line;
  std::string report;    // report text written since the previous line was read
  std::string check;     // check-file text written since then
  bool command = false;  // read by the command loop
};

// Runs of blanks as one blank (the program pads its questions; the comparison ignores blanks).
std::string collapsed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  return out;
}

// The question the program printed before a read, as a person would quote it: the last lines of the
// check file after its last empty line (a question begins with one), or the integer question that
// the check file names after the answer.
std::string asked(const std::vector<Read>& reads, std::size_t k) {
  if (reads[k].command) return "(no question: the program read the line as its next command)";
  if (k + 1 < reads.size() && trim(reads[k + 1].check).rfind("read atom_selection:", 0) == 0)
    return "(no question: a line of the selection language)";
  if (k + 1 < reads.size()) {
    const auto at = reads[k + 1].check.find(" askanswer_int: ");
    if (at != std::string::npos && trim(reads[k + 1].check.substr(0, at)).empty()) {
      const auto end = reads[k + 1].check.find('\n', at);
      return trim(reads[k + 1].check.substr(at + 16, end - at - 16));
    }
  }
  std::vector<std::string> lines = text_lines(reads[k].check);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  std::size_t from = lines.size();
  while (from > 0 && !trim(lines[from - 1]).empty() && lines.size() - from < 4) --from;
  std::string text;
  for (std::size_t i = from; i < lines.size(); ++i) text += (text.empty() ? "" : " ") + trim(lines[i]);
  return text.empty() ? "(nothing printed)" : collapsed(text);
}

std::string shown(const std::string& line) { return line.empty() ? "(blank)" : "`" + line + "`"; }

// The dialogue as the program ran it, for the failure messages.
std::string transcript(const std::vector<Read>& reads, const docs_tables::CommandsFile& file,
                       const Table& table) {
  std::ostringstream out;
  out << "The dialogue as the program ran it (line of the commands file, answer, what the program "
         "asked for it):\n";
  for (std::size_t k = 0; k < reads.size(); ++k) {
    const int row = k < file.row_of_line.size() ? file.row_of_line[k] : -1;
    std::string where = row >= 0 ? "row at " + table.page + ":" + std::to_string(table.rows[row].md_line)
                                 : (row == -2 ? "closing STOP" : "marker line");
    out << "  " << k + 1 << "  " << shown(reads[k].line) << "  <-  " << asked(reads, k) << "   [" << where
        << "]\n";
  }
  return out.str();
}

// The error block or the last lines of the report, saying how the run ended.
std::string run_end(const std::string& report, int status) {
  std::ostringstream out;
  out << "the run ended with status " << status;
  const auto error = report.find("### ERROR");
  if (error != std::string::npos) {
    out << ":\n" << report.substr(error, 800);
  } else {
    const auto lines = text_lines(report);
    out << "; the report ends:\n";
    for (std::size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i)
      out << "  " << lines[i] << "\n";
  }
  return out.str();
}

// Watches the commands file as the run reads it: the commands stream of the run context reads
// through this buffer, which hands on its file's characters one at a time and, at the first
// character of each line, notes the sizes of the report and the check file (what the program wrote
// before it read the line). The program's own file buffer is the one the run opens, so the program
// runs as it does without the watch; the commands stream is set up before the run and left alone by
// it (a reset would put the stream's own buffer back).
class ReadSpy : public std::streambuf {
 public:
  ReadSpy() {
    file_ = filemodule::state.cmdfile.rdbuf();  // the stream's own file buffer, opened by the run
    static_cast<std::istream&>(filemodule::state.cmdfile).rdbuf(this);
  }
  ReadSpy(const ReadSpy&) = delete;
  ReadSpy& operator=(const ReadSpy&) = delete;
  ~ReadSpy() override { detach(); }
  void detach() {
    if (static_cast<std::istream&>(filemodule::state.cmdfile).rdbuf() == this)
      static_cast<std::istream&>(filemodule::state.cmdfile).rdbuf(file_);
  }

  std::vector<std::uintmax_t> report_at, check_at;
  std::vector<std::string> lines;  // the lines read, as read

 protected:
  int_type underflow() override {
    const int_type c = file_->sgetc();
    if (c != traits_type::eof() && at_line_start_) note_line_start();
    return c;
  }
  int_type uflow() override {
    const int_type c = underflow();
    if (c == traits_type::eof()) return c;
    file_->sbumpc();
    at_line_start_ = c == '\n';
    if (c != '\n' && c != '\r') lines.back() += traits_type::to_char_type(c);
    return c;
  }
  // The run reads its first value, then the commands from the file's start again: what the watch
  // noted before the rewind is read anew.
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    const pos_type at = file_->pubseekpos(pos, which);
    if (at == pos_type(0)) {
      lines.clear();
      report_at.clear();
      check_at.clear();
      at_line_start_ = true;
    }
    return at;
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (off == 0 && dir == std::ios_base::beg) return seekpos(0, which);
    return file_->pubseekoff(off, dir, which);
  }

 private:
  void note_line_start() {
    at_line_start_ = false;
    filemodule::flush(filemodule::Stream::report);
    filemodule::flush(filemodule::Stream::check);
    std::error_code ec;
    report_at.push_back(fs::file_size(filemodule::state.outfile_name, ec));
    check_at.push_back(fs::file_size(filemodule::state.checkfile_name, ec));
    lines.emplace_back();
  }

  std::streambuf* file_ = nullptr;
  bool at_line_start_ = true;
};

class DialogueTable : public testing::TestWithParam<Table> {};

TEST_P(DialogueTable, AgreesWithTheProgram) {
  const Table& table = GetParam();
  const std::string where = table.page + ":" + std::to_string(table.marker_line);
  docs_tables::CommandsFile file = docs_tables::commands_file(table);

  Session s;
  s.console.executable = QUBREX_BINARY;  // the shipped atomic library, found beside the program
  const fs::path examples = fs::path(QUBREX_SOURCE_DIR) / "examples";
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), s.dir / entry.path().filename());

  std::string name = "docs_table.inp";
  if (table.example) {
    // The table shows a shipped example: its rows must be that file's lines, in order.
    name = table.source;
    const auto lines = file_lines(examples / table.source);
    for (std::size_t r = 0; r < std::max(lines.size(), table.rows.size()); ++r) {
      if (r < lines.size() && r < table.rows.size() && lines[r] == table.rows[r].answer) continue;
      FAIL() << where << ": the table shows examples/" << table.source << ", but "
             << (r >= table.rows.size()
                     ? "the file goes on after the table's last row with line " + std::to_string(r + 1) +
                           ": " + shown(lines[r])
                     : (r >= lines.size()
                            ? "the file ends before the row at " + table.page + ":" +
                                  std::to_string(table.rows[r].md_line)
                            : "the row at " + table.page + ":" + std::to_string(table.rows[r].md_line) +
                                  " shows " + shown(table.rows[r].answer) + " where line " +
                                  std::to_string(r + 1) + " of the file is " + shown(lines[r])));
    }
  } else {
    std::string text;
    for (const std::string& line : file.lines) text += line + "\n";
    s.write_file(name, text);
  }

  // Follow the run: before each line the program reads, what it has written to its two reports.
  ReadSpy spy;
  const int status = s.run({name});
  spy.detach();
  filemodule::flush(filemodule::Stream::report);  // a run ended inside a dialogue leaves them open
  filemodule::flush(filemodule::Stream::check);
  const std::vector<std::uintmax_t>& report_at = spy.report_at;
  const std::vector<std::uintmax_t>& check_at = spy.check_at;
  const std::vector<std::string>& lines_read = spy.lines;

  const std::string report = Session::read_file(s.dir / (fs::path(name).stem().string() + ".out"));
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  std::vector<Read> reads(lines_read.size());
  for (std::size_t k = 0; k < reads.size(); ++k) {
    const std::size_t r0 = k == 0 ? 0 : report_at[k - 1], c0 = k == 0 ? 0 : check_at[k - 1];
    reads[k].line = lines_read[k];
    reads[k].report = report.substr(std::min<std::size_t>(r0, report.size()), report_at[k] - r0);
    reads[k].check = check.substr(std::min<std::size_t>(c0, check.size()), check_at[k] - c0);
    // The command loop notes the run mode in the check file before it reads a command.
    const auto lines = text_lines(reads[k].check);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (trim(*it).empty()) continue;
      reads[k].command = trim(*it).rfind("inpexist ?:", 0) == 0;
      break;
    }
  }

  auto fail = [&](std::size_t k, const std::string& what) {
    const int row = file.row_of_line[k];
    std::string place = row >= 0 ? table.page + ":" + std::to_string(table.rows[row].md_line) + " (the row " +
                                       shown(table.rows[row].answer) + " of the table at " + where + ")"
                                 : where + " (the table's marker)";
    ADD_FAILURE() << place << ": " << what << "\n\n"
                  << transcript(reads, file, table)
                  << "\nFix the table (add, remove or reorder rows, or correct a question text) so that it "
                     "shows the dialogue above; the question texts are compared without their blanks.";
  };

  for (std::size_t k = 0; k < file.lines.size(); ++k) {
    const int row = file.row_of_line[k];
    if (k >= reads.size()) {
      fail(k > 0 ? k - 1 : 0, "the run ended before reading " + shown(file.lines[k]) + " (line " +
                                  std::to_string(k + 1) +
                                  " of the commands file): " + run_end(report, status));
      return;
    }
    const Read& read = reads[k];
    if (row == -2) {
      if (!read.command)
        fail(k, "after the table's last row the program asked " + asked(reads, k) +
                    " and took the closing STOP as its answer: the table (or its marker's then: lines) lacks "
                    "that question");
      break;
    }
    if (row == -1) {
      if (k > table.before.size() && !read.command) continue;  // a then: line answers a question
      if (k > table.before.size() && read.command)
        fail(k, "the marker's then: line " + shown(read.line) +
                    " was read as a command: the dialogue had ended before it");
      continue;
    }
    const Row& r = table.rows[static_cast<std::size_t>(row)];
    if (r.command && !read.command) {
      fail(k, "the table reads " + shown(r.answer) +
                  " as a command, but the program was still asking: " + asked(reads, k));
      return;
    }
    if (r.command) continue;
    if (r.selection) {
      // The selection dialogue notes each line it takes in the check file.
      const std::string next = k + 1 < reads.size() ? reads[k + 1].check : check.substr(check_at[k]);
      if (!read.command && trim(next).rfind("read atom_selection:", 0) == 0) continue;
      fail(k, "the table gives " + shown(r.answer) +
                  " as a line of the selection language, but the program " +
                  (read.command ? std::string("read it as a command") : "asked: " + asked(reads, k)));
      return;
    }
    if (read.command) {
      fail(k, "the table expects the question " + r.question_cell +
                  ", but the program had ended the dialogue and read " + shown(r.answer) +
                  " as its next command: the table has a question the program does not ask here");
      return;
    }
    const std::string printed = docs_tables::squeezed(read.report + read.check);
    for (const std::string& text : r.question_texts) {
      if (printed.find(docs_tables::squeezed(text)) != std::string::npos) continue;
      fail(k, "the table expects the question " + r.question_cell +
                  ", but the program asked: " + asked(reads, k));
      return;
    }
  }
  EXPECT_EQ(status, 0) << where << ": " << run_end(report, status) << "\n" << transcript(reads, file, table);
  EXPECT_EQ(report.find("### ERROR"), std::string::npos) << where << ": " << run_end(report, status);
}

std::string table_name(const testing::TestParamInfo<Table>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Guide, DialogueTable, testing::ValuesIn(pages().tables), table_name);

TEST(GuidePages, EveryDialogueTableIsMarkedAndReadable) {
  for (const std::string& problem : pages().problems) ADD_FAILURE() << problem;
}

}  // namespace
