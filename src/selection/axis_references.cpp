// Axis-atom references and kappa sets of the atoms of a saved selection.
#include "selection/axis_references.hpp"

#include <cstdlib>
#include <optional>
#include <utility>

#include "lib/fortran_format.hpp"    // for fmt_i
#include "lib/text_routines.hpp"     // for fit, trim
#include "model/atom_lookup.hpp"     // for fullatom
#include "shell/dialogue.hpp"        // for tell_everywhere
#include "shell/writers.hpp"         // for check
#include "symmetry/ortep_codes.hpp"  // for sym_xyz, image_code_fault, compact_code

namespace selection {

using filemodule::Stream;
using fortran::fmt_i;

namespace {

using filemodule::check;
std::string trim(std::string_view s) { return std::string(lib::trim(s)); }

constexpr std::size_t kField = 12;  // the width of an axis-atom reference in the new file

// Where an axis atom of a kept atom points: the model object (atom, or natom + k for a model dummy),
// and the place its symmetry code moves it to. A code that leaves the object where it is (55501) is
// dropped; one that names no image of the model is kept as text, as the model has it.
struct AxisTarget {
  std::string code;    // blank when the axis atom is the object itself
  bool image = false;  // the code names an image: `place` is where it lies
  lib::Vec3 place{};
};

// One reference while the count of capping atoms is still growing: a text, or a dummy entry whose
// number in the new file is known only at the end. With a symmetry code the text is the first of
// the written forms (a name, then the atom's number) with the first of the codes (as the model
// has it, then the shortest that names the same image) that fits the field; when none fits, a
// dummy atom at the image stands for the axis atom.
struct Reference {
  std::string sign;
  std::string text;
  int dummy_index = -1;
  std::vector<std::string> forms;  // further texts naming the same object (text first)
  std::vector<std::string> codes;  // empty: no code goes after the text
  AxisTarget target;
  int source = 0;  // the model number of the axis atom
  int axis = 0;    // 0, 1, 2: first, second, third axis atom
};

Reference reference(std::string sign, std::string text, int dummy_index = -1) {
  Reference r;
  r.sign = std::move(sign);
  r.text = std::move(text);
  r.dummy_index = dummy_index;
  return r;
}

lib::Vec3 position_of(const molecule_module::molecule& mol, int a) {
  if (a >= 1 && a <= mol.natom) return mol.atom[static_cast<std::size_t>(a - 1)].xyz;
  if (a > mol.natom && a <= mol.natom + mol.ndummy)
    return mol.dummy[static_cast<std::size_t>(a - mol.natom - 1)].dum_xyz;
  return {};
}

AxisTarget target_of(const molecule_module::molecule& mol, int a, std::string_view code) {
  AxisTarget t;
  t.place = position_of(mol, a);
  const std::string written = trim(code);
  if (written.empty() || a < 1 || a > mol.natom + mol.ndummy) return t;
  if (!symmetry::image_code_fault(written, mol.nsym).empty()) {
    t.code = written;
    return t;
  }
  lib::Vec3 moved{};
  symmetry::sym_xyz(t.place, written, moved);
  if (moved == t.place) return t;
  t.code = written;
  t.image = true;
  t.place = moved;
  return t;
}

// The codes to try after "_sym": the model's, then a shorter one that names the same place.
std::vector<std::string> codes_for(const AxisTarget& t, const lib::Vec3& own) {
  std::vector<std::string> codes{t.code};
  if (!t.image) return codes;
  const std::string compact = symmetry::compact_code(t.code);
  lib::Vec3 moved{};
  if (compact != t.code) {
    symmetry::sym_xyz(own, compact, moved);
    if (moved == t.place) codes.push_back(compact);
  }
  return codes;
}

// How the new file names an atom of residue `nres` from an atom of residue `own`: the bare name
// within its own residue, else the residue number and the name (12_CA), which the reader looks up in
// that residue. A negative residue number would read as a reversed axis atom of the residue without
// the sign, so such an atom is named by its number in the new file.
std::string named_from(int own, int nres, const std::string& name, int number) {
  if (nres == own) return name;
  if (nres < 0) return std::to_string(number);
  return std::to_string(nres) + "_" + name;
}

std::string axis_name(int axis) {
  return axis == 0 ? "first axis atom" : axis == 1 ? "second axis atom" : "third axis atom";
}

}  // namespace

AxisReferences finddummy(const molecule_module::molecule& mol, char add_h) {
  check(" start finddummy ");
  const int n = mol.natom;
  AxisReferences out;
  out.atomx.assign(static_cast<std::size_t>(n), std::string(12, ' '));
  out.atomy.assign(static_cast<std::size_t>(n), std::string(12, ' '));
  out.atomz.assign(static_cast<std::size_t>(n), std::string(12, ' '));
  auto kept = [&](int i) { return i >= 1 && i <= n && mol.maskatom[static_cast<std::size_t>(i - 1)] == 1; };
  // The number of each kept atom in the new file.
  std::vector<int> new_number(static_cast<std::size_t>(n), 0);
  for (int i = 1; i <= n; ++i)
    if (kept(i)) new_number[static_cast<std::size_t>(i - 1)] = ++out.natom_kept;

  check(" search dummy in the selection ");
  for (int j = 1; j <= mol.ndummy; ++j) {
    if (mol.maskdum[static_cast<std::size_t>(j - 1)] != 1) continue;
    const auto& d = mol.dummy[static_cast<std::size_t>(j - 1)];
    NewDummy nd;
    nd.xyz = d.dum_xyz;
    nd.name = lib::fit(d.dum_name, 5);
    nd.source = n + j;
    out.dummies.push_back(nd);
    ++out.ndumsel;
  }
  check(" ndumsel " + std::to_string(out.ndumsel));
  check(" search dummy or H-atom to replace atomx/atomy if necessary ");

  // A dummy atom standing for axis atom a (or its image) of kept atom i, as the new file writes it.
  auto new_dummy = [&](const molecule_module::atomtype& ai, int a, char letter, const AxisTarget& t) {
    NewDummy nd;
    nd.source = a;
    nd.xyz = t.place;
    if (a >= 1 && a <= n) {
      const auto& missing = mol.atom[static_cast<std::size_t>(a - 1)];
      nd.name = lib::fit("D" + missing.name.substr(0, 4), 5);
      std::string label = trim(model::fullatom(a));
      if (t.image) label += " sym " + t.code;
      nd.comment = "Dir" + std::string(1, letter) + " of " + trim(ai.name) + " " + lib::fit(ai.resname, 3) +
                   " (" + label + ")";
      nd.comment = nd.comment.substr(0, 50);
    } else if (a > n && a <= n + mol.ndummy) {
      const auto& d = mol.dummy[static_cast<std::size_t>(a - n - 1)];
      nd.name = lib::fit(d.dum_name, 5);
    }
    return nd;
  };
  // The dummy entry standing for the object a at a place: one made earlier, or a new one.
  auto dummy_at = [&](int a, const lib::Vec3& place) {
    for (std::size_t e = 0; e < out.dummies.size(); ++e)
      if (out.dummies[e].source == a && out.dummies[e].xyz == place) return static_cast<int>(e);
    return -1;
  };

  std::vector<std::array<Reference, 3>> refs(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    if (!kept(i)) continue;
    const auto& ai = mol.atom[static_cast<std::size_t>(i - 1)];
    // The three-atom codes name a third axis atom, which the reader expects on the line as well.
    const int naxes = ai.axis.size() == 3 && ai.axis[0] == '3' ? 3 : 2;
    const int signed_axis[3] = {ai.nax, ai.nay, ai.naz};
    const std::string* axis_code[3] = {&ai.symx, &ai.symy, &ai.symz};
    const char axis_letter[3] = {ai.axis.size() > 1 ? ai.axis[1] : ' ', ai.axis.size() > 2 ? ai.axis[2] : ' ',
                                 '3'};
    const char* tag[3] = {"atomx", "atomy", "atomz"};
    std::optional<Reference> ref[3];
    AxisTarget target[3];
    // A code that names no image stays with the reference as text; one that names an image either
    // follows a kept atom or a selected dummy, or puts the new object at the image.
    auto with_code = [&](Reference r, int k) {
      const int a = std::abs(signed_axis[k]);
      r.source = a;
      r.axis = k;
      r.target = target[k];
      if (!target[k].code.empty()) r.codes = codes_for(target[k], position_of(mol, a));
      return r;
    };
    // Existing objects first, for every axis atom.
    for (int k = 0; k < naxes; ++k) {
      const int a = std::abs(signed_axis[k]);
      const std::string sign = signed_axis[k] < 0 ? "-" : "";
      if (a == 0) {  // no axis atom: the reader reads the number 0 back as none
        ref[k] = reference("", "0");
        continue;
      }
      target[k] = target_of(mol, a, *axis_code[k]);
      if (kept(a)) {
        const auto& aj = mol.atom[static_cast<std::size_t>(a - 1)];
        const int number = new_number[static_cast<std::size_t>(a - 1)];
        Reference r = reference(sign, named_from(ai.nres, aj.nres, trim(aj.name), number));
        r.forms.push_back(std::to_string(number));
        ref[k] = with_code(r, k);
        continue;
      }
      // A selected dummy named with a code keeps the code; any other object stands at the image.
      const bool selected_dummy =
          a > n && a <= n + mol.ndummy && mol.maskdum[static_cast<std::size_t>(a - n - 1)] == 1;
      const bool coded_dummy = selected_dummy && !target[k].code.empty();
      const int e = dummy_at(a, coded_dummy ? position_of(mol, a) : target[k].place);
      if (e >= 0) {
        Reference r = reference(sign, "", e);
        ref[k] = (coded_dummy || !target[k].image) ? with_code(r, k) : r;
        check(std::string(tag[k]) + " is an existing dummy atom ");
      }
      if (ref[k] || a < 1 || a > n) continue;
      for (const auto& h : out.hydrogens) {
        if (h.xyz == target[k].place) {
          // The capping atom stands in the residue of the atom that made it, which may be another.
          Reference r = reference(sign, named_from(ai.nres, h.nres, trim(h.name), h.number));
          r.forms.push_back(std::to_string(h.number));
          ref[k] = target[k].image ? r : with_code(r, k);
          check(std::string(tag[k]) + " is an existing H-atom ");
          break;
        }
      }
    }
    // New objects, the first axis atom's before the second's.
    for (int k = 0; k < naxes; ++k) {
      if (ref[k]) continue;
      const int a = std::abs(signed_axis[k]);
      const std::string sign = signed_axis[k] < 0 ? "-" : "";
      if (add_h == 'Y' && a >= 1 && a <= n) {
        CappingHydrogen h;
        const int count = static_cast<int>(out.hydrogens.size()) + 1;
        h.name = lib::fit("H" + std::to_string(9000 + count), 5);
        h.resname = ai.resname;
        h.nres = ai.nres;
        h.xyz = target[k].place;
        h.number = out.natom_kept + count;
        h.first_axis = lib::fit(trim(ai.name), 6);
        for (int j = i - 1; j >= 1 && trim(h.second_axis).empty(); --j)
          if (kept(j)) h.second_axis = lib::fit(trim(mol.atom[static_cast<std::size_t>(j - 1)].name), 6);
        for (int j = 2; j <= n - 1 && trim(h.second_axis).empty(); ++j)
          if (kept(j)) h.second_axis = lib::fit(trim(mol.atom[static_cast<std::size_t>(j - 1)].name), 6);
        out.hydrogens.push_back(h);
        Reference r = reference(sign, trim(h.name));
        r.forms.push_back(std::to_string(h.number));
        ref[k] = target[k].image ? r : with_code(r, k);
        check(std::string(tag[k]) + " is a new H-atom ");
        check(std::string(tag[k]) + "Hyd(I) " + fmt_i(i, 3) + lib::fit(sign + trim(h.name), 12));
        continue;
      }
      out.dummies.push_back(new_dummy(ai, a, axis_letter[k], target[k]));
      Reference r = reference(sign, "", static_cast<int>(out.dummies.size()) - 1);
      ref[k] = target[k].image ? r : with_code(r, k);
      check(std::string(tag[k]) + " is a dummy atom ");
    }
    for (int k = 0; k < naxes; ++k)
      refs[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)] = *ref[k];
    if (naxes == 2) refs[static_cast<std::size_t>(i - 1)][2] = reference("", "");
  }

