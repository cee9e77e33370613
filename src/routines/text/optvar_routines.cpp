// Option variables.
#include "routines/text/optvar_routines.h"

#include "exported/assert_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace optvar_routines {

namespace {

constexpr int kWordLen = 150;

// Calls fn(word) for every blank-like-separated word of the text, each cut
// to kWordLen bytes; stops early when fn returns false.
template <class Fn>
bool each_word(std::string_view text, Fn fn) {
  size_t T = kor::trim_right(text).size();
  size_t i = 0;
  while (i < T) {
    while (i < T && string_routines::ilndsp(text[i])) ++i;
    if (i >= T) break;
    size_t b = i;
    while (i < T && !string_routines::ilndsp(text[i])) ++i;
    if (!fn(text.substr(b, std::min(i - b, static_cast<size_t>(kWordLen))))) return false;
  }
  return true;
}

// Position of the first allowed word equal to the word; 0 if none.
int position(std::string_view possibles, std::string_view word) {
  int k = 0, found = 0;
  each_word(possibles, [&](std::string_view w) {
    ++k;
    if (w == word) {
      found = k;
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

void read_optvar(std::string_view allowed, std::string_view value, optvar& var, std::string_view name, bool many,
                 bool none, int& ierr) {
  ierr = 0;
  var.possibles = allowed;
  var.chosen = value;
  var.single = !many;
  string_routines::upper(var.possibles);
  string_routines::upper(var.chosen);

  kor::fchar<80> category(many ? (none ? "none, one or more" : "one or more") : (none ? "none or one" : "one"));

  bool chosen_blank = var.chosen.trimmed().empty();
  if (!none && chosen_blank) {
    io_routines::msgargs a;
    a.S[0] = name;
    a.S[1] = category.view();
    a.S[2] = var.possibles.view();
    io_routines::wrtmsg(663, "read_optvar", a);
    ierr = 1;
    return;
  }
  if (var.possibles.trimmed().empty()) {
    io_routines::msgargs a;
    a.S[0] = name;
    io_routines::wrtmsg(661, "read_optvar", a);
    ierr = 1;
    return;
  }
  if (var.chosen.trimmed() == "ALL") {
    var.chosen = var.possibles.view();
    return;
  }
  auto refuse = [&]() {
    io_routines::msgargs a;
    a.S[0] = var.chosen.view();
    a.S[1] = name;
    a.S[2] = category.view();
    a.S[3] = var.possibles.view();
    io_routines::wrtmsg(662, "read_optvar", a);
    ierr = 1;
  };
  int nwords = 0;
  each_word(var.chosen, [&](std::string_view) {
    ++nwords;
    return nwords < 2;
  });
  if (nwords > 1 && var.single) {
    refuse();
    return;
  }
  bool ok = each_word(var.chosen, [&](std::string_view w) {
    int k = position(var.possibles, w);
    if (k == 0) return false;
    var.ichosen = k;
    return true;
  });
  if (!ok) refuse();
}

bool have_opt(const optvar& var, std::string_view word) {
  if (string_routines::indexw(var.possibles, word) == 0)
    assert_routines::assert_fail("indexw(var%possibles, opt) /= 0", kor::detail::base_name(__FILE__), __LINE__);
  return string_routines::indexw(var.chosen, word) > 0;
}

int num_optvar(const optvar& var) {
  if (!var.single) assert_routines::assert_fail("var%single", kor::detail::base_name(__FILE__), __LINE__);
  return var.ichosen;
}

}  // namespace optvar_routines
