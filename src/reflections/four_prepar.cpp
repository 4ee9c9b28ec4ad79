// The crystal-potential reflection dialogue, the expansion of the list over the sphere, the Fourier
// coefficients and the direct synthesis at a point.
#include "reflections/four_prepar.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <complex>
#include <vector>

#include "lib/fortran_format.hpp"                // for fmt_f, fmt_i, free_int
#include "lib/text_routines.hpp"                 // for trim
#include "model/cellmodule.hpp"                  // for get_cell_volume
#include "model/params.hpp"                      // for the symmetry operations and the parameters file name
#include "reflections/datamodule.hpp"            // for the reflection list
#include "reflections/fdef_reader.hpp"           // for readdata_fdef, menu_coef_tf
#include "reflections/reflection_expansion.hpp"  // for hklextend
#include "reflections/reflection_files.hpp"      // for the readers
#include "reflections/reflection_merging.hpp"    // for hkllabsolu, hkl_merge_friedel
#include "reflections/resolution_range.hpp"      // for hkl_resolution, hkl_reduce_sint
#include "shell/askopenfile.hpp"                 // for askopenfile, left_file_question
#include "shell/data_files.hpp"                  // for hklfile_name, hkl_loaded, parfile_name
#include "shell/dialogue.hpp"                    // for askanswer_char, answer_read_past
#include "shell/errors.hpp"                      // for errorw
#include "shell/filemodule.hpp"                  // for close_unit and the count of refused answers
#include "shell/fourier_summary.hpp"             // for the counts a Fourier plot states
#include "shell/planmodule.hpp"                  // for the map frame (ORIG, VX)
#include "shell/run_mode.hpp"                    // for interactive, dialogue_stream
#include "shell/writers.hpp"                     // for write_line, write_free

