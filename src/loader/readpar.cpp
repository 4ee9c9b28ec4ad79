// The reader of the molecular parameters file: header records, cell, operators, kappa sets, dummies.
#include "loader/readpar.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>  // for lstat: a one-line journal's model looked at

#include "atomtypes/chemtypes.hpp"  // for atomtypemodule state
#include "lib/angles.hpp"           // for arccos
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, read_ints, read_reals, read_words, comma_between_digits
#include "lib/text_routines.hpp"   // for charemoveleft, charemovenoleft, nbwords, removequotes
#include "loader/reader_support.hpp"         // for read_record
#include "model/atom_lookup.hpp"             // for fullatom
#include "model/cellmodule.hpp"              // for crystal, get_reciprocal_cell
#include "model/params.hpp"                  // for the global molecule
#include "platform/line_reader.hpp"          // for read_line_within
#include "platform/run_files.hpp"            // for the identity of the standard input, open_to_judge
#include "shell/askopenfile.hpp"             // for askopenfile, journal_file_name
#include "shell/data_files.hpp"              // for parfile_name, parfile_short, parfile_loaded
#include "shell/dialogue.hpp"                // for journal_line, tell_everywhere
#include "shell/errors.hpp"                  // for errorw, errorw2
#include "shell/filemodule.hpp"              // for the file table
#include "shell/library_files.hpp"           // for tablfile_name, wavefile_name, vdwfile_name
#include "shell/menu.hpp"                    // for is_journal_command_line
#include "shell/open_refusal.hpp"            // for refused_or, refused_because
#include "shell/path_text.hpp"               // for dirget
#include "shell/run_mode.hpp"                // for interactive
#include "shell/standard_streams.hpp"        // for console_streams_into, tell_console_replaced
#include "shell/writers.hpp"                 // for write_line, write_free, flush
#include "symmetry/equiv_places.hpp"         // for equiv_place
#include "symmetry/ortep_codes.hpp"          // for printsymop, code_fault
#include "symmetry/symmetry_operations.hpp"  // for get_lattice_nsym_tot, repeated_operations, reads_as_operator
#include "symmetry/symmmodule.hpp"           // for set_symmetry_mol

namespace model {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

// What one read keeps from the header before the molecule is built.
struct ReaderState {
  std::array<std::string, 5> globcoef{std::string(199, ' '), std::string(199, ' '), std::string(199, ' '),
                                      std::string(199, ' '), std::string(199, ' ')};
  std::string cell_line;
  std::string equiv_text = std::string(194, ' ');
  bool symm_record = false;
  int nsym_read = 0;  // operator lines
  int nsym_tot = 0;   // with centring and inversion copies
  char lattice = ' ';
  bool centro = false;
  int nkappa = 0;
  std::string level_word = std::string(5, ' ');
  int ndummy = 0;
  std::vector<atome_module::dummytype> dummies;
  std::vector<atome_module::kappa_type> kappas;
  std::vector<std::string> symlines;
  std::vector<std::string> symplaces;  // where each operator line stands, for its messages
  int operators_beyond = 0;            // header lines after them that read as operators
  int line_counter = 0;
  int natom = 0;
  long cell_line_no = 0;  // the line of the CELL record in the file (0: none)
  long symm_line = 0;     // the line of the SYMM record (its operators follow it)
  long equiv_line = 0;    // the line of the EQUIV record
  long atoms_line = 0;    // the line of the ATOMS record
};

std::string trimmed(std::string_view s) { return std::string(lib::trim(s)); }

std::string from_column(const std::string& line, std::size_t column) {
  return line.size() >= column ? line.substr(column - 1) : std::string();
}

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Infinities and NaN read as numbers, but no model value can be one.
bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// A kappa line exported with decimal commas ("1,16  1,20") reads as other values (1, 16, 1, 20):
// a comma between two runs of digits in a line without a decimal point is refused. Kappa values
// are written with their point; list items separated by a bare comma keep it ("1.16,1.20").
void refuse_decimal_commas(const std::string& line, int set, const std::string& shown,
                           const std::string& place) {
  if (line.find_first_of(".eEdD") != std::string::npos || !fortran::comma_between_digits(line)) return;
  shell::errorw(set, "ERROR READING KAPPAs #", shown,
                "a decimal comma? kappa values are written with a decimal point, as 1.16" + place);
}

[[noreturn]] void end_of_record(const std::string& line, long line_no, std::string_view field) {
  shell::errorw(0, "UNEXPECTED END OF RECORD IN PARAMETERS FILE", line,
                "ATOM keyword not found; " + par_place(line_no, field));
}

[[noreturn]] void reading_error(const ReaderState& st, const std::string& line, std::string_view field,
                                std::string_view why = {}) {
  shell::errorw(
      st.line_counter, "READING  ERROR  IN PARAMETERS FILE", line,
      (why.empty() ? std::string() : std::string(why) + "; ") + par_place(params::state.parfile_line, field));
}

// The count of a DUMMY record (from column 6) or of a SYMM record (from column 5, with its letter).
int read_record_count(const std::string& line, std::size_t column, const ReaderState& st,
                      std::string_view field) {
  const std::string values = from_column(line, column);
  const auto words = fortran::read_words(values);
  if (words.empty()) end_of_record(line, params::state.parfile_line, field);
  auto n = fortran::read_ints(words[0], 1);
  if (!n) reading_error(st, line, field, "expecting a whole number, found \"" + words[0] + "\"");
  return static_cast<int>((*n)[0]);
}

// The record words of the header, as a user might type them in another case.
bool is_record_word(const std::string& word) {
  static const char* const records[] = {"SC",   "FM",    "UO",    "SO",   "SB",    "EX",
                                        "CELL", "EQUIV", "DUMMY", "SYMM", "KAPPA", "ATOMS"};
  for (const char* r : records)
    if (word == r) return true;
  return false;
}

// A SYMM record that declares more operators than follow it would read the next record as an
// operator (whose letters no operator holds): said as the count declared and the record found.
void refuse_record_as_operator(const std::string& op, int i, int n, long record_line,
                               const std::string& field) {
  const auto words = fortran::read_words(op);
  if (words.empty()) return;
  std::string word = words[0];
  lib::lc2uc(word);
  if (!is_record_word(word) && word != "ATOM") return;
  shell::errorw(i, "ERROR IN SYMMETRY OPERATOR No :", lib::trim_right(op),
                " the SYMM record (line " + std::to_string(record_line) + ") declares " + std::to_string(n) +
                    " operators, but line " + std::to_string(params::state.parfile_line) +
                    " holds the record \"" + std::string(lib::trim_right(op)) + "\" in place of operator " +
                    std::to_string(i) + ": write after SYMM the number of operator lines that follow it (" +
                    std::to_string(i - 1) + "); " + par_place(params::state.parfile_line, field));
}

// The CELL record is kept at 199 characters (and written so into the files of atom selections):
// refused when a value it reads (the keyword and seven numbers) lies beyond.
void check_cell_width(const std::string& line) {
  if (line.size() <= 199) return;
  const std::size_t k = first_cut_value(line.substr(0, 199), line.substr(199));
  if (k != 0 && k <= 8)
    refuse_long_line(199, params::state.parfile_line,
                     "CELL record, value " + std::to_string(k > 1 ? k - 1 : k), line);
}

// What an input of the run under the journal's name is read as ("the molecular parameters file"),
// empty when no input is there: the parameters file of a "%" name, the commands file, the library
// files of kelpo.ini and the files read so far.
std::string input_at_journal_name(const std::string& journal) {
  const auto& fm = filemodule::state;
  const auto& kelpo = library_files::state;
  const auto there = platform::file_identity(journal);
  if (!there) return std::string();
  const auto same = [&](const std::string& name) {
    return !name.empty() && platform::file_identity(name) == there;
  };
  std::string parameters = trimmed(data_files::state.parfile_name);
  if (!parameters.empty() && parameters[0] == '%') {
    parameters = trimmed(parameters.substr(1));
    if (same(parameters) || same(trimmed(fm.workdir) + parameters)) return "the molecular parameters file";
  }
  if (same(fm.cmdfile_name)) return "the commands file";
  for (const std::string* library : {&kelpo.tablfile_name, &kelpo.wavefile_name, &kelpo.vdwfile_name})
    if (same(trimmed(*library))) return "a library file of kelpo.ini";
  for (const filemodule::State::InputFile& input : fm.inputs)
    if (same(input.name)) return input.role;
  return std::string();
}

// Whether the line, its leading blanks removed, begins with a record word of a parameters file
// written in full ("CELL", "ATOMS") and a blank.
bool is_model_record(std::string_view line, std::string_view word) {
  const std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  line.remove_prefix(at);
  return line.size() > word.size() && line.starts_with(word) &&
         (line[word.size()] == ' ' || line[word.size()] == '\t');
}

}  // namespace

