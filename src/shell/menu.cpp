// The help screen of the command loop.
#include "shell/menu.hpp"

#include "shell/filemodule.hpp"  // for the console and the check file

namespace shell {

void mainmenu() {
  using filemodule::Stream;
  filemodule::write_line(Stream::check, " mainmenu ");
  static const char* const lines[] = {
      " qubrex interactive > available commands:",
      " STAT   : STATic (deformation) electron density",
      " ELEC   : ELECtrostatic potential map ",
      " ELEX ELEY ELEZ ELEP : ELEctrostatic field components",
      " FITQ   : FIT atomic charges to an electrostatic potential grid",
      " FOUR   : FOURier  m*Fo-n*Fc  electron density",
      " ENER   : ENERgy computations",
      "",
      " LAPL   : LAPLacian of total electron density ",
      " CRIT   : find  CRITical pointsvales ",
      " INTE   : Topological INTEgration of density or potential",
      " LAPF   : Fast LAPLacian calculation ",
      " LMIN LMED LMAX : Hessian eigenvalues",
      " NCI    : Non Covalent Interactions analysis ",
      " GRAN   : GRAdient Norm  of  electron density  or electrostatic potential",
      "",
      " MASK   : create a mask around van der Waals surface or atoms nuclei",
      " SELE   : define atoms SELEction for  property calculation ",
      " WRIT   : DIPOle & QUADrupole moment ",
      " PARA   : read new Kelpo  molecular parameters file ",
      " INIT   : initialize Qubrex Library  & Graphics Display",
      " PLOT   : create & PLOT postscript image from 2D grid ",
      " GRID   : GRIDs handling   ",
      " CONT   : set Gradient / Basin / IsoCONTour lines options",
      "",
      " SYST command : call system to apply a command  e.g.:  SYST ls     SYST dir  ",
      " HELP ?  : help, list of commands  ",
      " QUIT EXIT STOP END ;    INCL filename : include commands",
      " qubrex >  ",
  };
  for (const char* line : lines) filemodule::write_line(Stream::console, line);
  filemodule::flush(Stream::console);
}

}  // namespace shell
