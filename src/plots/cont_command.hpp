// CONT: the line mode (isocontours, gradient lines, basin lines, bond paths) and the contouring
// scheme of the next plots.
#pragma once

namespace plots {

void sel_cont();

}  // namespace plots