bool holds_model_records(std::istream& in) {
  bool cell = false, atoms = false;
  std::string line;
  while (!(cell && atoms) &&
         platform::read_line_within(in, line, platform::kRecordLineBound) == platform::LineRead::line) {
    cell = cell || is_model_record(line, "CELL");
    atoms = atoms || is_model_record(line, "ATOMS");
  }
  return cell && atoms;
}

namespace {

// Whether the line names an entry beside the journal (or, written with its path, anywhere), as the
// model's answer names the file the session opened as its model: looked at, never opened, so that a
// pipe put there is not waited on.
bool names_an_entry(const std::string& line, const std::string& journal) {
  if (line.empty() || line.find_first_not_of(" \t") == std::string::npos) return false;
  std::string name = journal, folder;
  shell::dirget(name, folder);
  const std::string path = shell::is_path_separator(line.front()) ? line : folder + line;
  struct stat there {};
  return ::lstat(path.c_str(), &there) == 0 && !S_ISDIR(there.st_mode);
}

// The one line a session left at its first question writes: the model's question answered by the
// end of the input (an empty line) or by an answer that leaves the question (as the journal writes
// it: EXIT or exit); or the model's name, where the session left at the command prompt (the end of
// the input, an interrupt) or ended on a model it could not read, and that name still names a file
// beside the journal.
bool is_journal_of_one_line(const std::string& line, const std::string& journal) {
  return line.empty() || (shell::left_file_question(line) && shell::journal_leaving_answer(line) == line) ||
         names_an_entry(line, journal);
}

// What becomes of the file at the journal's name.
struct JournalJudgement {
  enum class Verdict {
    replaced,    // nothing, an entry that is no plain file, an empty file, or a journal of the program
    kept,        // a file the program did not write
    not_judged,  // a file the run cannot judge whole (`why`), kept
  };
  Verdict verdict = Verdict::replaced;
  std::string why;
};

// Judges the file at the journal's name: nothing, an entry that is no plain file (a link or a pipe,
// removed and never followed), an empty file, or a journal of the program is replaced. A journal is
// known by what the program writes, and by what it never writes:
//   - its first line is the answer to the model's question (a name, or an empty line for a session
//     started without one), whether or not that file is still there;
//   - its second line, when there is one, is the first command, as the journal writes it (the
//     command line typed, shell::is_journal_command_line); a file of one
//     line is a session left at its first question (an empty line, EXIT or exit), or given its model
//     and left at the prompt or ended on that model, whose name still names a file;
//   - no line holds a note: its command lines, answers and names are cleaned of them;
//   - it is no parameters file (the CELL and ATOMS records of a model).
// Every other file (a commands file of the user's with notes, a model, a note, any file of other
// data) is kept: a file that could be either costs a dated journal, never the user's words. A file
// the run cannot read, or longer than the bound (a note may lie past it), is not judged and is kept.
// The plain file is read from the descriptor of the one open, made without waiting: a named pipe put
// at the name meanwhile would hold the start-up, and the folder's lock with it.
JournalJudgement judge_journal(const std::string& journal) {
  using Verdict = JournalJudgement::Verdict;
  using Kind = platform::EntryToJudge::Kind;
  constexpr std::uintmax_t kJudgedBytes = std::uintmax_t{16} << 20;
  constexpr std::size_t kFirstLine = 4096;  // the model's name: a path
  const JournalJudgement kept{Verdict::kept, {}};
  const JournalJudgement too_long{Verdict::not_judged, "it holds more than 16 MiB"};
  platform::EntryToJudge there = platform::open_to_judge(journal);
  if (there.kind == Kind::unopened)
    return {Verdict::not_judged, "it cannot be read: " + platform::error_words(there.error)};
  if (there.kind != Kind::file) return {};
  if (there.size > kJudgedBytes) return too_long;
  std::string line;
  std::uintmax_t bytes = 0;
  long count = 0;
  std::string first;
  bool second_is_command = true;  // no second line: the session ended at the model's question
  bool cell = false, atoms = false;
  for (platform::LineRead read;
       (read = platform::read_line_within(there.text, line, kJudgedBytes)) != platform::LineRead::end;
       ++count) {
    bytes += line.size() + 1;
    // A file grown past the bound since its size was taken cannot be judged whole either.
    if (read == platform::LineRead::too_long || bytes > kJudgedBytes + 1) return too_long;
    if (line.find('!') != std::string::npos) return kept;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (count == 0 && line.size() > kFirstLine) return kept;
    if (count == 0) first = line;
    if (count == 1) second_is_command = shell::is_journal_command_line(line);
    cell = cell || is_model_record(line, "CELL");
    atoms = atoms || is_model_record(line, "ATOMS");
  }
  if (there.text.bad()) return {Verdict::not_judged, "it cannot be read whole"};
  if (count == 1 && !is_journal_of_one_line(first, journal)) return kept;
  return second_is_command && !(cell && atoms) ? JournalJudgement{} : kept;
}

void open_journal_if_needed() {
  auto& fm = filemodule::state;
  if (!filemodule::interactive() || fm.journal.is_open()) return;
  fm.journal_name = trimmed(fm.workdir) + "qubrex.inp";
  // A journal given back on the standard input (qubrex < qubrex.inp) is being read, and an input of
  // the run under the journal's name (qubrex %qubrex.inp) is still to be read: replacing it would
  // empty it before it is read. A file that is no journal of the program (a parameters file, a
  // commands file of the user's, which an answer may name next) is never replaced by the journal; the
  // console's own lines sent into the file are the run's (the journal replaces them, and says so). The
  // new journal takes a dated name beside it.
  const auto input = platform::standard_input_identity();
  std::string held;
  if (input && platform::file_identity(fm.journal_name) == input)
    held = "the standard input reads " + fm.journal_name;
  else if (const std::string role = input_at_journal_name(fm.journal_name); !role.empty())
    held = role + " is " + fm.journal_name;
  else if (shell::console_streams_into(fm.journal_name).empty()) {
    const JournalJudgement judged = judge_journal(fm.journal_name);
    if (judged.verdict == JournalJudgement::Verdict::kept)
      held = fm.journal_name + " is no journal of this program and is kept";
    else if (judged.verdict == JournalJudgement::Verdict::not_judged)
      held = fm.journal_name + " was not judged (" + judged.why + ") and is kept";
  }
  // Console lines written into the journal's file would go to a file without a name.
  std::string console_into_journal =
      held.empty() ? shell::console_streams_into(fm.journal_name) : std::string();
  // Made new: a link or a pipe put at the name is removed, never written through or into. A file
  // kept (held), and an older journal the folder keeps (another user's, where only a file's owner
  // removes it), stay: the journal is made beside, by exclusive create, under a dated name that
  // nothing held before.
  const filemodule::FileOutcome made =
      filemodule::open_new_file(fm.journal, fm.journal_name, held.empty() ? 0 : EEXIST);
  if (!made)
    shell::errorw(0, "cannot open the journal of this session:", made.name,
                  shell::refused_because(made.error));
  if (!made.taken.empty()) {
    const std::string why = !held.empty() ? held
                                          : fm.journal_name + " cannot be replaced (" +
                                                filemodule::kept_because(made) + "): it is kept";
    fm.journal_name = made.name;
    const std::string line = " " + why + ": this run's journal is " + fm.journal_name;
    for (Stream s : {Stream::console, Stream::report, Stream::check}) filemodule::write_line(s, line);
    console_into_journal.clear();
  }
  shell::tell_console_replaced(console_into_journal, fm.journal_name, "journal");
}

// Opens the file named after a leading "%": as given, else under the working directory. At the
// start of an interactive run the name is the journal's first line; a PARA command that names the
// file carries it on its own journal line.
void open_named_parfile(bool journal) {
  auto& fm = filemodule::state;
  auto& data = data_files::state;
  std::string name = trimmed(data.parfile_name);
  if (!name.empty() && name[0] == '%') name = trimmed(name.substr(1));
  data.parfile_name = name;
  std::string file = name;
  std::string dir;
  shell::dirget(file, dir);
  data.parfile_short = file;
  const std::string display = (dir == trimmed(fm.workdir)) ? file : name;
  filemodule::write_free(Stream::check, "opening molecular parameters file: " + file);
  filemodule::write_free(Stream::report, "opening molecular parameters file: " + file);
  filemodule::write_free(Stream::console, "PARA " + name);
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  auto& in = filemodule::unit(Stream::parfile);
  filemodule::close_unit(Stream::parfile);
  in.clear();
  // Read only, never waiting at the open: a named pipe is read whole, or refused when no program
  // writes into it.
  const filemodule::FileOutcome as_given = filemodule::open_input(in, name);
  if (!in.is_open()) {
    const std::string joined = trimmed(fm.workdir) + name;
    in.clear();
    const filemodule::FileOutcome in_workdir = filemodule::open_input(in, joined);
    if (!in.is_open()) {
      // The reason of a file that is there (not of a missing one), as the system or the program
      // gives it.
      std::string refused;
      for (const filemodule::FileOutcome* tried : {&as_given, &in_workdir})
        if (refused.empty() && tried->error != ENOENT && !tried->words.empty())
          refused =
              tried->error != 0 ? " the system refused to open it: " + tried->words : " " + tried->words;
      shell::errorw(0, "CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE", name, refused);
    }
    data.parfile_name = joined;  // whole: the journal and the kept inputs name the file read
  }
  filemodule::note_input(data.parfile_name, "the parameters file");
  filemodule::write_free(run_mode::state.msg_unit, " opening molecular parameters file : " + display);
  if (filemodule::interactive() && journal) shell::journal_line(shell::journal_file_name(data.parfile_name));
}

// A header line that reads as an operator after the lines a SYMM record counts (a count written one
// short) is no record and is skipped: the model would lose that operation in silence. Only a line
// that the operator reader takes is told, so that remarks and other header lines pass quietly.
void warn_operator_beyond_count(const std::string& line, ReaderState& st) {
  std::string op = line;
  lib::removequotes(op);
  if (!symmetry::reads_as_operator(op)) return;
  ++st.operators_beyond;
  const std::string shown(lib::trim_right(op));
  shell::tell_everywhere(
      " ### warning: \"" + shown + "\" reads as a symmetry operator beyond the " +
      std::to_string(st.nsym_read) + (st.nsym_read == 1 ? " operator line" : " operator lines") +
      " that the SYMM record (line " + std::to_string(st.symm_line) +
      ") declares: it is skipped, and the model is read without it; for an operator of the model, write it "
      "among the operator lines after SYMM and count it in the number there; " +
      par_place(
          params::state.parfile_line,
          "symmetry operator " + std::to_string(st.nsym_read + st.operators_beyond) + " of the SYMM record"));
}

void read_header(std::istream& in, ReaderState& st) {
  std::string line;
  for (;;) {
    if (!read_record(in, line, 199))
      end_of_record(std::string(199, ' '), params::state.parfile_line,
                    "ATOMS record (the file ends before it)");
    const std::string raw = line;  // the columns as written, before the cleaning moves them
    lib::charemoveleft(line);
    ++st.line_counter;
    if (!is_blank(line)) filemodule::write_line(Stream::check, lib::trim_right(line));
    const std::string key = line.substr(0, 2);
    std::string first_word;
    if (const auto words = fortran::read_words(line); !words.empty()) first_word = words[0];
    std::string upper_word = first_word;
    lib::lc2uc(upper_word);
    // An atom line before the ATOMS record: its "AT" would be taken as the record, and the atom
    // number as the count of atoms.
    if (upper_word == "ATOM")
      shell::errorw(0, "an atom record stands before the ATOMS record that declares the number of atoms",
                    "line: " + std::string(lib::trim_right(line)),
                    "write \"ATOMS n\" (n, the number of atoms) before the first atom; " +
                        par_place(params::state.parfile_line, "ATOMS record"));
    if (key == "SC") {
      st.globcoef[0] = line;
    } else if (key == "FM") {
      st.globcoef[1] = line;
    } else if (key == "UO") {
      st.globcoef[2] = line;
    } else if (key == "SO" || key == "SB") {
      st.globcoef[3] = line;
    } else if (key == "EX") {
      st.globcoef[4] = line;
    } else if (key == "CE") {
      check_cell_width(raw);
      st.cell_line = line;
      st.cell_line_no = params::state.parfile_line;
    } else if (key == "EQ") {
      st.equiv_text = from_column(line, 6);
      lib::charemoveleft(st.equiv_text);
      st.equiv_line = params::state.parfile_line;
    } else if (key == "DU") {
      st.ndummy = read_record_count(line, 6, st, "number of dummy atoms after DUMMY");
      if (st.ndummy < 0)
        reading_error(st, line, "number of dummy atoms after DUMMY",
                      "the number of dummy atoms cannot be negative");
      if (st.ndummy > 0) {
        readpardum(st.dummies, st.ndummy, st.line_counter, in);
      }
    } else if (key == "SY") {
      const long record_line = params::state.parfile_line;
      const std::string values = from_column(line, 5);
      const auto words = fortran::read_words(values);
      const int n = read_record_count(line, 5, st, "number of operators after SYMM");
      if (words.size() < 2) end_of_record(line, record_line, "lattice letter after the number of operators");
      if (n < 0)
        reading_error(st, line, "number of operators after SYMM",
                      "the number of operators cannot be negative");
      st.symm_record = true;
      st.symm_line = record_line;
      st.nsym_read = n;
      st.lattice = words[1].empty() ? ' ' : words[1][0];
      st.centro = values.find("CENT") != std::string::npos;
      st.symlines.clear();  // grown line by line: a count far beyond the file stops at its end
      st.symplaces.clear();
      st.operators_beyond = 0;
      for (int i = 1; i <= n; ++i) {
        std::string op;
        if (!read_record(in, op, 199))
          end_of_record(line, params::state.parfile_line,
                        "operator " + std::to_string(i) + " of " + std::to_string(n) +
                            " (the file ends; SYMM record at line " + std::to_string(record_line) + ")");
        const std::string field = "symmetry operator " + std::to_string(i) + " of " + std::to_string(n);
        // The operators are kept at 199 characters: nothing of one may lie beyond.
        if (op.size() > 199 && cut_matters(op.substr(0, 199), op.substr(199)))
          refuse_long_line(199, params::state.parfile_line, "symmetry operator " + std::to_string(i), op);
        lib::charemoveleft(op);
        lib::removequotes(op);
        filemodule::write_line(Stream::check, fmt_i(i, 5) + "   " + std::string(lib::trim_right(op)));
        ++st.line_counter;
        refuse_record_as_operator(op, i, n, record_line, field);
        st.symlines.push_back(op);
        st.symplaces.push_back(par_place(params::state.parfile_line, field));
      }
      st.nsym_tot = static_cast<int>(symmetry::get_lattice_nsym_tot(n, st.centro ? 1 : 0, st.lattice,
                                                                    par_place(record_line, "SYMM record")));
    } else if (key == "KA") {
      st.level_word = std::string(5, ' ');
      const std::string values = from_column(line, 6);
      const auto words = fortran::read_words(values);
      std::optional<std::vector<long long>> n;
      if (!words.empty()) n = fortran::read_ints(words[0], 1);
      if (!n || (*n)[0] < 0)
        reading_error(st, line, "number of kappa sets after KAPPA",
                      "cannot read the number of kappa sets after \"KAPPA\"");
      st.nkappa = static_cast<int>((*n)[0]);
      if (lib::nbwords(line) == 3 && words.size() >= 2) st.level_word = atome_module::fit(words[1], 5);
      readparkap(st.line_counter, st.level_word, st.kappas, st.nkappa, in);
    } else if (key == "AT") {
      const std::string values = from_column(line, 6);
      const auto words = fortran::read_words(values);
      filemodule::write_free(Stream::console, lib::trim_right(line));
      std::optional<std::vector<long long>> n;
      if (!words.empty()) n = fortran::read_ints(words[0], 1);
      const std::string place = par_place(params::state.parfile_line, "number of atoms after ATOMS");
      if (!n) shell::errorw(0, place, line, "cannot read number of atoms after \"ATOM\"");
      if ((*n)[0] < 1)
        shell::errorw(0, "invalid number of atoms after \"ATOMS\": " + std::to_string((*n)[0]), line,
                      "expecting a number of atoms of at least 1; " + place);
      st.natom = static_cast<int>((*n)[0]);
      st.atoms_line = params::state.parfile_line;
      return;
    } else if (is_record_word(upper_word)) {
      // The records are compared in upper case: a record typed in another case is no record, and
      // what it declares (symmetry operators, kappa sets, the cell) would be missing in silence.
      shell::warn_qubx(
          0,
          "line " + std::to_string(params::state.parfile_line) + " of " + params::state.parfile +
              " skipped: \"" + first_word + "\" is not a record of the parameters file",
          "line: " + std::string(lib::trim_right(line)),
          "records are written in upper case, as " + upper_word + ": the model is read without this line");
    } else if (st.symm_record) {
      warn_operator_beyond_count(line, st);
    }
  }
}

// Where operation k (1-based) of the model's list comes from, for messages: an operator line of
// the SYMM record, the inverted copy CENT adds, or the copy a centring vector of the lattice adds.
std::string operation_origin(const molecule_module::molecule& mol, const ReaderState& st, int k) {
  const int n = st.nsym_read;
  const int m = (mol.centro ? 2 : 1) * n;
  const int base = (k - 1) % m + 1;
  const int line = (base - 1) % n + 1;
  std::string origin =
      "operator " + std::to_string(line) + " (line " + std::to_string(st.symm_line + line) + ")";
  if (base > n) origin = "the inverted copy (CENT) of " + origin;
  if (k > m) origin += " shifted by a centring vector of the lattice " + std::string(1, mol.lattice);
  return origin;
}

// Operations that the SYMM record gives twice (an operator listed twice, or listed with its
// inverted copy beside CENT, or with its centred copy beside the lattice letter) would count
// every image twice: the calculations keep each once, and the user is told which repeat which.
void warn_repeated_operations(const molecule_module::molecule& mol, const ReaderState& st) {
  if (!st.symm_record) return;
  const auto repeated = symmetry::repeated_operations(mol.rot_sym, mol.tran_sym);
  if (repeated.empty()) return;
  std::string which;
  constexpr std::size_t kShown = 4;
  for (std::size_t r = 0; r < repeated.size() && r < kShown; ++r) {
    const auto& op = repeated[r];
    const auto k = static_cast<std::size_t>(op.number - 1);
    which += (r == 0 ? "" : "; ") + std::string("operation ") + std::to_string(op.number) + " " +
             trimmed(symmetry::printsymop(mol.tran_sym[k], mol.rot_sym[k], "  ")) + ", " +
             operation_origin(mol, st, op.number) + ", is operation " + std::to_string(op.first) + ", " +
             operation_origin(mol, st, op.first);
  }
  if (repeated.size() > kShown) which += "; and " + std::to_string(repeated.size() - kShown) + " more";
  shell::warn_qubx(0,
                   "the SYMM record gives " + std::to_string(repeated.size()) + " of its " +
                       std::to_string(mol.nsym) + " operations twice: each is counted once",
                   which,
                   "remove the operator lines repeated, or CENT when the inverted operators are listed; " +
                       par_place(st.symm_line, "SYMM record"));
}

// An EQUIV code that names no image of the model (5550A, or an operation the SYMM record does not
// give) is kept as written, as the model's own record; a calculation decodes it only where an
// answer names it. Said at the read, with its place, so that a run that never decodes it still
// tells it.
void warn_equiv_codes_naming_nothing(const molecule_module::molecule& mol, const ReaderState& st) {
  std::string text = st.equiv_text;
  lib::charemoveleft(text);
  const auto words = fortran::read_words(text);
  const int count = std::min<int>(mol.nequiv, static_cast<int>(mol.equiv.size()));
  for (int k = 0; k < count; ++k) {
    const std::string code = trimmed(mol.equiv[static_cast<std::size_t>(k)]);
    if (code.empty()) continue;
    const std::string why = symmetry::code_fault(code, mol.nsym);
    if (why.empty()) continue;
    const auto word = static_cast<std::size_t>(k);
    const std::string cut = word < words.size() && words[word].size() > code.size()
                                ? " (the first 10 characters of \"" + words[word] + "\", all the model keeps)"
                                : std::string();
    shell::tell_everywhere(
        " ### warning: EQUIV code " + std::to_string(k + 1) + cut + ": " + why +
        "; the model keeps it as written, and a symmetry answer that names it is refused; " +
        symmetry::equiv_place(k + 1));
  }
}

}  // namespace