  // The dummies are numbered after every atom of the new file, capping hydrogens included; a dummy
  // added below for an image that no reference can name takes the next number.
  const int first_dummy = out.natom_kept + static_cast<int>(out.hydrogens.size()) + 1;
  auto final_text = [&](const Reference& r, int i) {
    std::vector<std::string> forms;
    if (r.dummy_index >= 0) forms.push_back(std::to_string(first_dummy + r.dummy_index));
    // The reader takes a name with its minus sign from five characters: a reversed name of five
    // characters (-H9001) is written as its number.
    auto readable = [&](const std::string& form) {
      return r.sign.empty() || form.size() < 5 || form.find('_') != std::string::npos ||
             form.find_first_not_of("0123456789") == std::string::npos;
    };
    if (r.dummy_index < 0) {
      if (readable(r.text)) forms.push_back(r.text);
      for (const auto& form : r.forms)
        if (readable(form)) forms.push_back(form);
      if (forms.empty()) forms.push_back(r.text);
    }
    if (r.codes.empty()) return lib::fit(r.sign + forms[0], 12);
    for (const auto& form : forms)
      for (const auto& code : r.codes)
        if (r.sign.size() + form.size() + 4 + code.size() <= kField)
          return lib::fit(r.sign + form + "_sym" + code, 12);
    const auto& ai = mol.atom[static_cast<std::size_t>(i - 1)];
    const std::string named = "the " + axis_name(r.axis) + " of " + trim(model::fullatom(i)) + ", " +
                              trim(model::fullatom(r.source)) + " with the code " + r.target.code;
    if (!r.target.image) {
      shell::tell_everywhere(" ### warning: SAVE: " + named + ", does not fit the " + std::to_string(kField) +
                             " characters of an axis atom, and its code names no image (" +
                             symmetry::image_code_fault(r.target.code, mol.nsym) +
                             "): the new file names the atom without the code");
      return lib::fit(r.sign + forms[0], 12);
    }
    int e = dummy_at(r.source, r.target.place);
    if (e < 0) {
      const char letter = r.axis == 2 ? '3'
                                      : (ai.axis.size() > static_cast<std::size_t>(r.axis + 1)
                                             ? ai.axis[static_cast<std::size_t>(r.axis + 1)]
                                             : ' ');
      out.dummies.push_back(new_dummy(ai, r.source, letter, r.target));
      e = static_cast<int>(out.dummies.size()) - 1;
    }
    shell::tell_everywhere(" ### warning: SAVE: " + named + ", does not fit the " + std::to_string(kField) +
                           " characters of an axis atom: the new file puts dummy atom " +
                           std::to_string(first_dummy + e) +
                           " at the image, to the 5 decimals of its position, and the frame of the atom may "
                           "differ slightly");
    return lib::fit(r.sign + std::to_string(first_dummy + e), 12);
  };
  for (int i = 1; i <= n; ++i) {
    if (!kept(i)) continue;
    const auto u = static_cast<std::size_t>(i - 1);
    out.atomx[u] = final_text(refs[u][0], i);
    out.atomy[u] = final_text(refs[u][1], i);
    out.atomz[u] = final_text(refs[u][2], i);
    check(" I ATOMX ATOMY " + fmt_i(i, 3) + out.atomx[u] + "  " + out.atomy[u]);
  }
  for (std::size_t e = 0; e < out.dummies.size(); ++e) out.dummies[e].nb = first_dummy + static_cast<int>(e);
  check(" number of dummy atom :" + fmt_i(static_cast<long long>(out.dummies.size()), 6));
  check(" number of dummy atom in the selection " + fmt_i(out.ndumsel, 6));
  check(" number of H-atom :" + fmt_i(static_cast<long long>(out.hydrogens.size()), 6));
  check(" finddummy done ");
  return out;
}

std::vector<NewKappa> findkappa(const molecule_module::molecule& mol) {
  check(" start findkappa ");
  std::vector<NewKappa> sets;
  for (int i = 1; i <= mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] != 1) continue;
    const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    bool known = false;
    for (const auto& s : sets) known = known || s.old_number == a.nkap;
    if (known) continue;
    NewKappa s;
    s.first_atom = i;
    s.new_number = static_cast<int>(sets.size()) + 1;
    s.old_number = a.nkap;
    if (a.nkap >= 1 && a.nkap <= static_cast<int>(mol.kappa.size()))
      s.kap = mol.kappa[static_cast<std::size_t>(a.nkap - 1)].kap;
    s.comment = fmt_i(s.new_number, 3) + "   " + lib::fit(a.name, 5) + " " + lib::fit(a.resname, 3) +
                fmt_i(a.nres, 4);
    check(" flag findkappa " + lib::fit(a.name, 5) + fmt_i(a.nkap, 4) + fmt_i(s.old_number, 4));
    sets.push_back(s);
  }
  check(" number of kappa " + fmt_i(static_cast<long long>(sets.size()), 5));
  check(" findkappa done ");
  return sets;
}

}  // namespace selection
