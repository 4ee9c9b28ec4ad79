// The codes of the model's EQUIV record that name no image of it, and where its parameters file
// holds them: for the messages that send the user back to the record.
#pragma once

#include <string>
#include <string_view>

namespace symmetry {

// "file <parameters file>, line <line of the EQUIV record>, field EQUIV code k" (k from 1).
std::string equiv_place(int k);

// For the words of a symmetry answer that are EQUIV codes of the model and name no image of it (a
// code that cannot be read, an operation the model lacks): "the code "5550A" is EQUIV code 1 of
// the model, file m.par, line 7, field EQUIV code 1", one clause per code, joined by "; ". Empty
// when the answer names none of them.
std::string refused_equiv_codes(std::string_view answer);

}  // namespace symmetry
