// Residue specifiers resolved against a model's residues and chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory/include/garray.h"
#include "memory/memory_array.h"
#include "memory/memory_sequence.h"
#include "routines/atom_residue_routines.h"

using atom_residue_routines::resparse2;

namespace {

struct test_model {
  memory_sequence::sequence seq;
  kor::garray<kor::chr, 1> resnum{5};
  // chains: (identifier, residue numbers)
  explicit test_model(const std::vector<std::pair<std::string, std::vector<std::string>>>& chains) {
    int n = 0;
    for (auto& c : chains) n += static_cast<int>(c.second.size());
    memory_sequence::init_sequence(seq);
    seq.nres = n;
    seq.nseg = static_cast<int>(chains.size());
    seq.maxres = std::max(n, 1);
    seq.maxseg = std::max(seq.nseg, 1);
    memory_sequence::alloc_sequence(seq);
    memory_array::alloc1chr(resnum, 1, seq.maxres, false, "test", "resnum");
    int r = 0, k = 0;
    for (auto& c : chains) {
      ++k;
      seq.segid(k).assign(c.first);
      seq.iress1(k) = r + 1;
      for (auto& num : c.second) resnum(++r).assign(num);
      seq.iress2(k) = r;
    }
  }
};

struct Resolved {
  std::string number, chain;
};

Resolved resolve(const std::string& spec, const test_model& m, int number_len = 20, int chain_len = 1) {
  std::string num(number_len, '?'), chn(chain_len, '?');
  resparse2(spec, kor::ftext(num.data(), number_len), kor::ftext(chn.data(), chain_len), m.resnum, m.seq);
  return {num, chn};
}

std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

}  // namespace

TEST(Resparse2, ResolvesNumberChainAndOffset) {
  test_model m({{"A", {"1", "2", "3", "4"}}, {"B", {"1", "2", "10A"}}});
  struct Case {
    std::string spec, number, chain;
  } cases[] = {
      {"2:A", "2", "A"},
      {"2:B", "2", "B"},
      {"1$2:A", "3", "A"},        // offset within the chain
      {"3$3:A", "2", "B"},        // offset across the chain end: chain of the residue reached
      {"2$-5:B", "1", "A"},       // clamped to the first residue
      {"10A$9:B", "10A", "B"},    // clamped to the last residue
      {"  3 :A", "3", "A"},       // the number stands as a word among blanks
      {"1$1.6:A", "3", "A"},      // the offset is rounded
      {"1$x:A", "1", "A"},        // an unreadable offset is 0
      {"5:A", "5", "A"},          // no match: the split parts
      {"2:C", "2", "C"},
      {"2", "2", " "},            // no ":" gives a blank chain, which no chain has
      {":A", "", "A"},
      {"$1:A", "", "A"},
      {"12:A", "12", "A"},        // "1" and "2" are not whole words of "12"
  };
  for (const Case& c : cases) {
    Resolved r = resolve(c.spec, m);
    EXPECT_EQ(r.number, pad(c.number, 20)) << c.spec;
    EXPECT_EQ(r.chain, pad(c.chain, 1)) << c.spec;
  }
}

TEST(Resparse2, ChainComparisonIsOverTheWholeText) {
  test_model m({{"AB", {"1", "2"}}, {"A", {"7", "8"}}});
  // A chain out of one character never equals "AB".
  EXPECT_EQ(resolve("1:AB", m).number, pad("1", 20));
  Resolved wide = resolve("2:AB", m, 20, 4);
  EXPECT_EQ(wide.number, pad("2", 20));
  EXPECT_EQ(wide.chain, "AB  ");
  Resolved a = resolve("8:A", m, 5, 3);
  EXPECT_EQ(a.number, "8    ");
  EXPECT_EQ(a.chain, "A  ");
  // A blank chain identifier matches a specifier without a chain.
  test_model blank({{"", {"5", "6"}}});
  Resolved b = resolve("6$-1", blank, 5);
  EXPECT_EQ(b.number, "5    ");
  EXPECT_EQ(b.chain, " ");
}

TEST(Resparse2, EmptyModelKeepsTheSplitParts) {
  test_model m({});
  Resolved r = resolve("1234567:B", m, 5);
  EXPECT_EQ(r.number, "12345");
  EXPECT_EQ(r.chain, "B");
}
