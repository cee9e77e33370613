// Entry routines of the sequence databases: creation and destruction, the
// entries' codes, types and residues, and the database commands.
#include <glib.h>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/seqdb/convert_sequence_db_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "commands/seqdb/seqfilter_module.h"
#include "commands/seqdb/sequence_search_module.h"
#include "commands/seqdb/write_sequence_db_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"

namespace {

using memory_sequence_db::sequence_db;

// The cast cannot check what it is given, so the handle must be one that kor_sequence_db_new_f
// returned and that has not been freed.
sequence_db& as_sdb(void* p) { return *static_cast<sequence_db*>(p); }
memory_libraries::libraries& as_libs(void* p) { return *static_cast<memory_libraries::libraries*>(p); }

// Sequence i (0-based) of the database; message 214 when there is none.
bool have_sequence(const sequence_db& sdb, int i, std::string_view routine) {
  return entry_args::in_range(i, sdb.ndbseq, routine);
}

// The 1-based place in seqdb of residue j (0-based) of sequence i (0-based),
// 0 (after message 214) when the database holds no such residue.
int64_t residue_at(const sequence_db& sdb, int i, int j, std::string_view routine) {
  // The order matters: the length nseqdb(i + 1) may be read only after sequence i is known to
  // exist, and the short-circuit guarantees that.
  if (!have_sequence(sdb, i, routine) || !entry_args::in_range(j, sdb.nseqdb(i + 1), routine)) return 0;
  // The start is widened to 64 bits before j is added, so the sum cannot overflow an int. A
  // sequence that starts at place 101 has its residue j = 4 at place 105.
  const int64_t p = int64_t{sdb.iseqdb(i + 1)} + j;
  // The residue may lie within its sequence's length and still point outside seqdb if the start or
  // length is inconsistent with the array, so the final place is checked too.
  if (p < 1 || p > sdb.maxdbres) {
    io_routines::wrtmsg(214, routine, {.I = {static_cast<int>(p), 1, sdb.maxdbres}});
    return 0;
  }
  return p;
}

using entry_args::given;

// The length range MINMAX_DB_SEQ_LEN, which the caller must give.
bool given(const int* minmax, std::string_view routine, int& ierr) {
  // Forwards to the general check with the argument's name filled in, so the read and convert
  // commands report a missing range in the same words.
  return given(minmax, routine, "MINMAX_DB_SEQ_LEN", ierr);
}

}  // namespace

