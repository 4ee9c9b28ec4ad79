// Mutation runs of every file reader on its shipped fixture: byte flips, cut files, duplicated and
// deleted lines, digits turned into letters, huge and negative numbers. Each run must end normally
// or through the program's fatal-error exception: never crash, hang or throw anything else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "atomtypes/chemtypes.hpp"
#include "atomtypes/tables_file.hpp"
#include "atomtypes/wavefunction_file.hpp"
#include "grids/map2d.hpp"
#include "grids/map3d.hpp"
#include "grids/plane_stack.hpp"
#include "lib/failure.hpp"
#include "loader/readpar.hpp"
#include "model/params.hpp"
#include "plots/contour_driver.hpp"  // for contourv
#include "shell/contourmodule.hpp"   // for plotfile_name
#include "shell/data_files.hpp"      // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"  // for gridfile_name
#include "shell/initfile.hpp"
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using filemodule::Stream;
using testing_support::Session;

// Runs made by one call of fuzz. It also sets the floor on fatal ends: 300 / 20 = 15, and the
// count must be greater, so 16 or more runs have to stop in a check.
constexpr int kMutations = 300;

std::string read(const std::filesystem::path& p) { return Session::read_file(p); }
std::filesystem::path source(const std::string& name) {
  return std::filesystem::path(QUBREX_SOURCE_DIR) / name;
}

// A final line without its newline is still a line, and a text that ends in a newline gives no
// empty line after it. A carriage return stays at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last line gets a newline too, so a text that had none at its end gains one when it passes
// through lines_of and back.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// One mutation of a text, chosen and placed by the generator.
std::string mutate(const std::string& text, std::mt19937& rng) {
  // Gives an index from 0 to n - 1. For n = 0 the upper bound would wrap to the largest
  // std::size_t, so 0 comes back and nothing is drawn. That 0 is no valid index into an empty
  // container, which is why the callers test for emptiness first.
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  std::string out = text;
  std::vector<std::string> lines = lines_of(text);
  // pick(7) gives 0 to 6. The numbers 0 to 4 have a case each, while 5 and 6 both fall to the
  // default, so a replaced number is twice as likely as each other kind of mutation.
  switch (pick(7)) {
    case 0:  // a byte flipped, any value
      // The right side of an assignment is evaluated first, so the new byte is drawn before its
      // position. The drawn byte may equal the old one, which leaves the text as it was.
      if (!out.empty()) out[pick(out.size())] = static_cast<char>(pick(256));
      return out;
    case 1:  // the file cut short
      // The extra 1 lets the length run from 0 to the full size: the result may be an empty file
      // or the whole text.
      return out.substr(0, pick(out.size() + 1));
    case 2:  // a line given twice
      if (!lines.empty()) {
        const auto k = pick(lines.size());
        // The copy goes directly before its original. The inserted value is an element of the same
        // vector, which insert has to handle even when the storage moves.
        lines.insert(lines.begin() + static_cast<long>(k), lines[k]);
      }
      return joined(lines);
    case 3:  // a line left out
      if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(pick(lines.size())));
      return joined(lines);
    case 4: {  // a digit typed as a letter
      // The positions are collected first so that the change lands on a digit at the first draw. A
      // text without digits comes back unchanged.
      std::vector<std::size_t> digits;
      for (std::size_t i = 0; i < out.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(out[i]))) digits.push_back(i);
      // The literal holds six letters and a closing null; pick(6) stops at index 5, so the null is
      // not drawn.
      if (!digits.empty()) out[digits[pick(digits.size())]] = "lOoSzB"[pick(6)];
      return out;
    }
    default: {  // a number replaced by a huge or a negative one
      // Values at or past the limits of the usual types: 99999999999 does not fit a 32-bit int,
      // 2147483647 is the largest one that does, and 1e308 is close to the largest double. A size
      // or an index computed from them overflows unless it is checked before.
      static const char* const numbers[] = {"99999999999", "2147483647", "1e308", "-1",
                                            "-99999",      "0",          "nan",   "123456789"};
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      // A span is a run of digits and points that starts with a digit. Signs and exponent letters
      // stay outside: "0.40000E+01" gives the two spans "0.40000" and "01", so a mutation may hit
      // the exponent alone, and "-5" may become "--1".
      for (std::size_t i = 0; i < out.size();) {
        if (std::isdigit(static_cast<unsigned char>(out[i]))) {
          std::size_t j = i;
          while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == '.')) ++j;
          spans.emplace_back(i, j - i);
          i = j;
        } else {
          ++i;
        }
      }
      if (!spans.empty()) {
        // The replacement may be longer or shorter than the span, so whatever follows on the line
        // shifts its columns. That also tests readers of fixed-width fields.
        const auto [at, n] = spans[pick(spans.size())];
        out.replace(at, n, numbers[pick(std::size(numbers))]);
      }
      return out;
    }
  }
}

