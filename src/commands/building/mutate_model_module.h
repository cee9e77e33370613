// Mutation of the residues of selected atoms (the exported
// kor_selection_mutate, declared in korvanel.h): only the residue types of
// the model's sequence change.
#pragma once
