// The electrostatic potential of the multipolar pseudo-atom model at one point (e/Angstrom,
// electrons negative, nuclei positive), by potential kind, and its set-up.
//
// Usual usage:
//   electrostatics::potentials_setup(std::move(list), n);  // tables, multipoles, installed list
//   double v = notices::reported(&electrostatics::potentials, r);  // kind potyp, for a command
//   double e = notices::reported(&electrostatics::smooth_potentials, r);  // what a derivative reads
//   // fills: potential_value(prepared, r, potyp, &log) at every point (no output), then
//   // report_short_distances(distances) in the fill order for the points whose log saw one.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"     // for DensityModel, Contributor, Mat3
#include "density/multipoles.hpp"        // for PlmArray
#include "electrostatics/electros2.hpp"  // for the radial tables
#include "symmetry/atom_contrib.hpp"     // for contrib_list

namespace electrostatics {

using Vec3 = density::Vec3;

// What one potential kind sums for every atom.
struct KindTerms {
  enum class Spherical { none, one, deformation, valence_deformation, point_charge };
  bool known = false;           // a kind with terms (UNI and unknown codes have none)
  double constant_value = 1.0;  // the value of UNI
  Spherical spherical = Spherical::none;
  std::string code = "   ";      // code of the spherical term (Spherical::one)
  bool neutral = false;          // Spherical::one with kappa 1 and Nval instead of kappa' and Pval
  bool all_levels = false;       // every level l = 0..6, whatever the atom's level
  bool own_levels = false;       // levels 0 .. level-1 of the atom
  std::array<bool, 7> levels{};  // a fixed set of levels (when neither flag above is set)
};
KindTerms kind_terms(std::string_view potyp);
// True for the kinds that have a potential at a point (every code of the menu but CRY).
bool point_kind(std::string_view potyp);

// The per-atom data of the potential (one record per atom of the molecule).
struct PotentialAtom {
  int species = 0;                                      // 1-based
  int z = 0;                                            // atomic number of the species
  int level = 1;                                        // 1..7
  double q_over_mul = 1.0;                              // occupancy / multiplicity
  double pval = 0.0;                                    // valence population (the point charge for COU)
  double nval = 0.0;                                    // neutral valence population of the species
  std::array<double, 8> kappa{1, 1, 1, 1, 1, 1, 1, 1};  // kappa', kappa''(l) for l = 0..6
  int top_level = -1;                                   // highest l with a non-zero population (-1: none)
};

// One image of the list: the atoms that one symmetry operation and lattice translation (one ORTEP
// code) bring in. They fade together by the distance of the image's nearest atom (full up to 34.5
// Angstrom, a half cosine down to 0 at 35), so a neutral molecule stays neutral however far it lies.
struct Image {
  Vec3 centre{};             // centre of a sphere holding every atom of the image
  double radius = 0.0;       // its radius, a little wider than the farthest atom
  std::vector<int> entries;  // the image's list entries (0-based)
};

struct Prepared {
  std::vector<density::Contributor> list;
  std::vector<int> image_of;  // image of each list entry (0-based; -1: an entry that is no atom)
  std::vector<Image> images;
  std::vector<density::Mat3> vsmat;  // per kept operation: map-frame direction -> atom's frame
  multipoles::PlmArray plm;          // normalised in mode "ELEC"
  std::vector<PotentialAtom> atoms;
  std::vector<int> species_z;  // atomic number of species q at q-1
  electros2::State tables;     // RVAL and PIAM of the preparation
};

struct State {
  std::shared_ptr<const Prepared> prepared;
};
extern State state;
void reset();

// Distances of 0.05 Angstrom or less met by the nucleus term during one evaluation.
struct ShortDistanceLog {
  bool seen = false;
  std::vector<double>* distances = nullptr;  // collected when given
};

// Set-up from a model view: tables, multipoles rotated, listed and normalised in mode "ELEC" into
// multipoles::state.plm_potential, per-atom data, the images and the list installed for
// potentials(). z holds the atomic number of every species; image_keys one number per list entry,
// equal for the entries of one image (empty: the entries of one symmetry operation are one image).
void prepare(density::DensityModel model, std::vector<int> z, std::vector<density::Contributor> list,
             std::vector<density::Mat3> vsmat, const std::vector<int>& image_keys = {});
// The set-up from the program's modules for the first n entries of the list, which becomes the
// current potential list of atom_contrib; entries with the same ORTEP code and operation are one image.
void potentials_setup(atom_contrib::contrib_list list, int n);

// The potential of kind potyp at r from a prepared state: no output, no state change.
double potential_value(const Prepared& prep, const Vec3& r, std::string_view potyp, ShortDistanceLog* log);
// The same potential for the derivative's use: its radial functions from the tables of
// electros2::smooth_rval and smooth_piam, continuous with their first and second derivatives, and
// the nucleus Z / r down to the centre (potential_value holds it at Z / 0.05 within 0.05 A), so that
// its gradient and Hessian are continuous wherever it is. It differs from potential_value by the
// 0.1 A tables' error.
double smooth_potential_value(const Prepared& prep, const Vec3& r, std::string_view potyp,
                              ShortDistanceLog* log);
// The evaluator of the engines: the installed state and calcul_option potyp. Writes nothing: the
// short distances are noted in the record open on the calling thread (notices.hpp), in the order met.
double potentials(const Vec3& r);
// The evaluator of the engines that differentiate the potential (fields, critical points, gradient
// maps, basins of the potential): smooth_potential_value of the installed state, noted likewise.
double smooth_potentials(const Vec3& r);
// The check-file lines of short distances, in the order met.
void report_short_distances(const std::vector<double>& distances);

// The spherical-atom potential of species q at distance r (weight w times nucleus, core and
// kappa P valence(kappa r), or the subset of code).
double potentialspheric(const Prepared& prep, double r, int q, double kappa, double p, double w,
                        std::string_view code, ShortDistanceLog* log);

}  // namespace electrostatics