void readpar(int mode) {
  auto& fm = filemodule::state;
  auto& data = data_files::state;
  auto& mol = params::state.mol;
  filemodule::write_line(Stream::check, "start readpar");
  filemodule::write_free(Stream::check, "inpexist: " + std::to_string(run_mode::state.inpexist) +
                                            "  opened: " + (fm.journal.is_open() ? "T" : "F"));
  open_journal_if_needed();
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, std::string(42, '='));
  filemodule::write_line(Stream::check, "");
  filemodule::write_free(Stream::check, "param file: " + trimmed(data.parfile_name));
  filemodule::write_free(Stream::console, "molecular file: " + trimmed(data.parfile_name));

  if (!trimmed(data.parfile_name).empty() && trimmed(data.parfile_name)[0] == '%') {
    open_named_parfile(mode == 0);
  } else if (mode == 0) {
    shell::askopenfile(Stream::parfile, data.parfile_name,
                       "---> INPUT Kelpo MOLECULAR PARAMETERS FILE ? :  ", "old", data.parfile_loaded,
                       "blank");
  } else {
    shell::askopenfile(Stream::parfile, data.parfile_name,
                       "---> INPUT Kelpo MOLECULAR parameters file ? :  ", "old", data.parfile_loaded);
  }
  auto& in = filemodule::unit(Stream::parfile);
  // A blank or EXIT answer: no model (the file dialogue journaled the answer).
  if (trimmed(data.parfile_name).empty() || !in.is_open()) return;
  const std::string name = trimmed(data.parfile_name);
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " reading parameter file " + name);

  ReaderState st;
  params::state.parfile = name;
  params::state.parfile_line = 0;
  params::state.atom_lines.clear();
  params::state.equiv_line = 0;
  atomtypemodule::state.nchemlist = 0;
  read_header(in, st);
  params::state.equiv_line = st.equiv_line;
  // Every atom takes at least four lines: a count beyond what the file holds is refused before the
  // atom lists are made for it.
  {
    const auto start = in.tellg();
    long long remaining = 0;
    std::string rest;
    for (platform::LineRead read; (read = platform::read_line_within(in, rest, platform::kRecordLineBound)) !=
                                  platform::LineRead::end;) {
      ++remaining;
      if (read == platform::LineRead::too_long) refuse_endless_line(params::state.parfile_line + remaining);
    }
    in.clear();
    in.seekg(start);
    if (static_cast<long long>(st.natom) > remaining / 4)
      shell::errorw(st.natom, " more atoms declared after \"ATOMS\" than lines left in the file",
                    "check if there are enough lines for multipoles",
                    "check if number of declared atoms is correct; " +
                        par_place(st.atoms_line, "number of atoms after ATOMS"));
  }

  // Without a SYMM record the model still needs its identity operation, or no atom would ever
  // contribute to a calculation.
  if (!st.symm_record) {
    filemodule::write_free(Stream::check, "no SYMM record: the identity X,Y,Z is the only operation");
    st.symlines.assign(1, atome_module::fit("X,Y,Z", 199));
    st.nsym_read = 1;
    st.nsym_tot = 1;
    st.lattice = 'P';
  }

  // The model, in the order its parts depend on each other.
  molecule_module::create_molecule(mol, st.natom, st.nkappa, st.nsym_tot, st.ndummy);
  if (st.ndummy > 0) mol.dummy = st.dummies;
  if (st.nkappa > 0) mol.kappa = st.kappas;
  if (st.level_word == "LEVEL") mol.kappa_mode = 7;
  molecule_module::set_global_coef_mol(mol, st.globcoef);
  cellmodule::state.cell_line = atome_module::fit(st.cell_line, 199);
  readcell(st.cell_line, mol, static_cast<int>(st.cell_line.size()), st.cell_line_no);
  cellmodule::crystal();
  molecule_module::set_symmetry_line(mol, st.symlines, st.nsym_read);
  mol.centro = st.centro;
  mol.lattice = st.lattice;
  molecule_module::set_equiv_symm_ortep(mol, st.equiv_text, par_place(st.equiv_line, "EQUIV codes"));
  symmmodule::set_symmetry_mol(mol, st.symplaces);
  warn_repeated_operations(mol, st);
  warn_equiv_codes_naming_nothing(mol, st);
  filemodule::write_free(Stream::report, " Kelpo molecular file: " + name);
  readparatomv(in, 0, st.line_counter);
  for (auto& m : mol.maskatom) m = 1;
  for (auto& m : mol.maskdum) m = 1;
  // The defaults and checks come before the working copy is made, so that the calculations never
  // see a kappa set 0, a missing kappa set or a multiplicity of 0.
  checkpar(mol.atomread, mol.natom);
  mol.atom = mol.atomread;
  if (mol.natom > 0) {
    params::state.nres_min = mol.atomread[0].nres;
    params::state.nres_max = mol.atomread[0].nres;
    for (const auto& a : mol.atomread) {
      params::state.nres_min = std::min(params::state.nres_min, a.nres);
      params::state.nres_max = std::max(params::state.nres_max, a.nres);
    }
  }
  filemodule::write_line(Stream::report, "min & max residue number:" + fmt_i(params::state.nres_min, 5) +
                                             fmt_i(params::state.nres_max, 5));
  filemodule::write_line(Stream::check, " DUMMY ATOMS :  number=" + fmt_i(mol.ndummy, 5));
  molecule_module::write_molecule(mol, Stream::check);
  data.parfile_loaded = 1;
  filemodule::close_unit(Stream::parfile);
  filemodule::write_line(Stream::check, "finished reading parameter file (readpar)");
}

