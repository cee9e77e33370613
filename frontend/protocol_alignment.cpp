// The alignment road of --align: several templates aligned to each other by
// structure and merged on the first, the target's sequence aligned to them
// by sequence and structure; alignments read again from PIR text, and the
// target residues with no topology of their own typed from their templates.
#include "protocol_tools.h"

#include "alignment_settings.h"

namespace protocol {

namespace {

std::string without_gaps(const std::string& row) {
  std::string out;
  for (char c : row)
    if (c != '-') out += c;
  return out;
}

// The rows of templates 2..n aligned to template 1 pair by pair (first and
// second row of each pair) merged into one alignment on template 1's
// residues: what a template puts between two residues of template 1 gets
// columns of its own.
std::vector<std::string> merge_on_first(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const size_t n = pairs.size() + 1;
  size_t length = 0;
  for (char c : pairs.front().first) length += c != '-';
  // inserted[t][k]: template t's residues before residue k of template 1
  // (k == length: after its last); matched[t][k]: what faces residue k.
  std::vector<std::vector<std::string>> inserted(n, std::vector<std::string>(length + 1));
  std::vector<std::string> matched(n, std::string(length, '-'));
  for (size_t t = 1; t < n; ++t) {
    const auto& [first, other] = pairs[t - 1];
    size_t k = 0;
    for (size_t c = 0; c < first.size() && c < other.size(); ++c) {
      if (first[c] != '-') {
        matched[t][k] = other[c];
        matched[0][k] = first[c];
        ++k;
      } else if (other[c] != '-') {
        inserted[t][k] += other[c];
      }
    }
  }
  std::vector<std::string> rows(n);
  for (size_t k = 0; k <= length; ++k) {
    for (size_t t = 1; t < n; ++t) {
      const std::string& ins = inserted[t][k];
      if (ins.empty()) continue;
      for (size_t u = 0; u < n; ++u) rows[u] += u == t ? ins : std::string(ins.size(), '-');
    }
    if (k < length)
      for (size_t u = 0; u < n; ++u) rows[u] += matched[u][k];
  }
  return rows;
}

}  // namespace

// Writes the alignment to path in PIR; its text.
std::string job::write_alignment(void* alignment, const std::string& path) {
  int ierr = 0;
  kor_file* fh = outputs::open_for_writing(path);
  if (!fh) fail("writing " + path, library_error());
  kor_alignment_write(alignment, libs, fh, "PIR", "", 0, 0, &ierr);
  outputs::close_written(fh, ierr, "writing " + path);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("reading back " + path, why);
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// The alignment aln from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void job::read_pir_text(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  void* made = alignment_from_pir(text, codes, remove_gaps);
  if (aln) kor_alignment_free(aln);
  aln = made;
}

// A new alignment from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void* job::alignment_from_pir(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  const std::string temporary =
      outputs::temporary_for(alignment_name.empty() ? in_dir(opt.out_dir, opt.target + ".ali") : alignment_name);
  GError* error = nullptr;
  if (!g_file_set_contents(temporary.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("writing " + temporary, why);
  }
  void* made = kor_alignment_new(nullptr);
  const int ierr = library_calls::read_pir(made, io, libs, codes, temporary, remove_gaps);
  outputs::discard(temporary);
  check(ierr, "reading the alignment made from " + opt.alignment);
  return made;
}

// The templates aligned to the first one by structure, each pair from its
// ungapped sequences, merged on the first template's residues: the PIR text
// of the template entries.
std::string job::templates_by_structure() {
  const auto& first = entry_of(templates.front());
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 1; i < templates.size(); ++i) {
    const auto& other = entry_of(templates[i]);
    progress("aligning template %s to %s by structure", other.code.c_str(), first.code.c_str());
    read_pir_text(pir_entry(first, without_gaps(first.residues)) + pir_entry(other, without_gaps(other.residues)),
                  {first.code, other.code}, 1);
    check(library_calls::align3d(aln, io, libs, alignment_settings::kStructureStructure),
          "aligning template " + other.code + " to " + first.code + " by structure");
    // The pair as written, its chain breaks in columns of their own.
    const std::string temporary = outputs::temporary_for(alignment_name);
    const std::string text = write_alignment(aln, temporary);
    outputs::discard(temporary);
    void* written = nullptr;
    {
      library_calls::quiet_log quiet;  // the pair's letters were read before
      written = alignment_from_pir(text, {first.code, other.code}, 0);
    }
    const std::vector<alignment_check::entry> rows = alignment_check::entries_of(written);
    kor_alignment_free(written);
    pairs.emplace_back(rows[0].residues, rows[1].residues);
  }
  const std::vector<std::string> merged = merge_on_first(pairs);
  std::string text;
  for (size_t i = 0; i < templates.size(); ++i) text += pir_entry(entry_of(templates[i]), merged[i]);
  return text;
}

