// Entry routines of the sequence databases: creation and destruction, the
// entries' codes, types and residues, and the database commands.
#include <glib.h>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "commands/seqdb/write_sequence_db_module.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"

namespace {

using memory_sequence_db::sequence_db;

sequence_db& as_sdb(void* p) { return *static_cast<sequence_db*>(p); }
memory_libraries::libraries& as_libs(void* p) { return *static_cast<memory_libraries::libraries*>(p); }

// Sequence i (0-based) of the database; message 214 when there is none.
bool have_sequence(const sequence_db& sdb, int i, std::string_view routine) {
  return entry_args::in_range(i, sdb.ndbseq, routine);
}

// The 1-based place in seqdb of residue j (0-based) of sequence i (0-based),
// 0 (after message 214) when the database holds no such residue.
int64_t residue_at(const sequence_db& sdb, int i, int j, std::string_view routine) {
  if (!have_sequence(sdb, i, routine) || !entry_args::in_range(j, sdb.nseqdb(i + 1), routine)) return 0;
  const int64_t p = int64_t{sdb.iseqdb(i + 1)} + j;
  if (p < 1 || p > sdb.maxdbres) {
    io_routines::wrtmsg(214, routine, {.I = {static_cast<int>(p), 1, sdb.maxdbres}});
    return 0;
  }
  return p;
}

// The two limits of MINMAX_DB_SEQ_LEN, which the caller must give.
bool given(const int* minmax, std::string_view routine, int& ierr) {
  if (minmax) return true;
  io_routines::wrtmsg(183, routine, {.S = {"MINMAX_DB_SEQ_LEN"}});
  ierr = 1;
  return false;
}

}  // namespace

// Creates a new object and keeps the front end's value in it.
void* kor_sequence_db_new_f(void* const& frontend_ref) {
  memory_sequence_db::sequence_db* obj = memory_sequence_db::new_sequence_db();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_sequence_db_free_f(void* sdb) { memory_sequence_db::free_sequence_db(static_cast<memory_sequence_db::sequence_db*>(sdb)); }

char* kor_sequence_db_code_get_f(void* sdb_, const int& i) {
  const sequence_db& sdb = as_sdb(sdb_);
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

void kor_sequence_db_prottyp_set_f(void* sdb_, const int& i, const char* prottyp, int prottyp_len) {
  sequence_db& sdb = as_sdb(sdb_);
  if (!have_sequence(sdb, i, "kor_sequence_db_prottyp_set")) return;
  sdb.prottypdb(i + 1).assign(entry_args::text_of(prottyp, prottyp_len).substr(0, 1));
}

int kor_sequence_db_restype_get_f(void* sdb_, const int& i, const int& j) {
  const sequence_db& sdb = as_sdb(sdb_);
  const int64_t p = residue_at(sdb, i, j, "kor_sequence_db_restype_get");
  return p > 0 ? sdb.seqdb(p) : 0;
}

void kor_sequence_db_restype_set_f(void* sdb_, const int& i, const int& j, const int& restype) {
  sequence_db& sdb = as_sdb(sdb_);
  const int64_t p = residue_at(sdb, i, j, "kor_sequence_db_restype_set");
  if (p > 0) sdb.seqdb(p) = static_cast<int8_t>(static_cast<uint8_t>(restype & 0xff));
}

void kor_sequence_db_read_f(void* sdb, void* libs, const char* chains_list, const char* seq_database_file,
                            const char* seq_database_format, const int& clean_sequences,
                            const int* minmax_db_seq_len, int& ierr, int chains_list_len,
                            int seq_database_file_len, int seq_database_format_len) {
  using entry_args::text_of;
  ierr = 0;
  if (!given(minmax_db_seq_len, "kor_sequence_db_read", ierr)) return;
  const int minlen = minmax_db_seq_len[0], maxlen = minmax_db_seq_len[1];
  read_sequence_db_module::read_sequence_db(text_of(chains_list, chains_list_len),
                                            text_of(seq_database_file, seq_database_file_len),
                                            text_of(seq_database_format, seq_database_format_len), as_sdb(sdb),
                                            clean_sequences != 0, minlen, maxlen, as_libs(libs), ierr);
}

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