namespace reflections {
namespace {

using filemodule::Stream;

using filemodule::interactive;
// The messages of the dialogue: the console, or the check file in commands-file mode.
void message(std::string_view line) { filemodule::write_line(filemodule::dialogue_stream(), line); }

// A single-precision value in its shortest form that reads back to it.
std::string shortest(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

namespace {

// The order of the five types offered, the default first, chosen by the end of the file name.
std::vector<std::string> type_order(std::string_view name) {
  std::vector<std::string> order = {"FOUR", "FDEF", "FCAL", "FCF3", "FCF6"};
  const std::string trimmed(lib::trim(name));
  if (trimmed.size() < 4) return order;
  std::string end = trimmed.substr(trimmed.size() - 4);
  for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto swap_with_four = [&](std::size_t at) { std::swap(order[0], order[at]); };
  if (end == "FDEF")
    swap_with_four(1);
  else if (end == "FCAL")
    swap_with_four(2);
  else if (end == "FCF3")
    swap_with_four(3);
  else if (end == ".FCF" || end == "FCF6")
    swap_with_four(4);
  return order;
}

// The merge-status menu and its answer: T, F or N. The question has no default: a blank or any
// other answer is passed over and the question asked again.
char ask_merge_status() {
  message("");
  message(" is reflections file  Totally merged [T] ");
  message(" merged except Friedel pairs         (F) ");
  message(" Not  merged  at all                 (N) ");
  static const std::vector<std::string> allowed = {"T", "F", "N"};
  const shell::CommentLinesPassedOver comments_passed_over;
  for (;;) {
    std::string answer(1, ' ');
    const int refused_before = filemodule::state.refusal_count;
    shell::askanswer_char(answer, " ", 1, "  reflections  merge status ?  : ", "  Your choice : ", 1,
                          &allowed);
    if (answer[0] == 'T' || answer[0] == 'F' || answer[0] == 'N') return answer[0];
    // A word none of T, F, N has been refused by the question itself; a blank line, which stands
    // for no answer here, is read past.
    if (filemodule::state.refusal_count == refused_before)
      shell::answer_read_past("  reflections  merge status ?  : ", "", "the question has no default");
  }
}

// The merge status, the Friedel merge, the hemisphere and the expansion by symmetry; the list then
// holds one member of each Friedel pair and every coefficient but 000 counts twice.
void ask_merge_status_and_prepare() {
  auto& dm = datamodule::state;
  const char answer = ask_merge_status();
  message(" Processing reflections,  Please be patient ... ");
  dm.friedel_merged = answer != 'F' ? 1 : 0;
  const std::string flag = dm.friedel_merged != 0 ? "T" : "F";
  filemodule::write_free(Stream::check, " Friedel pairs are merged ?  :  " + flag);
  filemodule::write_free(Stream::report, " Friedel pairs are merged ?  :  " + flag);
  if (answer == 'T') {
    filemodule::write_free(Stream::check, "Friedel Pairs Merged ");
    filemodule::write_free(Stream::check, " Fourier Transform  in hemisphere  => sum 2*cosPhi*Fhkl ");
    filemodule::write_free(filemodule::dialogue_stream(), "Friedel Pairs are Merged => ");
    filemodule::write_free(filemodule::dialogue_stream(), " Fourier Transform : sum 2*cosPhi*Fhkl");
  } else if (answer == 'N') {
    filemodule::write_free(Stream::check, "reflections are not Merged at all ");
    filemodule::write_line(Stream::console, " reflections are not merged at all ");
    filemodule::write_line(Stream::console, " Notice : this is NOT recommended !  ");
    filemodule::write_line(Stream::console, "");
    shell::errorw(0, "data merging is not handled yet in Qubrex for Fourier summation",
                  "please merge your hkl data at first with Kelpo", "");
  } else {
    for (const char* line :
         {" Friedel Pairs are declared NOT Merged", " Friedel pairs will be merged by qubrex",
          " Fourier Transform  in hemisphere => 2 sum cosPhi*Fhkl "}) {
      filemodule::write_line(Stream::check, line);
      if (interactive()) message(line);
    }
    if (has_inversion(params::mol)) {
      message("");
      message(" Warning !!!    space group is centrosymmetric. ");
      message(" Friedel pairs should be merged !!!");
      message("");
    }
  }
  filemodule::write_free(filemodule::dialogue_stream(), "are Friedel pairs declared merged ? " + flag);
  if (answer == 'F') hkl_merge_friedel();
  dm.friedel_merged = 1;
  hkllabsolu();
  dm.nhkl_indep = dm.Nhkl;
  hklextend();
  refuse_repeated_reflections();
}

// The columns each file type is read from, for the refusal of a file without a usable reflection.
std::string layout_of(const std::string& type) {
  if (type == "FOUR") return "H K L S Fo Fc Phi [Sigma] in the first 200 columns";
  if (type == "FCAL") return "H K L FA FB or H K L S FA FB in the first 70 columns";
  if (type == "FCF3") return "H K L Fobs sigFobs Acal Bcal (list-3 fcf)";
  if (type == "FCF6") return "H K L Io sigIo Fc Phi (list-6 fcf)";
  return "H K L S Fdefsph Phidefsph Fmul Phimul F3 PHI3 in the first 70 columns";
}

// A file that gave no reflection cannot give a map: the run ends, naming the file and what was read.
void refuse_empty_list(const std::string& name) {
  const auto& dm = datamodule::state;
  if (dm.Nhkl > 0) return;
  shell::errorw(0, "no reflection can be summed from the file " + std::string(lib::trim(name)),
                fortran::free_int(dm.lines_read) + " lines read, " + fortran::free_int(dm.lines_unreadable) +
                    " reflection lines unreadable, none usable",
                "expected on each reflection line: " + layout_of(dm.file_type));
}

// A resolution range that keeps no reflection, or one of no width (answers beyond the data, which
// the dialogue brings back to its limit), cannot give a map: the run ends with the data's range.
void refuse_empty_range() {
  const auto& dm = datamodule::state;
  const bool no_width = dm.sint_min == dm.sint_max && dm.sint_min_file < dm.sint_max_file;
  if (dm.Nhkl > 0 && !no_width) return;
  auto number = [](double v) { return std::string(lib::trim(fortran::fmt_f(v, 16, 3))); };
  shell::errorw(0,
                "no map from the resolution range asked: s from " + number(dm.sint_min) + " to " +
                    number(dm.sint_max) + " keeps " + fortran::free_int(dm.Nhkl) + " reflections" +
                    (no_width ? " on a single s" : ""),
                "the data: " + fortran::free_int(dm.nhkl_read) + " reflections read, s from " +
                    number(dm.sint_min_file) + " to " + number(dm.sint_max_file) + " (resolution " +
                    number(0.5 / std::max(5.0e-7, dm.sint_min_file)) + " to " +
                    number(0.5 / std::max(5.0e-7, dm.sint_max_file)) + " Angstrom)",
                "give limits within the data range");
}

// FDEF coefficients combined for one property: "DEN" for the density, "POT" for the potential
// (the crystal potential's coefficients are those of the potential).
std::string fdef_property(std::string_view map_type) { return map_type == "POT" ? "POT" : "DEN"; }

// An FDEF list in memory read for the other property is turned into this one's coefficients
// without reading the file again: a density coefficient C = m Fmul + n Fdefsph of the menu DEF, MUL
// or SPH is, for the potential, -C / (4 pi s^2) with the answer DEF, MUL or DFS (and the reverse).
void convert_fdef_list(const std::string& wanted) {
  auto& dm = datamodule::state;
  constexpr double four_pi = 12.566370614359172;
  const bool to_potential = wanted == "POT";
  auto convert = [&](std::vector<datamodule::reflection_record>& list, int& count, int& left_out) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      datamodule::reflection_record r = list[static_cast<std::size_t>(i)];
      const double s2 = four_pi * r.s * r.s;
      if (s2 <= 0.0) {
        ++left_out;
        continue;
      }
      const double factor = to_potential ? -1.0 / s2 : -s2;
      r.Fo *= factor;
      r.Fc *= factor;
      double amplitude = 0.0;
      phase_db(r.Fo, r.Fc, amplitude, r.phi);
      list[static_cast<std::size_t>(kept++)] = r;
    }
    list.resize(static_cast<std::size_t>(kept));
    count = kept;
  };
  int left_in_list = 0, left_as_read = 0;
  const int independent_before = dm.nhkl_indep;
  int extended = dm.nhkl_ext;
  // Entries 1..nhkl_indep are the independent ones, the rest their images: count both parts.
  std::vector<datamodule::reflection_record> independent(
      dm.OBSERV.begin(), dm.OBSERV.begin() + std::min(independent_before, extended));
  std::vector<datamodule::reflection_record> images(
      dm.OBSERV.begin() + std::min(independent_before, extended), dm.OBSERV.begin() + extended);
  int n_independent = static_cast<int>(independent.size()), n_images = static_cast<int>(images.size());
  convert(independent, n_independent, left_in_list);
  convert(images, n_images, left_in_list);
  dm.OBSERV = std::move(independent);
  dm.OBSERV.insert(dm.OBSERV.end(), images.begin(), images.end());
  dm.Nhkl = dm.nhkl_indep = n_independent;
  dm.nhkl_ext = n_independent + n_images;
  int read = dm.nhkl_read;
  convert(dm.OBSERV_orig, read, left_as_read);
  dm.nhkl_read = read;
  // The menus' factors of one property are those of the other negated: DEF, MUL and SPH of the
  // density are DEF, MUL and DFS of the potential.
  if (dm.fdef_choice == "SPH" && to_potential) dm.fdef_choice = "DFS";
  if (dm.fdef_choice == "DFS" && !to_potential) dm.fdef_choice = "SPH";
  dm.coef_m = -dm.coef_m;
  dm.coef_n = -dm.coef_n;
  dm.fdef_kind = wanted;
  filemodule::write_line(
      Stream::report, to_potential ? " FDEF list read for the density used for the potential: -C/(4 pi s^2)"
                                   : " FDEF list read for the potential used for the density: -C (4 pi s^2)");
  if (left_in_list > 0)
    filemodule::write_line(Stream::report, fortran::fmt_i(left_in_list, 8) +
                                               " reflections with s = 0 left out of the potential");
}

}  // namespace

void four_prepar(std::string_view kind, std::string& coef_choice) {
  auto& dm = datamodule::state;
  auto& data = data_files::state;
  filemodule::write_line(Stream::check, "Start four_prepar subroutine");
  const bool crystal = kind == "CRY";
  std::string map_type = "DEN";
  std::string prompt = "WRIT FOUR,  WRIT FCAL, WRIT FCF3 or WRIT FCF6";
  if (crystal) {
    prompt = "WRIT FDEF";
    dm.file_type = "FDEF";
    map_type = "POT";
  }
  filemodule::write_free(filemodule::dialogue_stream(), "Enter H K L reflections file generated by Kelpo");
  filemodule::write_free(filemodule::dialogue_stream(), prompt);
  const bool had_file = data.hkl_loaded == 1 && dm.nhkl_read > 0;
  const std::string previous = had_file ? std::string(lib::trim(data.hklfile_name)) : std::string();
  const std::string type_in_memory = dm.file_type;
  std::string name = data.hklfile_name;
  shell::askopenfile(Stream::hklfile, name, " File name ? ", "old", data.hkl_loaded, previous);
  if (shell::left_file_question(name))
    shell::errorw(0,
                  crystal ? "no reflection file is given for the crystal potential"
                          : " No input Fourier reflections file is given !!",
                  "", "");
  bool same_file = had_file && std::string(lib::trim(name)) == previous;
  data.hklfile_name = name;
  if (!crystal && !same_file) {
    message("");
    message(" >> Format of your input file generated by Kelpo ?");
    message(" HKL S Fo Fc Phi                , with WRIT FOUR");
    message(" HKL S FA FB                    , with WRIT FCAL");
    const std::vector<std::string> order = type_order(name);
    std::string answer(4, ' ');
    shell::askanswer_char(answer, order[0], 1,
                          " Your Choice is [" + order[0] + "] / " + order[1] + " , " + order[2] + " , " +
                              order[3] + " , " + order[4],
                          " Your choice is : ", 4, &order);
    dm.file_type = answer.substr(0, 4);
    filemodule::write_free(filemodule::dialogue_stream(), "Fourier File Type : " + dm.file_type);
  } else if (same_file) {
    dm.file_type = type_in_memory;
  }
  // The crystal potential names an FDEF file; the file in memory is another kind of list.
  if (crystal && same_file && type_in_memory != "FDEF")
    shell::errorw(0, "the crystal potential needs an FDEF reflection file",
                  std::string(lib::trim(name)) + " was read as a " + type_in_memory + " file", "");
  if (dm.file_type == "FDEF") {
    static const std::vector<std::string> allowed = {"POT", "DEN"};
    std::string answer(3, ' ');
    shell::askanswer_char(answer, "POT", 1, " Is it for potential or density calculation ? (DEN)/[POT] : ",
                          " Your choice is : ", 3, &allowed);
    map_type = answer.substr(0, 3);
  }
  filemodule::write_line(Stream::report, " JOB = " + std::string(lib::trim(name)) + " of " +
                                             std::string(lib::trim(data.parfile_name)));
  message(" READING REFLECTIONS FILE : " + std::string(lib::trim(name)) + "  ...");
  filemodule::write_line(Stream::report, " Reading Reflections in: " + std::string(lib::trim(name)));

  bool skip = false;
  if (dm.file_type == "FDEF") {
    if (same_file) {
      filemodule::close_unit(Stream::hklfile);
      skip = true;
      if (dm.fdef_kind != fdef_property(map_type)) convert_fdef_list(fdef_property(map_type));
      coef_choice = dm.fdef_choice;
    } else {
      readdata_fdef(map_type == "POT" ? (crystal ? "CRY" : "POT") : "DEN", coef_choice);
      refuse_empty_list(name);
    }
    data.hkl_loaded = 1;
    dm.resol_high = 0.5 / std::max(0.001, dm.sint_max);
    dm.resol_low = 0.5 / std::max(0.001, dm.sint_min);
  } else {
    if (same_file) {
      filemodule::close_unit(Stream::hklfile);
    } else {
      if (dm.file_type == "FOUR")
        readdata();
      else if (dm.file_type == "FCAL")
        readdatafcal();
      else if (dm.file_type == "FCF3")
        readdata_fcf3();
      else
        readdata_fcf6();
      data.hkl_loaded = 1;
      refuse_empty_list(name);
    }
    bool unchanged = false;
    double previous_min = 0.0, previous_max = 0.0;
    hkl_resolution(same_file, unchanged, previous_min, previous_max);
    const bool whole_range = dm.sint_min <= dm.sint_min_file && dm.sint_max >= dm.sint_max_file;
    filemodule::write_line(Stream::report, " sinTheta/Lambda ANGSTROM**-1" +
                                               fortran::fmt_f(dm.sint_min, 9, 3) +
                                               fortran::fmt_f(dm.sint_max, 9, 3));
    if (!same_file) {
      hkl_reduce_sint(whole_range);
      refuse_empty_range();
    } else if (unchanged) {
      skip = true;
    } else {
      dm.OBSERV = dm.OBSERV_orig;
      dm.Nhkl = dm.nhkl_read;
      dm.nhkl_indep = dm.nhkl_ext = 0;
      dm.list_extended = 0;
      hkl_reduce_sint(whole_range);
      refuse_empty_range();
    }
  }
  if (!skip) ask_merge_status_and_prepare();
  if (dm.file_type == "FOUR" || dm.file_type.rfind("FCF", 0) == 0) {
    std::string unused;
    menu_coef_tf("DENFOFC", unused);
  }
  dm.fourier_mode = "S";
  filemodule::write_free(filemodule::dialogue_stream(), "Fourier Transform  Fhkl -> RHOxyz ");
  filemodule::write_free(filemodule::dialogue_stream(), "For 2D grid, Simple Fourier Transform only");
  message("");
  message(" FFT: Fast Fourier Transform    for 3D-grid on whole Unit Cell");
  static const std::vector<std::string> allowed = {"S", "F"};
  std::string answer(1, ' ');
  shell::askanswer_char(answer, "S", 1,
                        " Do you want  Simple or  Fast  Fourier Transform ?  F/[S] : ", " Your Choice : ", 1,
                        &allowed);
  dm.fourier_mode = answer.substr(0, 1);
  message(" " + dm.fourier_mode + " Fourier Transform ");
  fourier_summary::state = {dm.nhkl_indep, dm.nhkl_ext,   dm.friedel_merged,
                            dm.sint_min,   dm.resol_high, dm.resol_low};
  filemodule::write_line(Stream::check, "done subroutine four_prepar");
}

namespace {

// Whether the coefficients of an observed list are noise-reduced: the noise reduction asked by the
// answer 10 10 stays on for every later answer 1 1 of the run (until a potential FDEF menu), so a
// plain 1 1 map after it is noise-reduced too.
bool noise_reduced() {
  const auto& dm = datamodule::state;
  return dm.noise_reduction == 1 && dm.coef_m == 1.0 && dm.coef_n == 1.0;
}

// What the report's line of the coefficients adds for a noise-reduced map, which its m and n alone
// would name as the plain difference.
std::string noise_words() {
  if (!noise_reduced()) return "";
  return ", noise-reduced vs sigma with G.O.F. =" + fortran::fmt_f(datamodule::state.gof, 9, 3) +
         " (asked by 10 10, on for every 1 1 map of the run)";
}

}  // namespace

void hkldiffobscal() {
  auto& dm = datamodule::state;
  dm.FHKL.assign(static_cast<std::size_t>(dm.nhkl_ext), std::complex<float>(0.0f, 0.0f));
  // FCAL lists are summed as read and FDEF lists combine m Fmul + n Fdefsph: only FOUR and fcf lists
  // form the difference m Fo - n Fc.
  if (dm.file_type == "FCAL")
    filemodule::write_line(Stream::report, "Fourier synthesis of the calculated factors FA + i FB");
  else if (dm.file_type == "FDEF")
    filemodule::write_line(Stream::report, "Fourier synthesis of m*Fmul + n*Fdefsph with coeffs m,n=" +
                                               fortran::fmt_f(dm.coef_m, 5, 1) +
                                               fortran::fmt_f(dm.coef_n, 5, 1));
  else
    filemodule::write_line(Stream::report,
                           "Fourier difference mFo-nFc with coeffs m,n=" + fortran::fmt_f(dm.coef_m, 5, 1) +
                               fortran::fmt_f(dm.coef_n, 5, 1) + noise_words());
  filemodule::write_line(Stream::report,
                         "number of independant reflections:" + fortran::fmt_i(dm.nhkl_indep, 7));
  if (dm.file_type == "FCAL" || dm.file_type == "FDEF") {
    for (int i = 0; i < dm.nhkl_ext; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      dm.FHKL[static_cast<std::size_t>(i)] =
          std::complex<float>(static_cast<float>(r.Fo), static_cast<float>(r.Fc));
    }
  } else if (dm.file_type == "FOUR" || dm.file_type.rfind("FCF", 0) == 0) {
    const bool noise = noise_reduced();
    if (noise) {
      filemodule::write_free(Stream::console, "  apply Fo-Fc noise reduction vs sigma");
      filemodule::write_line(Stream::console, "  GOF = " + fortran::fmt_f(dm.gof, 9, 3));
    }
    for (int i = 0; i < dm.nhkl_ext; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      const double phi = r.phi * 0.017453292519943295;
      double amplitude = dm.coef_m * r.Fo - dm.coef_n * r.Fc;
      if (noise) {
        const double d = r.Fo - r.Fc;
        amplitude = std::abs(d) / std::max(dm.gof * r.sigFo + std::abs(d), 0.1) * d;
      }
      dm.FHKL[static_cast<std::size_t>(i)] = std::complex<float>(
          static_cast<float>(amplitude * std::cos(phi)), static_cast<float>(amplitude * std::sin(phi)));
    }
  }
  if (dm.friedel_merged != 0) {
    for (int i = 0; i < dm.nhkl_ext; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      if (r.h != 0 || r.k != 0 || r.l != 0) dm.FHKL[static_cast<std::size_t>(i)] *= 2.0f;
    }
  }
  if (dm.nhkl_ext < 20) {
    filemodule::write_free(Stream::check, "hkl's in hemisphere: " + fortran::free_int(dm.nhkl_ext));
    for (int i = 0; i < dm.nhkl_ext; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      const auto& f = dm.FHKL[static_cast<std::size_t>(i)];
      filemodule::write_free(Stream::console, fortran::free_int(r.h) + " " + fortran::free_int(r.k) + " " +
                                                  fortran::free_int(r.l) + " (" + shortest(f.real()) + "," +
                                                  shortest(f.imag()) + ")");
    }
  }
}

}  // namespace reflections