void readcell(const std::string& cell_line, molecule_module::molecule& mol, int length, long line_no) {
  const std::string line = cell_line.substr(0, std::min<std::size_t>(cell_line.size(), length));
  // Where the cell came from, for the messages below.
  const std::string place = line_no > 0 ? "; " + par_place(line_no, "CELL values")
                            : params::state.parfile.empty()
                                ? std::string()
                                : "; file " + params::state.parfile + " has no CELL record";
  auto values = fortran::read_reals(from_column(line, 5), 7);
  const bool finite = values && all_finite(*values);
  if (!finite)
    shell::errorw(11, "Cannot read unit cell", line,
                  " expecting  CELL A B C Alpha Beta Gamma Lambda" + place);
  const auto& v = *values;
  mol.wavelength = v[6];
  cellmodule::Vec3 abc{v[0], v[1], v[2]};
  cellmodule::Vec3 abg{v[3], v[4], v[5]};
  if (std::abs(abg[0]) < 1.0) {
    for (double& x : abg) {
      if (x < -1.0 || x > 1.0)
        shell::errorw(7, "invalid unit cell: an angle cosine outside -1 to 1, code",
                      " check unit cell angles", trimmed(line) + place);
      x = lib::arccos(x);
    }
  }
  // An angle of a cell lies strictly between 0 and 180 degrees: beyond (a typing error, 1095 for
  // 109.5, or -90) its cosine still reads, but not its sine, and the frame turns over.
  static const char* const angle_names[] = {"alpha", "beta", "gamma"};
  for (std::size_t j = 0; j < 3; ++j)
    if (!(abg[j] > 0.0 && abg[j] < 180.0))
      shell::errorw(
          7,
          "invalid unit cell: the angle " + std::string(angle_names[j]) + " is " +
              fortran::free_real(abg[j]) + " degrees, code",
          " check unit cell angles: each lies between 0 and 180 degrees",
          trimmed(line) +
              (line_no > 0 ? "; " + par_place(line_no, "CELL " + std::string(angle_names[j])) : place));
  // Angles that cannot close a cell give no volume; stop before any metric is computed from them.
  const auto g = cellmodule::get_direct_tensor(abc, abg);
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  if (!(abc[0] > 0.0 && abc[1] > 0.0 && abc[2] > 0.0))
    shell::errorw(7, "invalid unit cell: a cell length is not positive, code", " check unit cell lengths",
                  trimmed(line) + place);
  if (!(det > 0.0))
    shell::errorw(7, "invalid unit cell: the angles cannot close a cell, code", " check unit cell angles",
                  trimmed(line) + place);
  if (abc[0] > 1.0) {
    molecule_module::set_cell_parameters(mol, abc, abg);
  } else {
    // A reciprocal cell: the model gets the direct cell and its orthogonalisation matrices.
    cellmodule::Vec3 dabc{}, dabg{};
    cellmodule::get_reciprocal_cell(abc, abg, dabc, dabg);
    molecule_module::set_cell_parameters(mol, dabc, dabg);
  }
}