void job::read_template_structures() {
  for (size_t i = 0; i < templates.size(); ++i) {
    int ierr = 0;
    kor_alnstructure_read(aln, static_cast<int>(i), io, libs, &ierr);
    check(ierr, "reading the structure of template " + templates[i]);
  }
}

void job::make_alignment() {
  if (!opt.align) return;
  // A single template is aligned as it is (the sequence-structure command
  // packs each block, so the file's gaps do not count); several are aligned
  // to each other by structure first, and the target's sequence follows
  // without its gaps.
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  const auto& target = target_entry();
  if (templates.size() > 1) {
    read_pir_text(templates_by_structure() + pir_entry(target, without_gaps(target.residues)), codes, 1);
    read_template_structures();
  }
  progress("aligning %s to the template%s by sequence and structure", opt.target.c_str(),
           templates.size() == 1 ? "" : "s");
  library_calls::align2d_settings settings = alignment_settings::kSequenceStructure;
  settings.align_block = static_cast<int>(templates.size());
  check(library_calls::align2d(aln, io, libs, settings), "aligning " + opt.target + " to the templates");
  // The alignment file, written before the models are built (a run that
  // fails later keeps it); the entries read again from it, so that what the
  // models report (the templates' identities) is of this alignment.
  const std::string temporary = outputs::temporary_for(alignment_name);
  const std::string text = write_alignment(aln, temporary);
  outputs::commit(temporary, alignment_name);
  progress("the alignment is written to %s", alignment_name.c_str());
  // The models come from the alignment as written, its templates read
  // afresh: the sequence-structure command leaves on them the secondary
  // structure and accessibilities of its own settings, which the restraints
  // would otherwise take, and the models would not be those of TARGET.ali.
  read_pir_text(text, codes, 0);
  entries = alignment_check::entries_of(aln);
  read_template_structures();
}

// A target residue with no topology of its own (X, B, Z) facing a standard
// residue of a template takes that residue's type, from the last template
// that has one in its column, as the topology generator would give it; but
// built from the type's topology, with its bonds, angles and dihedrals,
// where the generator would give it the template residue's atoms alone,
// which no restraint holds together. One facing none keeps its letter.
void job::type_unknown_residues() {
  static const std::string kStandard = "ACDEFGHIKLMNPQRSTVWY";
  alignment_check::entry* target = nullptr;
  for (auto& e : entries)
    if (e.code == opt.target) target = &e;
  std::string row = target->residues, typed, untyped;
  int r = 0, count = 0, lone = 0;
  for (size_t c = 0; c < row.size(); ++c) {
    if (!is_residue(row[c])) continue;
    ++r;
    if (!takes_template_atoms(row[c])) continue;
    char type = 0;
    const std::string* from = nullptr;
    for (const std::string& t : templates) {
      const std::string& other = entry_of(t).residues;
      if (c < other.size() && is_residue(other[c])) type = other[c], from = &t;
    }
    if (type == 0) continue;
    // A template residue with no topology of its own either gives the
    // target residue no type that the restraints know.
    if (kStandard.find(type) == std::string::npos) {
      if (lone++ < 5)
        untyped += (untyped.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ", facing " + type +
                   " of template " + *from + ")";
      continue;
    }
    if (count++ < 5) typed += (typed.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ") as " + type;
    row[c] = type;
  }
  if (lone > 0) {
    const bool many = lone > 1;
    if (lone > 5) untyped += " and " + std::to_string(lone - 5) + " more";
    fail("typing the target residues with no topology of their own",
         "target residue" + std::string(many ? "s " : " ") + untyped +
             ": a residue with no topology of its own (X, B, Z) is built as the template residue it faces, and "
             "that one has none either; write " + (many ? "their" : "its") + " own residue letter" +
             (many ? "s" : "") + ", or leave " + (many ? "them" : "it") + " out of the target's sequence");
  }
  if (count == 0) return;
  if (count > 5) typed += " and " + std::to_string(count - 5) + " more";
  progress("target residue%s %s: a residue with no topology of its own is built as the template residue it faces",
           count == 1 ? "" : "s", typed.c_str());
  target->residues = row;
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  std::string text;
  for (const std::string& code : codes) text += pir_entry(entry_of(code), entry_of(code).residues);
  read_pir_text(text, codes, 0);
  read_template_structures();
}

}  // namespace protocol