namespace tf_module {

State state;

void reset() { state = State{}; }

void prepare() {
  const auto& dm = datamodule::state;
  state.hkl_min = {0, 0, 0};
  state.hkl_max = {0, 0, 0};
  for (int i = 0; i < dm.nhkl_ext; ++i) {
    const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
    const int idx[3] = {r.h, r.k, r.l};
    for (int a = 0; a < 3; ++a) {
      state.hkl_min[a] = std::min(state.hkl_min[a], idx[a]);
      state.hkl_max[a] = std::max(state.hkl_max[a], idx[a]);
    }
  }
  state.cell_volume = cellmodule::get_cell_volume(params::mol.cell, params::mol.angles);
  state.prepared = true;
}

double fourier_transform(const std::array<double, 3>& r) {
  const auto& dm = datamodule::state;
  const auto& pm = planmodule::state;
  if (!state.prepared || state.cell_volume <= 0.0) return 0.0;
  std::array<double, 3> x{};
  for (int i = 0; i < 3; ++i)
    x[i] = pm.ORIG[i] + pm.VX[i][0] * r[0] + pm.VX[i][1] * r[1] + pm.VX[i][2] * r[2];
  // Per-axis phase factors exp(-2 pi i h x_a) for the index range of each axis.
  thread_local std::array<std::vector<std::complex<double>>, 3> factor;
  for (int a = 0; a < 3; ++a) {
    factor[a].resize(static_cast<std::size_t>(state.hkl_max[a] - state.hkl_min[a] + 1));
    for (int h = state.hkl_min[a]; h <= state.hkl_max[a]; ++h)
      factor[a][static_cast<std::size_t>(h - state.hkl_min[a])] =
          std::polar(1.0, -6.283185307179586 * h * x[a]);
  }
  double sum = 0.0;
  for (int i = 0; i < dm.nhkl_ext && i < static_cast<int>(dm.FHKL.size()); ++i) {
    const auto& rec = dm.OBSERV[static_cast<std::size_t>(i)];
    const std::complex<double> c(dm.FHKL[static_cast<std::size_t>(i)]);
    const std::complex<double> e = factor[0][static_cast<std::size_t>(rec.h - state.hkl_min[0])] *
                                   factor[1][static_cast<std::size_t>(rec.k - state.hkl_min[1])] *
                                   factor[2][static_cast<std::size_t>(rec.l - state.hkl_min[2])];
    sum += (c * e).real();
  }
  return sum / state.cell_volume;
}

void release() {
  datamodule::state.FHKL = std::vector<std::complex<float>>{};
  state = State{};
}

}  // namespace tf_module