void readparkap(int& line_counter, const std::string& level_word,
                std::vector<atome_module::kappa_type>& kappas, int n, std::istream& in) {
  const bool level_mode = level_word == "LEVEL";
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "Starting Subroutine READPARKAP   " + level_word);
  filemodule::write_line(
      Stream::check,
      "Reading " + fmt_i(n, 6) + (level_mode ? "   sets of   K1 K21 K22 K23 ... values" : " K1 K2 values"));
  // The list grows line by line, so that a count far beyond the file stops at its end.
  kappas.clear();
  for (int i = 1; i <= n; ++i) {
    std::string line;
    if (!read_record(in, line, 199))
      shell::errorw(i, "ERROR READING KAPPA no", "",
                    "the file ends before kappa set " + std::to_string(i) + " of " + std::to_string(n) +
                        "; " + par_place(params::state.parfile_line, "kappa line " + std::to_string(i)));
    const long line_no = params::state.parfile_line;
    const std::string place = "; " + par_place(line_no, "kappa set " + std::to_string(i));
    if (i == 1) {
      filemodule::write_line(Stream::check, "kappa line #1");
      filemodule::write_line(Stream::check, lib::trim_right(line));
    }
    lib::charemovenoleft(line);
    auto& k = kappas.emplace_back();
    const std::string shown = "line_read= " + std::string(lib::trim_right(line));
    refuse_decimal_commas(line, i, shown, place);
    if (level_mode) {
      const auto words = fortran::read_words(line);
      if (words.size() > 8)
        shell::errorw(i, "ERROR READING KAPPAs #", shown,
                      "at most 8 values: kappa1, then kappa2 of the levels l = 0 to 6" + place);
      auto v = fortran::read_reals(line, std::max<std::size_t>(words.size(), 1));
      if (!v || !all_finite(*v))
        shell::errorw(i, "ERROR READING KAPPAs #", shown,
                      "expecting numbers: kappa1, then kappa2 of the levels l = 0 to 6" + place);
      for (std::size_t j = 0; j < v->size(); ++j) k.kap[j] = (*v)[j];
    } else {
      auto v = fortran::read_reals(line, 2);
      if (!v || !all_finite(*v))
        shell::errorw(i, "ERROR READING KAPPAs #", shown, "expecting two numbers: kappa1 and kappa2" + place);
      // A third number would be dropped (a level of its own, or a value typed in two pieces).
      const auto words = fortran::read_words(line);
      for (std::size_t w = 2; w < words.size(); ++w)
        if (fortran::parse_real(words[w]))
          shell::errorw(i, "ERROR READING KAPPAs #", shown,
                        "expecting two numbers, kappa1 and kappa2, found " + std::to_string(words.size()) +
                            " values: the value " + std::to_string(w + 1) + " \"" + words[w] +
                            "\" would be dropped (for kappa2 of each level, write KAPPA n LEVEL)" + place);
      k.kap[0] = (*v)[0];
      for (std::size_t j = 1; j < 8; ++j) k.kap[j] = (*v)[1];
    }
    // Every atom of the set scales its valence density by kappa1 cubed: at 0 or below the density
    // vanishes or turns negative.
    if (!(k.kap[0] > 0.0))
      shell::errorw(i, "ERROR READING KAPPAs #", shown,
                    "the valence kappa (kappa1, the first value) must be above 0" + place);
    k.kapnum = i;
    ++line_counter;
  }
  if (n >= 1) {
    const auto& k = kappas[0];
    if (level_mode) {
      std::string s = "atom #1   kappa1=" + fmt_f(k.kap[0], 8, 4) + "   kappa2=";
      for (std::size_t j = 1; j < 8; ++j) s += fmt_f(k.kap[j], 8, 4);
      filemodule::write_line(Stream::check, s);
    } else {
      filemodule::write_line(
          Stream::check, "atom #1   kappa1=" + fmt_f(k.kap[0], 9, 5) + "   kappa2=" + fmt_f(k.kap[1], 9, 5));
    }
  }
  filemodule::write_line(Stream::check, "end of reading kappa's");
  filemodule::write_line(Stream::check, "");
}