// Creates a new object and keeps the front end's value in it.
void* kor_sequence_db_new_f(void* const& frontend_ref) {
  memory_sequence_db::sequence_db* obj = memory_sequence_db::new_sequence_db();
  // The front end's value is only stored here, not used. The object belongs to the caller until it
  // is passed to kor_sequence_db_free_f.
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_sequence_db_free_f(void* sdb) { memory_sequence_db::free_sequence_db(static_cast<memory_sequence_db::sequence_db*>(sdb)); }

int kor_sequence_db_nseq_get_f(void* sdb_) { return as_sdb(sdb_).ndbseq; }

char* kor_sequence_db_code_get_f(void* sdb_, const int& i) {
  const sequence_db& sdb = as_sdb(sdb_);
  // An unknown sequence gives a new empty string, not a null pointer as the sequence records do.
  // The caller therefore always has a string to release.
  if (!have_sequence(sdb, i, "kor_sequence_db_code_get")) return g_strdup("");
  return entry_args::new_trimmed(sdb.codep(i + 1));
}

void kor_sequence_db_code_set_f(void* sdb_, const int& i, const char* code, int code_len) {
  sequence_db& sdb = as_sdb(sdb_);
  if (!have_sequence(sdb, i, "kor_sequence_db_code_set")) return;
  sdb.codep(i + 1).assign(entry_args::text_of(code, code_len));
}

char* kor_sequence_db_prottyp_get_f(void* sdb_, const int& i) {
  const sequence_db& sdb = as_sdb(sdb_);
  if (!have_sequence(sdb, i, "kor_sequence_db_prottyp_get")) return g_strdup("");
  return entry_args::new_trimmed(sdb.prottypdb(i + 1));
}

// Stores a one-character protein type. Longer text is cut to its first character, and substr from
// position 0 also accepts an empty text.
void kor_sequence_db_prottyp_set_f(void* sdb_, const int& i, const char* prottyp, int prottyp_len) {
  sequence_db& sdb = as_sdb(sdb_);
  if (!have_sequence(sdb, i, "kor_sequence_db_prottyp_set")) return;
  sdb.prottypdb(i + 1).assign(entry_args::text_of(prottyp, prottyp_len).substr(0, 1));
}

// Place 0 means that there is no such residue, because places in seqdb count from 1. The answer is
// then 0.
int kor_sequence_db_restype_get_f(void* sdb_, const int& i, const int& j) {
  const sequence_db& sdb = as_sdb(sdb_);
  const int64_t p = residue_at(sdb, i, j, "kor_sequence_db_restype_get");
  return p > 0 ? sdb.seqdb(p) : 0;
}

void kor_sequence_db_restype_set_f(void* sdb_, const int& i, const int& j, const int& restype) {
  sequence_db& sdb = as_sdb(sdb_);
  const int64_t p = residue_at(sdb, i, j, "kor_sequence_db_restype_set");
  // Residue types are stored in one byte, so only the low 8 bits survive: 261 (0x105) is stored as
  // 5. The mask comes first so that the narrowing casts work on a value from 0 to 255.
  if (p > 0) sdb.seqdb(p) = static_cast<int8_t>(static_cast<uint8_t>(restype & 0xff));
}

// Reads sequences into the database, limited to the length range. The lengths of the text
// arguments follow ierr in the same order as the texts themselves, and each must be paired with
// its own text.
void kor_sequence_db_read_f(void* sdb, void* libs, const char* chains_list, const char* seq_database_file,
                            const char* seq_database_format, const int& clean_sequences,
                            const int* minmax_db_seq_len, int& ierr, int chains_list_len,
                            int seq_database_file_len, int seq_database_format_len) {
  using entry_args::text_of;
  ierr = 0;
  // The range is a bare pointer to two values, shortest and longest, so it is checked before
  // either is read.
  if (!given(minmax_db_seq_len, "kor_sequence_db_read", ierr)) return;
  const int minlen = minmax_db_seq_len[0], maxlen = minmax_db_seq_len[1];
  read_sequence_db_module::read_sequence_db(text_of(chains_list, chains_list_len),
                                            text_of(seq_database_file, seq_database_file_len),
                                            text_of(seq_database_format, seq_database_format_len), as_sdb(sdb),
                                            clean_sequences != 0, minlen, maxlen, as_libs(libs), ierr);
}

// Writes the sequences that the database holds at the time. After a conversion there are none,
// since that command sets the counts to 0.
void kor_sequence_db_write_f(void* sdb, void* libs, const char* search_chains_list, const char* seq_database_file,
                             const char* seq_database_format, int& ierr, int search_chains_list_len,
                             int seq_database_file_len, int seq_database_format_len) {
  using entry_args::text_of;
  ierr = 0;
  write_sequence_db_module::write_sequence_db(text_of(search_chains_list, search_chains_list_len),
                                              text_of(seq_database_file, seq_database_file_len),
                                              text_of(seq_database_format, seq_database_format_len), as_sdb(sdb),
                                              as_libs(libs), ierr);
}

// Converts a sequence file to another file, using the database object as working storage.
// Sequences read into it earlier are no longer available afterwards, so a caller who needs them
// has to read them again.
void kor_sequence_db_convert_f(void* sdb_, void* libs, const char* chains_list, const char* seq_database_file,
                               const char* seq_database_format, const char* outfile, const int& clean_sequences,
                               const int* minmax_db_seq_len, int& ierr, int chains_list_len,
                               int seq_database_file_len, int seq_database_format_len, int outfile_len) {
  using entry_args::text_of;
  ierr = 0;
  sequence_db& sdb = as_sdb(sdb_);
  // A missing range skips the conversion but does not return early, because the counts below must
  // be reset on this path too.
  if (given(minmax_db_seq_len, "kor_sequence_db_convert", ierr))
    convert_sequence_db_module::convert_sequence_db(
        text_of(chains_list, chains_list_len), text_of(seq_database_file, seq_database_file_len),
        text_of(seq_database_format, seq_database_format_len), text_of(outfile, outfile_len), sdb,
        clean_sequences != 0, minmax_db_seq_len[0], minmax_db_seq_len[1], as_libs(libs), ierr);
  // The converted sequences are not held in memory, whatever happened.
  sdb.ndbseq = 0;
  // With both counts at 0, have_sequence refuses every index, so the accessors cannot reach
  // residues left over from the conversion.
  sdb.ndbres = 0;
}

// Groups the sequences held in the database and names two output files, one for the groups and one
// for the codes. The database must have been filled by a read before this call.
void kor_sequence_db_filter_f(void* sdb, void* libs, const float* gap_penalties_1d, const float& matrix_offset,
                              const char* rr_file, const int& seqid_cut, const int& max_diff_res,
                              const char* output_grp_file, const char* output_cod_file, int& ierr, int rr_file_len,
                              int output_grp_file_len, int output_cod_file_len) {
  using entry_args::text_of;
  ierr = 0;
  if (!given(gap_penalties_1d, "kor_sequence_db_filter", "GAP_PENALTIES_1D", ierr)) return;
  // Two gap penalties are read, opening first and extension second, so the caller's array must
  // hold at least two values.
  seqfilter_module::seqfilter(gap_penalties_1d[0], gap_penalties_1d[1], matrix_offset, text_of(rr_file, rr_file_len),
                              seqid_cut, max_diff_res, as_sdb(sdb), text_of(output_grp_file, output_grp_file_len),
                              text_of(output_cod_file, output_cod_file_len), as_libs(libs), ierr);
}

// Searches the database with the sequence in the alignment. The many separate arguments are
// gathered into one options record, so a new setting needs a field there, a parameter here and an
// assignment between them.
void kor_sequence_db_search_f(void* sdb, void* aln, void* io, void* libs, const int& search_randomizations,
                              const int& search_top_list, const int& off_diagonal, const int& overhang,
                              const float* gap_penalties_1d, const float* signif_cutoff, const char* rr_file,
                              const float& matrix_offset, const float& fast_search_cutoff, const int& data_file,
                              const char* search_group_list, const char* search_sort, const char* output,
                              const char* alignment_features, const char* search_sequences_file,
                              const int& local_alignment, const int& fast_search, int& ierr, int rr_file_len,
                              int search_group_list_len, int search_sort_len, int output_len,
                              int alignment_features_len, int search_sequences_file_len) {
  using entry_args::text_of;
  ierr = 0;
  // Checked in turn, so when both arrays are missing only the first is reported. Nothing is read
  // from either before both tests have passed.
  if (!given(gap_penalties_1d, "kor_sequence_db_search", "GAP_PENALTIES_1D", ierr) ||
      !given(signif_cutoff, "kor_sequence_db_search", "SIGNIF_CUTOFF", ierr))
    return;
  sequence_search_module::search_options o;
  o.n_randomizations = search_randomizations;
  o.n_listed = search_top_list;
  o.off_diagonal = off_diagonal;
  o.overhang = overhang;
  o.gap_open = gap_penalties_1d[0];
  o.gap_ext = gap_penalties_1d[1];
  // Both cutoffs are copied by value, so the caller's array must hold two of them.
  o.signif_cutoff[0] = signif_cutoff[0];
  o.signif_cutoff[1] = signif_cutoff[1];
  o.matrix_offset = matrix_offset;
  o.fast_cutoff = fast_search_cutoff;
  o.matrix_file = text_of(rr_file, rr_file_len);
  o.group_file = text_of(search_group_list, search_group_list_len);
  o.normalisation = text_of(search_sort, search_sort_len);
  o.output = text_of(output, output_len);
  o.features = text_of(alignment_features, alignment_features_len);
  o.group_sequence_file = text_of(search_sequences_file, search_sequences_file_len);
  // The front end passes flags as integers; any value other than 0 switches the option on.
  o.write_data = data_file != 0;
  o.local_alignment = local_alignment != 0;
  o.fast = fast_search != 0;
  // The alignment is handed over as writable, while the input settings are read-only for the
  // search. The database is writable as well.
  sequence_search_module::sequence_search(*static_cast<memory_alignment::alignment*>(aln),
                                          *static_cast<const io_data*>(io), o, as_sdb(sdb), as_libs(libs), ierr);
}
