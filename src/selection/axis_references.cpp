// Axis-atom references and kappa sets of the atoms of a saved selection.
#include "selection/axis_references.hpp"

#include <cstdlib>
#include <optional>

#include "lib/fortran_format.hpp"  // for fmt_i
#include "lib/text_routines.hpp"   // for fit, trim
#include "model/atom_lookup.hpp"   // for fullatom
#include "shell/filemodule.hpp"    // for the check file

namespace selection {

using filemodule::Stream;
using fortran::fmt_i;

namespace {

using filemodule::check;
std::string trim(std::string_view s) { return std::string(lib::trim(s)); }

// One reference while the count of capping atoms is still growing: a text, or a dummy entry whose
// number in the new file is known only at the end.
struct Reference {
  std::string sign;
  std::string text;
  int dummy_index = -1;
};

std::string final_text(const Reference& r, const AxisReferences& out) {
  if (r.dummy_index < 0) return lib::fit(r.sign + r.text, 12);
  const int number = out.natom_kept + static_cast<int>(out.hydrogens.size()) + r.dummy_index + 1;
  return lib::fit(r.sign + std::to_string(number), 12);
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
  for (int i = 1; i <= n; ++i) out.natom_kept += kept(i) ? 1 : 0;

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

  std::vector<std::array<Reference, 3>> refs(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    if (!kept(i)) continue;
    const auto& ai = mol.atom[static_cast<std::size_t>(i - 1)];
    // The three-atom codes name a third axis atom, which the reader expects on the line as well.
    const int naxes = ai.axis.size() == 3 && ai.axis[0] == '3' ? 3 : 2;
    const int signed_axis[3] = {ai.nax, ai.nay, ai.naz};
    const char axis_letter[3] = {ai.axis.size() > 1 ? ai.axis[1] : ' ', ai.axis.size() > 2 ? ai.axis[2] : ' ',
                                 '3'};
    const char* tag[3] = {"atomx", "atomy", "atomz"};
    std::optional<Reference> ref[3];
    // Existing objects first, for every axis atom.
    for (int k = 0; k < naxes; ++k) {
      const int a = std::abs(signed_axis[k]);
      const std::string sign = signed_axis[k] < 0 ? "-" : "";
      if (a == 0) {  // no axis atom: the reader reads the number 0 back as none
        ref[k] = Reference{"", "0"};
        continue;
      }
      if (kept(a)) {
        const auto& aj = mol.atom[static_cast<std::size_t>(a - 1)];
        ref[k] = Reference{
            sign, aj.nres == ai.nres ? trim(aj.name) : std::to_string(aj.nres) + "_" + trim(aj.name)};
        continue;
      }
      for (std::size_t e = 0; e < out.dummies.size(); ++e) {
        if (out.dummies[e].source == a && a != 0) {
          ref[k] = Reference{sign, "", static_cast<int>(e)};
          check(std::string(tag[k]) + " is an existing dummy atom ");
          break;
        }
      }
      if (ref[k] || a < 1 || a > n) continue;
      for (const auto& h : out.hydrogens) {
        if (h.xyz == mol.atom[static_cast<std::size_t>(a - 1)].xyz) {
          ref[k] = Reference{sign, trim(h.name)};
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
        h.xyz = mol.atom[static_cast<std::size_t>(a - 1)].xyz;
        h.number = out.natom_kept + count;
        h.first_axis = lib::fit(trim(ai.name), 6);
        for (int j = i - 1; j >= 1 && trim(h.second_axis).empty(); --j)
          if (kept(j)) h.second_axis = lib::fit(trim(mol.atom[static_cast<std::size_t>(j - 1)].name), 6);
        for (int j = 2; j <= n - 1 && trim(h.second_axis).empty(); ++j)
          if (kept(j)) h.second_axis = lib::fit(trim(mol.atom[static_cast<std::size_t>(j - 1)].name), 6);
        out.hydrogens.push_back(h);
        ref[k] = Reference{sign, trim(h.name)};
        check(std::string(tag[k]) + " is a new H-atom ");
        check(std::string(tag[k]) + "Hyd(I) " + fmt_i(i, 3) + lib::fit(sign + trim(h.name), 12));
        continue;
      }
      NewDummy nd;
      nd.source = a;
      if (a >= 1 && a <= n) {
        const auto& missing = mol.atom[static_cast<std::size_t>(a - 1)];
        nd.name = lib::fit("D" + missing.name.substr(0, 4), 5);
        nd.xyz = missing.xyz;
        nd.comment = "Dir" + std::string(1, axis_letter[k]) + " of " + trim(ai.name) + " " +
                     lib::fit(ai.resname, 3) + " (" + trim(model::fullatom(a)) + ")";
        nd.comment = nd.comment.substr(0, 50);
      } else if (a > n && a <= n + mol.ndummy) {
        const auto& d = mol.dummy[static_cast<std::size_t>(a - n - 1)];
        nd.name = lib::fit(d.dum_name, 5);
        nd.xyz = d.dum_xyz;
      }
      out.dummies.push_back(nd);
      ref[k] = Reference{sign, "", static_cast<int>(out.dummies.size()) - 1};
      check(std::string(tag[k]) + " is a dummy atom ");
    }
    for (int k = 0; k < naxes; ++k)
      refs[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)] = *ref[k];
    if (naxes == 2) refs[static_cast<std::size_t>(i - 1)][2] = Reference{"", ""};
  }
  // The dummies are numbered after every atom of the new file, capping hydrogens included.
  for (std::size_t e = 0; e < out.dummies.size(); ++e)
    out.dummies[e].nb = out.natom_kept + static_cast<int>(out.hydrogens.size()) + static_cast<int>(e) + 1;
  for (int i = 1; i <= n; ++i) {
    if (!kept(i)) continue;
    const auto u = static_cast<std::size_t>(i - 1);
    out.atomx[u] = final_text(refs[u][0], out);
    out.atomy[u] = final_text(refs[u][1], out);
    out.atomz[u] = final_text(refs[u][2], out);
    check(" I ATOMX ATOMY " + fmt_i(i, 3) + out.atomx[u] + "  " + out.atomy[u]);
  }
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