void readpardum(std::vector<atome_module::dummytype>& dummies, int n, int& line_counter, std::istream& in) {
  filemodule::write_line(Stream::check, "start readpardum" + fmt_i(n, 4));
  dummies.clear();  // grown line by line, as the kappa list
  int i = 1;
  while (i <= n) {
    std::string line;
    if (!read_record(in, line, 100))
      shell::errorw(i, "END OF FILE WHILE READING DUMMY ATOm number",
                    "the file ends before dummy atom " + std::to_string(i) + " of " + std::to_string(n),
                    par_place(params::state.parfile_line, "dummy atom " + std::to_string(i)));
    const long line_no = params::state.parfile_line;
    if (is_blank(line)) continue;
    ++line_counter;
    std::string copy = line;
    lib::charemoveleft(copy);
    if (is_blank(copy)) continue;
    const std::string first5 = copy.substr(0, 5);
    if (first5.substr(0, 3) == "DUM") {
      const int k = lib::len_trim(first5);
      copy.replace(0, static_cast<std::size_t>(k), static_cast<std::size_t>(k), ' ');
    }
    auto xyz = fortran::read_reals(copy, 3);
    if (!xyz || !all_finite(*xyz))
      shell::errorw(i, "CANNOT READ DUMMY ATOM", lib::trim_right(line),
                    "EXPECTING: X Y Z   or   DUMY X Y Z   or   DUMY X Y Z Name; " +
                        par_place(line_no, "dummy atom " + std::to_string(i)));
    auto& d = dummies.emplace_back();
    d.dum_xyz = {(*xyz)[0], (*xyz)[1], (*xyz)[2]};
    const auto words = fortran::read_words(copy);
    if (words.size() >= 4) {
      d.dum_name = atome_module::fit(words[3], 5);
    } else {
      d.dum_name = atome_module::fit((i < 100 ? "DUM" : "DU") + std::to_string(i), 5);
    }
    d.dum_nb = i;
    atome_module::write_dummy(d, Stream::check);
    ++i;
  }
  filemodule::write_free(Stream::check, " done readpardum ");
}

