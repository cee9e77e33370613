// Option variables: a command option whose value is one or more words from
// a fixed list of allowed words (for example "PIR FASTA QUANTA INSIGHT PAP").
// read_optvar fills and checks one, have_opt tests whether a word was
// chosen and num_optvar gives the position of the single chosen word. Words
// are compared after both lists are put in upper case; the value "ALL"
// chooses every allowed word.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace optvar_routines {

struct optvar {
  bool single = false;          // at most one word may be chosen
  int ichosen = 0;              // position among the allowed words of the chosen word checked last
  kor::fchar<600> possibles;    // the allowed words, upper case, blank-separated
  kor::fchar<600> chosen;       // the chosen words, upper case, blank-separated
};

// Fills var from the allowed words and the value and checks the value.
// many: more than one word may be chosen; none: the value may hold no word.
// ierr 0 on success; 1 after catalogue message 661, 662 or 663.
void read_optvar(std::string_view allowed, std::string_view value, optvar& var, std::string_view name, bool many,
                 bool none, int& ierr);
// True when the word (upper case) is one of the chosen words; it must be an
// allowed word.
bool have_opt(const optvar& var, std::string_view word);
// The position of the chosen word of a single-choice variable.
int num_optvar(const optvar& var);

}  // namespace optvar_routines