// Runs the reader on kMutations mutations of the fixture (fixed seed); the reader gets the
// mutated text and runs inside its own session.
void fuzz(const std::string& fixture, unsigned seed,
          const std::function<void(Session&, const std::string&)>& reader, bool reaches_checks = true) {
  // One generator serves all the runs of a call, so mutation k depends on every draw before it. To
  // repeat a failing one, replay the series from its seed. The standard leaves the algorithm of
  // uniform_int_distribution open, so another standard library may give other mutations for the
  // same seed.
  std::mt19937 rng(seed);
  int fatal = 0;
  for (int k = 0; k < kMutations; ++k) {
    const std::string text = mutate(fixture, rng);
    Session s;
    const auto start = std::chrono::steady_clock::now();
    try {
      // The inner try is needed because an exception thrown inside a handler is not caught by the
      // other handlers of the same try. What fail_run throws for a numeric failure leaves this
      // block and reaches the RunEnd handler below.
      try {
        reader(s, text);
      } catch (const lib::Failure& failure) {
        shell::fail_run(failure);  // as the program's entry point does with a numeric routine's failure
      }
    } catch (const shell::RunEnd& end) {
      ++fatal;
      // An end with status 0 still counts as fatal but fails the test: a run that was stopped must
      // not report success.
      EXPECT_NE(end.status, 0) << "mutation " << k;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "mutation " << k << " threw " << e.what() << "\n" << text;
    }
    // A reader that trusts a count of the file loops or allocates far beyond what the file holds.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock covers the reader and the conversion of a numeric failure. The mutation and the
    // making of the session come before the start.
    EXPECT_LT(seconds, 2.0) << "mutation " << k << ":\n" << text;
  }
  // The mutations must reach the checks, or the run proves nothing.
  if (reaches_checks) {
    EXPECT_GT(fatal, kMutations / 20);
  }
}

// The readers take their streams and settings from global state, so each mutation sets them anew,
// with the files in the directory of its own session. Call it before the reader, which may write
// messages.
void open_reports(Session& s) {
  filemodule::state.workdir = s.dir.string() + "/";
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = Stream::report;
}

void read_parameters(Session& s, const std::string& text) {
  s.write_file("m.par", text);
  open_reports(s);
  data_files::state.parfile_name = "%m.par";
  model::readpar(1);
}

// Each fixture has its own seed, so the three series of mutations differ.
TEST(ReaderFuzz, ParametersFile) {
  fuzz(read(source("examples/water.par")), 1, read_parameters);
  fuzz(read(source("tests/data/model/triclinic.par")), 2, read_parameters);
  fuzz(read(source("tests/data/model/level6.par")), 3, read_parameters);
}

TEST(ReaderFuzz, CommandsFile) {
  const std::string model = read(source("examples/water.par"));
  const std::string commands = "water.par\nHELP\nSYST echo a\nPARA\nwater.par\nAXYZ\nmol.xyz\nDIR\nSTOP\n";
  // Only the commands are mutated. The model is captured by reference, which holds because fuzz
  // calls the reader before it returns.
  fuzz(commands, 4, [&](Session& s, const std::string& text) {
    s.write_file("water.par", model);
    s.write_file("job.inp", text);
    const int status = s.run({"job.inp"});
    // A whole program run gives a status back instead of throwing. Turning a status other than 0
    // into RunEnd lets fuzz count it like the stop of a single reader.
    if (status != 0) throw shell::RunEnd(status);
  });
}