void checkpar(std::vector<atome_module::atomtype>& atoms, int n) {
  const auto& mol = params::state.mol;
  for (int i = 1; i <= n && i <= static_cast<int>(atoms.size()); ++i) {
    auto& a = atoms[static_cast<std::size_t>(i - 1)];
    if (a.nkap == 0) a.nkap = 1;
    if (a.nchem == 0) a.nchem = 1;
    if (a.itherm == 0) a.itherm = (a.uij[1] + a.uij[2] + a.uij[3] + a.uij[4] != 0.0) ? 2 : 1;
    if (a.amu == 0.0) a.amu = 1.0;
    // Every atom reads its kappa set: a set that does not exist would be read outside the list.
    if (a.nkap < 1 || a.nkap > mol.nkappa)
      shell::errorw(a.nkap, " kappa # is larger than number of kappas",
                    "number of kappa sets: " + std::to_string(mol.nkappa),
                    atom_place(i, "kappa set word", 1));
    const auto& k = mol.kappa[static_cast<std::size_t>(a.nkap - 1)];
    const int level = std::min(a.level, 7);
    for (int l = 1; l <= level; ++l) {
      if (k.kap[static_cast<std::size_t>(l)] <= 0.0) {
        std::string kp2 = "KP2=";
        for (int j = 1; j <= level; ++j) kp2 += fmt_f(k.kap[static_cast<std::size_t>(j)], 8, 4);
        shell::errorw(
            0, "kappa2 is zero for a multipole level",
            "ATOM " + a.name + fmt_i(a.nres, 6) + " " + a.resname + "     Kappa set #" + fmt_i(a.nkap, 3),
            kp2 + "; " + atom_place(i, "level word and kappa set word", 1));
      }
    }
  }
}

}  // namespace model
