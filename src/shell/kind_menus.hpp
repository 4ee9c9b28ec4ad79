// The kind questions of the map commands: density kind (menudens), map kind (menu_dimap) and the
// output format of a stack of planes (menu_output_format). Answers go to calcul_option.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Asks the density kind; denstype receives the three-letter code and a blank. The wording and the
// default follow calcul_option's property code and class.
void menudens(std::string& denstype);
// Asks the map kind of the command word into calcul_option map_kind (IN only for STAT and ELEC).
void menu_dimap(std::string_view command);
// Asks "CU" or "PL" into calcul_option map_kind.
void menu_output_format();

// Line mode of the contour plotter: 'I' isocontours, 'G' gradient lines, 'B' basin lines,
// 'P' bond paths, as the CONT command chose.
char contour_line_mode();

}  // namespace shell