// The entries of the first species of the shipped tables file, for the species of a small model.
TEST(ReaderFuzz, TablesFile) {
  const auto lines = lines_of(read(source("LibKelpo/kelpo.tab")));
  // The minimum keeps the end iterator inside the vector when the file has fewer than 70 lines.
  const std::string head = joined(
      std::vector<std::string>(lines.begin(), lines.begin() + std::min<std::size_t>(70, lines.size())));
  fuzz(head, 5, [](Session& s, const std::string& text) {
    open_reports(s);
    s.write_file("kelpo.tab", text);
    library_files::state.tablfile_name = "kelpo.tab";
    auto& types = atomtypemodule::state;
    types.nchemlist = 2;
    // The array is made for the two species before their names are set, and the names are padded
    // with blanks to four characters.
    atomchemtype::create_chem_array(types.nchemlist, types.chemicallist);
    types.chemicallist[0].chemtype = "H   ";
    types.chemicallist[1].chemtype = "Li  ";
    species::opentablfil();
    atomchemtype::set_kelpotab_parameter_2(types.chemicallist, Stream::check);
  });
}

// The blocks of hydrogen to carbon of the shipped Clementi library.
TEST(ReaderFuzz, WaveFunctionFile) {
  const auto lines = lines_of(read(source("LibKelpo/WAVEF")));
  std::vector<std::string> head;
  for (const auto& l : lines) {
    // The blank after N keeps a longer symbol that starts with N from ending the loop. Calling
    // rfind with position 0 tests only the start of the line.
    if (l.rfind("ATOM N ", 0) == 0) break;
    if (!l.empty() && l[0] != '!') head.push_back(l);
  }
  fuzz(joined(head), 6, [](Session& s, const std::string& text) {
    open_reports(s);
    s.write_file("lib.wfn", text);
    library_files::state.wavefile_name = (s.dir / "lib.wfn").string();
    // Up to three reads per mutation: the s shell of H, then the s and p shells of C, each into a
    // new object. A fatal stop in one skips the rest.
    for (const char* type : {"H", "C"}) {
      species::Clem clem;
      clem.chemtype = atomtypemodule::chemtype4(type);
      clem.shell = 's';
      atomchemtype::read_wavefct(clem);
      if (std::string(type) == "C") {
        species::Clem p;
        p.chemtype = clem.chemtype;
        p.shell = 'p';
        atomchemtype::read_wavefct(p);
      }
    }
  });
}

// Shared by the cube and XPLOR tests; kind tells read_3dmap which format to expect. The ASSERT
// macro returns from the enclosing function, so this helper has to return void.
void read_grid(Session& s, const std::string& text, const char* kind) {
  open_reports(s);
  s.write_file("map.grd", text);
  const Stream unit{33};
  ASSERT_TRUE(filemodule::open_unit(unit, (s.dir / "map.grd").string(), filemodule::OpenMode::old));
  map_::map m;
  map_::read_3dmap(unit, m, params::mol, 0, Stream::report, kind, (s.dir / "map.grd").string());
}

TEST(ReaderFuzz, CubeFile) {
  fuzz(read(source("tests/data/grids/files/two_atoms.cube")), 7,
       [](Session& s, const std::string& text) { read_grid(s, text, "CUBE"); });
}

TEST(ReaderFuzz, XplorFile) {
  const std::string xplor =
      "\n       2 !NTITLE\n REMARKS  hand-made map\n REMARKS  second line\n"
      "       4       0       3       3       0       2       2       0       1\n"
      " 0.40000E+01 0.30000E+01 0.20000E+01 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n"
      "       0\n 0.10000E+01 0.20000E+01 0.30000E+01 0.40000E+01 0.50000E+01 0.60000E+01\n"
      " 0.70000E+01 0.80000E+01 0.90000E+01\n"
      "       1\n 0.10000E+01 0.20000E+01 0.30000E+01 0.40000E+01 0.50000E+01 0.60000E+01\n"
      " 0.70000E+01 0.80000E+01 0.90000E+01\n   -9999\n  0.5000E+01  0.1000E+01\n";
  fuzz(xplor, 8, [](Session& s, const std::string& text) { read_grid(s, text, "XPLO"); });
}

TEST(ReaderFuzz, PlaneStackFile) {
  // A title, a line starting with the number of atoms, two atom lines, then the sizes 3, 2 and 2,
  // which match the 12 values that follow.
  const std::string stack =
      "-- TOT  Static Density of: mol.par  ; Z =   0.50000\n"
      "    2   4.00000   2.00000   1.50000\n"
      "O1       0.50000   0.25000  -1.00000\n"
      "H11      0.75000   0.50000   0.12500\n"
      "    3    2    2\n"
      " 1.0 2.0 3.0\n 4.0 5.0 6.0\n 7.0 8.0 9.0\n 1.5 2.5 3.5\n";
  fuzz(stack, 9, [](Session& s, const std::string& text) {
    open_reports(s);
    s.write_file("a.stk", text);
    map_plans_::map_plans in;
    in.file_name = (s.dir / "a.stk").string();
    const Stream unit{70};
    ASSERT_TRUE(filemodule::open_unit(unit, in.file_name, filemodule::OpenMode::old));
    map_plans_::get_dimap_plans(unit, in);
    map_plans_::create_map_plans(in);
    // The same unit is opened again so that read_map_plans starts from the first line, after
    // get_dimap_plans has gone through the file and create_map_plans has prepared the object.
    ASSERT_TRUE(filemodule::open_unit(unit, in.file_name, filemodule::OpenMode::old));
    map_plans_::read_map_plans(unit, in);
  });
}

TEST(ReaderFuzz, PlanarGridFile) {
  const std::string planar =
      "-- TOT  Static Density of: mol.par  ; Z =   0.50000\n"
      "    2   4.00000   2.00000   1.50000\n"
      "O1       0.50000   0.25000  -1.00000\n"
      "H11      0.75000   0.50000   0.12500\n"
      "    3    2    1\n"
      " 1.0 2.0 3.0\n 4.0 5.0 6.0\n";
  fuzz(planar, 11, [](Session& s, const std::string& text) {
    open_reports(s);
    s.write_file("a.grd", text);
    map2d_::map2d m;
    m.file_name = (s.dir / "a.grd").string();
    const Stream unit{22};
    ASSERT_TRUE(filemodule::open_unit(unit, m.file_name, filemodule::OpenMode::old));
    // Same order as for the plane stack: dimensions, creation, a second opening, then the values.
    map2d_::get_dimap2d(unit, m);
    map2d_::create_map2d(m);
    ASSERT_TRUE(filemodule::open_unit(unit, m.file_name, filemodule::OpenMode::old));
    map2d_::read_map2d(unit, m);
  });
}

TEST(ReaderFuzz, InitializationFile) {
  const std::string ini =
      " FILE  DIR   /tmp/\n FILE  TABL  /lib/kelpo.tab ! tables\n FILE  WAVE  \"/lib/my wave\"\n"
      " FILE  VDW   v.dat\n FILE  DISP  viewer\n FILE  PARA  /data/mol.par\n";
  fuzz(
      ini, 10,
      [](Session& s, const std::string& text) {
        // This call has to come first, since the mutated text is written to ini_path below.
        shell::fil_ini(filemodule::state.ini_path, filemodule::state.ini_folder);
        testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
        testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before initqubrex runs. Binary mode keeps the mutated bytes as they are.
        std::ofstream(filemodule::state.ini_path, std::ios::trunc | std::ios::binary) << text;
        shell::initqubrex();
      },
      false);  // a line it does not know is only warned of
}

}  // namespace

namespace {

// A whole contour plot of a planar grid file: reader, levels, tracer, bonds and marks.
TEST(ReaderFuzz, ContourPlotOfAPlanarGridFile) {
  std::string planar =
      "-- TOT  Static Density of: mol.par  ; Z =   0.50000\n"
      "    3   4.00000   3.00000   1.50000\n"
      "O1       0.50000   0.25000  -1.00000\n"
      "H11      0.75000   0.50000   0.12500\n"
      "cp1      0.60000   0.40000   0.00000    -1\n"
      "    6    5    1\n";
  // Five rows of six values, 0.1 (i² + j²) - 1, from -1.0 at the first point to 0.1 (25 + 16) - 1
  // = 3.1 at the last. The field changes sign, so there are negative and positive levels to trace.
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 6; ++i) planar += " " + std::to_string(0.1 * (i * i + j * j) - 1.0);
    planar += "\n";
  }
  fuzz(planar, 12, [](Session& s, const std::string& text) {
    open_reports(s);
    s.write_file("a.grd", text);
    // contourv takes no arguments: both the grid to read and the plot to write are named through
    // global state, here inside the directory of the session.
    gridmodule::state.gridfile_name = (s.dir / "a.grd").string();
    contourmodule::state.plotfile_name = (s.dir / "a.ps").string();
    plots::contourv();
  });
}

}  // namespace
