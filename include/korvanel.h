/*
 * korvanel.h - the public C interface of libkorvanel.so.3.
 *
 * Every function that the library exports is declared here, and nothing else
 * is exported. Object handles are opaque addresses created by the *_new
 * functions; indices passed in are 0-based; strings returned as char * are
 * new strings that the caller frees with free(); failures come back through
 * the int error flag (0 = success) and the library's error slot
 * (kor_error_get).
 */
#ifndef KORVANEL_H
#define KORVANEL_H

#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define KOR_API __attribute__((visibility("default")))
#define KOR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KOR_API
#define KOR_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------
 * Records that the front end reads and writes in place. Field order and
 * widths are the interface: every integer and logical is 4 bytes (a
 * logical is nonzero for true), every real 4 bytes, every reference and
 * pointer 8 bytes (natural alignment, so a 4-byte gap precedes a pointer
 * that follows an odd number of 4-byte fields). The layouts are checked
 * at compile time and listed in docs/ARCHITECTURE.md.
 * ------------------------------------------------------------------- */

/* The settings of an evaluation of the objective function (energy data).
 * The front end writes the settings after kor_energy_data_new; the
 * library initialises only user_terms, user_simloc, user_distsimloc,
 * korvanel_cutoff (25.0), density, saxsdata, the arrays and the links. */
typedef struct energy_data energy_data;
struct energy_data {
  void *user_terms;               /* first user energy term, or NULL */
  void *user_simloc;              /* user similarity callback, or NULL */
  void *user_distsimloc;          /* user distance-similarity callback, or NULL */
  float lennard_jones_switch[2];  /* switching range of Lennard-Jones, A */
  float coulomb_switch[2];        /* switching range of Coulomb, A */
  float contact_shell;            /* pair-list distance, A */
  float dielectric_constant;      /* relative dielectric constant */
  float radii_factor;             /* scale of the van der Waals radii */
  int32_t dynamic_pairs;          /* logicals: the dynamic terms */
  int32_t dynamic_sphere;
  int32_t dynamic_coulomb;
  int32_t dynamic_lennard;
  int32_t dynamic_korvanel;
  int32_t dynamic_solvent;
  float update_dynamic;           /* largest shift before a pair-list rebuild, A */
  int32_t nonbonded_sel_atoms;
  int32_t covalent_cys;           /* logical */
  int32_t exclude_pairs[4];       /* logicals: bonds, angles, dihedrals, listed pairs */
  int32_t nlogn_use;
  float sphere_stdv;              /* soft-sphere standard deviation, A */
  float coulomb_factor;           /* work values of the evaluation set-up */
  float coulomb_switch_coef[2];
  float lennard_switch_coef[2];
  float max_shift;
  float korvanel_cutoff;          /* range of the group restraints, A */
  int32_t counters[10];           /* evaluation statistics */
  void *density;                  /* density map in use (not owned), or NULL */
  void *saxsdata;                 /* first node of the SAXS data in use, or NULL */
  void *aij;                      /* library-owned work arrays, NULL until */
  void *bij;                      /*   the evaluation set-up grows them */
  void *svdwcnt;
  energy_data *prev;              /* list of live energy-data objects */
  energy_data *next;
};

/* The options of reading structure files (io data). */
typedef struct io_data io_data;
struct io_data {
  int32_t hetatm_io;              /* logicals: read hetero atoms, */
  int32_t hydrogen_io;            /*   hydrogens, */
  int32_t water_io;               /*   waters */
  char **atom_files_directory;    /* NULL-terminated list of directories, or NULL */
  io_data *prev;                  /* list of live io-data objects */
  io_data *next;
};

/* One dimension of a feature table: the library bins istart..iend of
 * library feature ifeat (nbins of them), stride elements apart. */
typedef struct mdt_feature mdt_feature;
struct mdt_feature {
  int32_t istart;
  int32_t iend;
  int32_t nbins;
  int32_t ifeat;
  int32_t stride;
};

/* One bin of a library feature: start <= value < end; symbol may be NULL. */
typedef struct mdt_bin mdt_bin;
struct mdt_bin {
  float start;
  float end;
  char *symbol;
};

/* One entry of the feature registry (library feature number k is entry
 * k - 1 of mdt_library.libfeatures); an entry never registered has no name
 * and no bins. */
typedef struct mdt_libfeature mdt_libfeature;
struct mdt_libfeature {
  int32_t *idatfil;               /* needed-data ids (ndatfil of them) */
  int32_t iprot;                  /* proteins: 1 A, 2 B, 3 A and B, 4 C, 5 A and C */
  int32_t ikind;                  /* 0 whole protein, 1 residue, 2 residue pair */
  int32_t idatfeat;               /* kind of precalculated data serving it */
  int32_t iflag;                  /* stored flag, 0 or 1 */
  int32_t ndatfil;
  char *name;                     /* NULL for an entry never registered */
  int32_t itsymb;                 /* how the bin library defined the bins */
  int32_t nbins;                  /* bins, the last the undefined bin */
  mdt_bin *bins;
};

/* A feature table; the front end provides the storage and hands it to the
 * table's init and dealloc functions. */
typedef struct kor_mdt kor_mdt;
struct kor_mdt {
  int32_t nelems;                 /* table elements in use */
  int32_t maxelems;               /* element capacity */
  int32_t nbinslast;              /* bins of the last feature */
  int32_t nfeat;                  /* features of the table */
  int32_t maxfeat;                /* feature capacity */
  mdt_feature *features;          /* feature array (table code's storage) */
  int32_t ndim;                   /* independent features (nfeat - 1) once set up
                                     for restraint derivation */
  int32_t iusedata[14];           /* flags of the derived data the features need */
  int32_t nprotscope;             /* protein scope code 1..3, 0 when not set up */
  int32_t elemtype;               /* element storage type 1..8 (1: 4-byte real) */
  void *elems;                    /* element storage (table code's storage) */
};

/* The feature library: the registry of feature types and the bin-library
 * settings; the front end provides the storage. */
typedef struct mdt_library mdt_library;
struct mdt_library {
  int32_t nlibfeat;               /* registry entries (largest feature type) */
  int32_t maxlibfeat;             /* registry capacity */
  mdt_libfeature *libfeatures;    /* registry entries (table code's storage) */
  int32_t idisttype;              /* distance measure 1..4 */
  int32_t iresgrp;                /* residue-group classification */
  char distatm[2][4];             /* two atom names, blank-padded */
};

/* The leading part of a model's optimization schedule, read and written in
 * place through the handle that kor_model_schedule_pt gives: per step (steps
 * 1..50 at indices 0..49) the optimizer code, which the library stores for
 * the front end, and the residue-separation range (lower, upper) of the
 * restraints; the number of steps in use and the current step (1-based),
 * which the front end chooses. The scaling factors follow in the library's
 * own storage. */
typedef struct kor_schedule kor_schedule;
struct kor_schedule {
  int32_t mth[50];
  int32_t nrng[50][2];
  int32_t nsch;
  int32_t isch;
};

/* The registry and storage of feature tables. Registering feature type
 * ifeat (1-based) grows the registry to it and fills its entry: name (a
 * copy), data kind, proteins (1 A, 2 B, 3 A and B, 4 C, 5 A and C), kind
 * (0 protein, 1 residue, 2 residue pair), a flag, then the needed-data ids,
 * ended by 0. The table's element size in bytes of its element type (0 for
 * a type outside 1..8); the feature and element counts of a table (storage
 * grown keeping the contents); the bin count of one registry entry. A NULL
 * registry, table or entry is refused with a message in the error slot. */
/** Registers feature type ifeat (1-based) with its name, data kind, proteins, kind, flag and data ids (0 ends). */
KOR_API void kor_mdt_libfeature_register(mdt_library *mlib, int ifeat, const char *name, int idatfeat, int iprot,
                                         int ikind, int iflag, ...);
/** The element size in bytes of the table's element type, 0 for an unknown type. */
KOR_API int kor_mdt_bin_get_size(const kor_mdt *mdt);
/** Sets the number of features of the table (storage grown, contents kept). */
KOR_API void kor_mdt_nfeat_set(kor_mdt *mdt, int nfeat);
/** Sets the number of elements of the table (storage grown, contents kept). */
KOR_API void kor_mdt_nelems_set(kor_mdt *mdt, int nelems);
/** Sets the number of bins of a registry entry. */
KOR_API void kor_mdt_libfeature_nbins_set(mdt_libfeature *feat, int nbins);

/* ---------------------------------------------------------------------
 * Run log
 * Levels: 0 fatal, 1 output, 2 note, 3 warning, 4 error, 5 memory.
 * The front end addresses the switches of levels 1..5 by index 0..4.
 * ------------------------------------------------------------------- */
typedef void (*kor_log_func)(void *data, const char *text);
typedef void (*kor_destroy_func)(void *data);

/** Sends every run-log line to function(data, text); destroy(data) runs when it is replaced; NULL restores standard output. */
KOR_API void kor_log_function_set(kor_log_func function, kor_destroy_func destroy, void *data);
/** The switch of run-log level index + 1 (index 0..4: output, note, warning, error, memory); 1 on, 0 off. */
KOR_API int kor_log_get(int index);
/** Switches run-log level index + 1 (index 0..4) on (value nonzero) or off. */
KOR_API void kor_log_set(int index, int value);
/** Writes the text to the run log as it is (no line end added); NULL writes nothing. */
KOR_API void kor_log_write(const char *text);
/** Writes one formatted line to the run log at output level. */
KOR_API void kor_logout(const char *format, ...) KOR_PRINTF(1, 2);
/** Writes one formatted line to the run log at note level. */
KOR_API void kor_lognote(const char *format, ...) KOR_PRINTF(1, 2);
/** Writes one formatted warning line of the routine to the run log. */
KOR_API void kor_logwarning(const char *routine, const char *format, ...) KOR_PRINTF(2, 3);
/** Writes one formatted error line of the routine to the run log and puts it, with error type code, into the error slot. */
KOR_API void kor_logerror(const char *routine, int code, const char *format, ...) KOR_PRINTF(3, 4);

/* ---------------------------------------------------------------------
 * Error slot: the last error the library reported (domain
 * "korvanel-error-quark", code = error type 0..10).
 * ------------------------------------------------------------------- */
/** The error domain of the error slot ("korvanel-error-quark"). */
KOR_API GQuark kor_error_quark(void);
/** Empties the error slot. */
KOR_API void kor_error_clear(void);
/** A copy of the error in the slot, NULL when it is empty; free it with g_error_free. */
KOR_API GError *kor_error_get(void);
/** Puts a copy of the error into the slot (NULL empties it). */
KOR_API void kor_error_set(const GError *error);

/* ---------------------------------------------------------------------
 * Versions, timers, random numbers
 * Version texts, build date, executable type, the run header; CPU timers
 * and time marks; the serialised random-number state.
 * ------------------------------------------------------------------- */
typedef struct kor_timer kor_timer;

/** Names the installation directory (what KORINSTALL3v0 names) before kor_start; NULL or "" changes nothing. */
KOR_API void kor_install_dir_set(const char *directory);
/** The short version text ("3v0") as a new string (free it). */
KOR_API char *kor_short_version_get(void);
/** The long version text as a new string (free it). */
KOR_API char *kor_long_version_get(void);
/** The build date; the library's own string (never free it). */
KOR_API const char *kor_build_date_get(void);
/** The executable type (processor and system); the library's own string (never free it). */
KOR_API const char *kor_exe_type_get(void);
/** Writes the run header (version, build, machine, date) to the run log. */
KOR_API void kor_write_header(void);
/** The machine text (as uname -rnsm gives it) as a new string (free it). */
KOR_API char *kor_uname(void);
/** Does nothing: marks the start of an older script command. */
KOR_API void kor_top_pre(void);
/** Does nothing: marks the end of an older script command. */
KOR_API void kor_top_post(void);

/** A new CPU timer, not running; free it with kor_timer_free. */
KOR_API kor_timer *kor_timer_new(void);
/** Frees a timer made by kor_timer_new (NULL: nothing). */
KOR_API void kor_timer_free(kor_timer *timer);
/** Starts (or restarts) the timer. */
KOR_API void kor_timer_start(kor_timer *timer);
/** Stops the timer, keeping its total. */
KOR_API void kor_timer_stop(kor_timer *timer);
/** CPU seconds since the last mark (*incremental) and since the start (*total). */
KOR_API void kor_timer_mark(kor_timer *timer, double *incremental, double *total);
/** The local date and time ("%Y/%m/%d %H:%M:%S") as a new string (free it). */
KOR_API char *kor_current_time_get(void);
/** Writes the CPU and elapsed time since the job started to the run log. */
KOR_API void kor_time_mark(void);

/* Serialisation: values little-endian through a file handle; 1 on success,
 * 0 on failure (reported by the file layer, *ierr set). The random-number
 * state of a libraries object is 158 integers (632 bytes). */
struct kor_file;
/** Finds the host's byte order of 4- and 8-byte numbers; kor_start runs it. */
KOR_API void kor_serialize_setup(void);
/** Writes n 4-byte integers little-endian through the handle; 1 on success, 0 with *ierr set. */
KOR_API int kor_serialize_int(struct kor_file *fh, const int32_t *values, size_t n, int *ierr);
/** Writes n 4-byte reals little-endian through the handle; 1 on success, 0 with *ierr set. */
KOR_API int kor_serialize_float(struct kor_file *fh, const float *values, size_t n, int *ierr);
/** Writes n 8-byte reals little-endian through the handle; 1 on success, 0 with *ierr set. */
KOR_API int kor_serialize_double(struct kor_file *fh, const double *values, size_t n, int *ierr);
/** Reads n little-endian 4-byte integers into values; 1 on success, 0 with *ierr set. */
KOR_API int kor_unserialize_int(struct kor_file *fh, int32_t *values, size_t n, int *ierr);
/** Reads n little-endian 4-byte reals into values; 1 on success, 0 with *ierr set. */
KOR_API int kor_unserialize_float(struct kor_file *fh, float *values, size_t n, int *ierr);
/** Reads n little-endian 8-byte reals into values; 1 on success, 0 with *ierr set. */
KOR_API int kor_unserialize_double(struct kor_file *fh, double *values, size_t n, int *ierr);
/** Writes the random-number state of the libraries (632 bytes); 1 on success, 0 with *ierr set. */
KOR_API int kor_libraries_serialize(struct kor_file *fh, void *libs, int *ierr);
/** Reads a random-number state into the libraries; taken only when whole and valid, else kept; 1 or 0. */
KOR_API int kor_libraries_unserialize(struct kor_file *fh, void *libs, int *ierr);


/* ---------------------------------------------------------------------
 * File layer
 * Installation names and job name (the getters hand out the stored
 * strings themselves: never free them), system commands, file handles,
 * name expansion ("${LIB}", "$(JOB)", "${VAR}", ...), compressed files
 * (".Z", ".gz", ".bz2" read and written, ".7z" read only; done in
 * process) and file search. Error flags are set to 0 or 1.
 * ------------------------------------------------------------------- */
struct kor_file;
typedef size_t (*kor_file_readfunc)(void *data, char *buffer, size_t length, int *ierr);
typedef void (*kor_file_writefunc)(void *data, const char *buffer, size_t length, int *ierr);
typedef void (*kor_file_closefunc)(void *data);

/* Compression formats, one per file-name ending. */
enum {
  KOR_COMPRESSION_NONE = 0,
  KOR_COMPRESSION_Z = 1,   /* ".Z": compress (LZW) data */
  KOR_COMPRESSION_GZ = 2,  /* ".gz" */
  KOR_COMPRESSION_BZ2 = 3, /* ".bz2" */
  KOR_COMPRESSION_7Z = 4   /* ".7z": read only */
};

/** The library directory of libs.lib; the library's own string (never free it). */
KOR_API const char *kor_libdir_get(void);
/** The surface and pair library names of the PSZ assessment; the library's own strings (never free them). */
KOR_API void kor_pszlibs_get(const char **surflib, const char **pairlib);
/** The debug level of libs.lib. */
KOR_API int kor_debug_get(void);
/** Sets the job name ("$(JOB)" in file names); NULL gives the default. */
KOR_API void kor_jobname_set(const char *name);
/** The job name; the library's own string (never free it). */
KOR_API const char *kor_jobname_get(void);
/* Runs the command line through the shell, standard output sent to outfile
 * unless it is empty; status: exit code, 1 after a signal, negative when the
 * command could not be started. Failures are logged. */
/** Runs the command through the shell, output to outfile unless ""; *status the exit code (negative: not started). */
KOR_API void kor_system(const char *command, const char *outfile, int *status);
/** The bin directory of libs.lib, expanded, as a new string (free it). */
KOR_API char *kor_bindir_get(void);
/** The initialisation file of libs.lib, expanded, as a new string (free it). */
KOR_API char *kor_inifil_get(void);

/** Opens a file ("r", "rb", "w", "wb"; compressed names in process); NULL on failure (logged). */
KOR_API struct kor_file *kor_file_open(const char *name, const char *mode);
/** A file handle over the caller's read, write and close functions; close it with kor_file_close. */
KOR_API struct kor_file *kor_file_open_stream(kor_file_readfunc readfunc, kor_file_writefunc writefunc,
                                              kor_file_closefunc closefunc, void *data);
/** Closes and frees the handle; with *ierr nonzero on entry nothing is written back; *ierr 0 or 1. */
KOR_API void kor_file_close(struct kor_file *fh, int *ierr);
/** *ierr 1 (with the reason logged) when a write on the handle failed, else 0. */
KOR_API void kor_file_check_errors(struct kor_file *fh, int *ierr);
/** Reads exactly length bytes into buffer; 1 on success, 0 with *ierr set (end of data or error). */
KOR_API int kor_file_read_buffer(struct kor_file *fh, char *buffer, size_t length, int *ierr);
/** Writes length bytes; 1 on success, 0 with *ierr set. */
KOR_API int kor_file_write_buffer(struct kor_file *fh, const char *buffer, size_t length, int *ierr);
/** Reads the next line of the stream (ending removed) into the GString; *eof at the end. */
KOR_API void kor_file_read_line(FILE *fp, GString *line, int *ierr, int *eof);
/** The rest of the stream as one new null-terminated block of *length bytes (free it). */
KOR_API void kor_file_read_contents(FILE *fp, char **text, size_t *length, int *ierr);
/** The name the handle was opened under, into text, blank-padded to len bytes. */
KOR_API void kor_file_name_get(const struct kor_file *fh, char *text, int len);
/** The number of lines read from the handle so far. */
KOR_API int kor_file_linenum_get(const struct kor_file *fh);

/** The name with "${VAR}", "$(VAR)" and "~" expanded, as a new string (free it). */
KOR_API char *kor_file_expand(const char *name);
/** 1 when the file exists (name expanded), else 0. */
KOR_API int kor_file_exists(const char *name);
/** *flag 1 when the file exists, else 0. */
KOR_API void kor_inquire(const char *name, int *flag);
/** 1 when the file or a compressed form of it (.Z, .gz, .bz2, .7z) exists, else 0. */
KOR_API int kor_file_exists_z(const char *name);
/** kor_file_exists_z of *name. */
KOR_API int kor_file_exists_z_(const char *const *name);
/** Deletes the file; *ierr 0, or -1 when it could not be deleted. */
KOR_API void kor_file_delete(const char *name, int *ierr);
/* The compression plan of a name and mode: returns 1 when a compression
 * ending applies. openname receives the name to open (the temporary copy
 * when an ending applies; null when no temporary file could be made),
 * compname the compressed file (or null), format a KOR_COMPRESSION_ value.
 * A given tmpname is used instead of making a temporary file. */
/** The compression plan of name and mode; 1 when an ending applies; *openname and *compname new strings (free them). */
KOR_API int kor_file_compression(const char *name, const char *mode, const char *tmpname, char **openname,
                                 char **compname, int *format);
/* A new empty temporary file named after the base name of name[0..len);
 * null (logged) when none of the temporary directories can hold it. */
/** A new empty temporary file named after name[0..len) as a new string (free it); NULL when none can be made. */
KOR_API char *kor_file_tmpname(const char *name, size_t len);
/** The name to open for name and mode (a temporary copy of a compressed file) as a new string (free it). */
KOR_API char *kor_file_prep(const char *name, const char *mode, int *compressed, int *ierr);
/** Finishes what kor_file_prep began: compresses a written copy into name and deletes the copy. */
KOR_API void kor_file_unprep(const char *name, const char *realname, const char *mode, int compressed, int *ierr);
/** The first existing name from dirs x name x exts, as a new string (free it); NULL when none exists. */
KOR_API char *kor_file_exists_z_path(const char *name, const char *const *dirs, const char *const *exts);
/** As kor_file_exists_z_path, with *ierr 1 and a message when none exists. */
KOR_API char *kor_fullfn(const char *name, const char *const *dirs, const char *const *exts, int *ierr);

/* ---------------------------------------------------------------------
 * HDF5 files through the file layer: names expanded, a compressed name
 * read and written through a temporary uncompressed copy. Identifiers,
 * property lists and memory types are HDF5's own hid_t (64-bit since
 * HDF5 1.10; the default property list is 0), sizes HDF5's hsize_t
 * (unsigned long long), statuses its herr_t (int): a non-negative value
 * (an identifier, or 0) on success, negative on failure. A failed HDF5
 * call is logged by the caller with kor_hdf_handle_error; a dataset of
 * the wrong shape is logged here. The file record is a zero-filled handle
 * of kor_file_open_stream(NULL, NULL, NULL, NULL): it keeps the names and
 * the compression state from create or open until close, serves again
 * after the close, and is freed with kor_file_close.
 * ------------------------------------------------------------------- */
/** Creates an HDF5 file through the record (writers pass H5F_ACC_TRUNC and default lists); the file id or -1. */
KOR_API int64_t kor_hdf_create(const char *name, unsigned flags, int64_t create_plist, int64_t access_plist,
                               struct kor_file *fh);
/** Opens an HDF5 file through the record, flags 0 read-only, else read-write; the file id or -1. */
KOR_API int64_t kor_hdf_open(const char *name, unsigned flags, int64_t access_plist, struct kor_file *fh);
/** Closes the file and its temporary copy (compressed back when written); 0, negative when a step failed. */
KOR_API int kor_hdf_close(int64_t file, struct kor_file *fh);
/** Logs the current HDF5 error as one library error ("Generic error in HDF5 library" when there is none). */
KOR_API void kor_hdf_handle_error(void);
/** The ndims dimensions of the dataset into dims; a missing dataset "/name" reads as all 0; 0 or negative. */
KOR_API int kor_dataset_get_ndsize(int64_t file, const char *path, int ndims, unsigned long long *dims);
/** Reads the whole dataset of exactly ndims x dims elements as memtype into buffer; 0 or negative. */
KOR_API int kor_dataset_read(int64_t file, const char *path, int ndims, const unsigned long long *dims,
                             int64_t memtype, void *buffer);
/** kor_dataset_read as native int. */
KOR_API int kor_dataset_read_int(int64_t file, const char *path, int ndims, const unsigned long long *dims,
                                 int *buffer);
/** kor_dataset_read as native float. */
KOR_API int kor_dataset_read_float(int64_t file, const char *path, int ndims, const unsigned long long *dims,
                                   float *buffer);
/** kor_dataset_read as native double. */
KOR_API int kor_dataset_read_double(int64_t file, const char *path, int ndims, const unsigned long long *dims,
                                    double *buffer);
/** kor_dataset_read as native signed char. */
KOR_API int kor_dataset_read_char(int64_t file, const char *path, int ndims, const unsigned long long *dims,
                                  signed char *buffer);
/** Appends count elements of memtype to an extendable 1-D dataset of *current_size, which grows with the extent. */
KOR_API int kor_dataset_append(int64_t dataset, unsigned long long *current_size, unsigned long long count,
                               int64_t memtype, const void *buffer);
/** kor_dataset_append of count unsigned bytes. */
KOR_API int kor_dataset_append_uchar(int64_t dataset, unsigned long long *current_size, unsigned long long count,
                                     const unsigned char *buffer);
/** Writes a sequence database's /iseqdb, /nseqdb, /resoldb, /prottypdb and /codep (nchn each); 0 or the first failure. */
KOR_API int kor_hdf_write_seqdb(int64_t file, int nchn, const int *iseqdb, const int *nseqdb, const char *codes,
                                const float *resoldb, const char *types, int code_length);

/* ---------------------------------------------------------------------
 * Strings: null-terminated strings and glib's GString. Strings returned
 * are new (free them with free() or g_free()); NULL texts read as empty.
 * ------------------------------------------------------------------- */
/** A new string of the first n bytes of text without their trailing blanks (NULL: ""). */
KOR_API char *dstrndup_trim(const char *text, size_t n);
/** Appends "/" (unless d is empty or ends in "/") and then the component. */
KOR_API void dstr_append_path(GString *d, const char *component);
/** Replaces every occurrence of search in d by replacement, left to right; replaced text is not searched again. */
KOR_API void dstr_strsubg(GString *d, const char *search, const char *replacement);
/** Splits s at every separator character into a new NULL-ended vector of new strings (free it with str_freev). */
KOR_API char **str_split_tokens(const char *s, const char *separators);
/** Frees a vector of str_split_tokens and its strings. */
KOR_API void str_freev(char **v);

/* ---------------------------------------------------------------------
 * The front end's own features, restraint forms and energy terms
 * Callbacks return 0 for success; any other status is passed on as the
 * caller's error flag. Atom indices are 1-based model atom numbers; model
 * is the model handle. User features get codes 50, 51, ... and user forms
 * the form codes 50, 51, ..., both in order of registration, for the life
 * of the process.
 * ------------------------------------------------------------------- */
/* The value of a user feature of the n atoms. */
typedef int (*kor_user_feature_eval_func)(void *data, void *model, const int *atoms, int n, float *value);
/* Its derivatives with respect to x, y, z of each of the n atoms, given the
 * value that eval returned for the same coordinates. */
typedef int (*kor_user_feature_deriv_func)(void *data, void *model, const int *atoms, int n, float value,
                                           float *dx, float *dy, float *dz);
/* *isangle := nonzero when the feature is an angle in radians. */
typedef int (*kor_user_feature_isangle_func)(void *data, int *isangle);
/** Registers a feature of the front end (value, derivatives, angle test); returns its feature code (50, 51, ...). */
KOR_API int kor_user_feature_new(kor_user_feature_eval_func eval, void *eval_data,
                                 kor_user_feature_deriv_func deriv, void *deriv_data,
                                 kor_user_feature_isangle_func isangle, void *isangle_data);

/* The energy of a restraint of a user form from its ndim feature values
 * (feature codes and modalities per feature) and its parameters; with deriv
 * nonzero also dE/dfeature into dvdx[0..ndim-1]. */
typedef int (*kor_user_form_eval_func)(void *data, const float *feat, const int *iftyp, const int *modal,
                                       int ndim, const float *pcsr, int npcsr, int deriv, float *dvdx,
                                       float *val);
/* One measure of a violation of such a restraint, into *result. */
typedef int (*kor_user_form_measure_func)(void *data, const float *feat, const int *iftyp, const int *modal,
                                          int ndim, const float *pcsr, int npcsr, float *result);
/** Registers a restraint form of the front end (energy and six violation measures); returns its form code (50, ...). */
KOR_API int kor_user_form_new(kor_user_form_eval_func eval, void *eval_data, kor_user_form_measure_func vmin,
                              void *vmin_data, kor_user_form_measure_func vheavy, void *vheavy_data,
                              kor_user_form_measure_func rvmin, void *rvmin_data, kor_user_form_measure_func rvheavy,
                              void *rvheavy_data, kor_user_form_measure_func rsrmin, void *rsrmin_data,
                              kor_user_form_measure_func rsrheavy, void *rsrheavy_data);

/* The front end's local similarity of a template residue: i the template's
 * residue, j the template's alignment entry, k the compared entry (the
 * pair form: i and j the two residues, k the template's entry), all 1-based;
 * the value goes to result and 0 is returned on success. Installing one
 * releases the energy data's previous callback of the same form (its
 * release function, when set, is called with its data). */
typedef int (*kor_user_simloc_func)(void *data, void *alignment, int i, int j, int k, float *result);
/** Installs the front end's local similarity of template residues in the energy data (release runs when replaced). */
KOR_API void kor_user_simloc_new(energy_data *edat, kor_user_simloc_func eval, kor_destroy_func release,
                                 void *data);
/** Installs the front end's local similarity of residue pairs in the energy data (release runs when replaced). */
KOR_API void kor_user_distsimloc_new(energy_data *edat, kor_user_simloc_func eval, kor_destroy_func release,
                                     void *data);

/* An energy term of an energy-data object: its unscaled energy over the n
 * selected atoms inds[0..n-1] and, with deriv nonzero, dE/dx, dE/dy, dE/dz
 * of atom inds[k] into dx[k], dy[k], dz[k] (all n entries must be written). */
typedef int (*kor_energy_term_eval_func)(void *data, void *model, int deriv, const int *inds, int n,
                                         float *energy, float *dx, float *dy, float *dz, void *edat, void *libs);
typedef void (*kor_energy_term_free_func)(void *data);
/* list: the address of the energy data's user_terms field (the energy-data
 * handle itself). The new term goes first for position <= 0, otherwise
 * after the term at 0-based index min(position - 1, count - 1). The term's
 * physical restraint type is 1-based; cutoff is its largest atom distance. */
/** Adds the front end's energy term to the energy data at position; free_func(data) runs when it is removed. */
KOR_API void kor_energy_term_new(void *list, int position, kor_energy_term_eval_func eval,
                                 kor_energy_term_free_func free_func, void *data, float cutoff, int physical_type);
/* Removes the term at 0-based index min(position, count - 1) (the first for
 * position <= 0) and calls its free function with its data. */
/** Removes the energy term at position and calls its free function. */
KOR_API void kor_energy_term_del(void *list, int position);

/* The generalized-Born / surface-area solvation term added to an energy
 * data object (list as for kor_energy_term_new) as one of its energy
 * terms, weighted and summed under physical_type, with the neighbour
 * cut-off cutoff (also the term's registered cut-off). Its per-atom-type
 * solvation radii and the nonpolar coefficients of column `column` come
 * from the solvation library library_file, read (and checked against the
 * libraries' atom types) at its first evaluation with a libraries object
 * and again whenever another one is given; nothing is read here. */
/** Adds the generalized-Born solvation term (library read at its first evaluation) to the energy data. */
KOR_API void kor_gbsa_create(void *list, int position, int physical_type, const char *library_file, int column,
                             float cutoff);

/* ---------------------------------------------------------------------
 * Model assessment
 * ------------------------------------------------------------------- */
/* The PSZ assessment of the first chain of a model (a model handle and a
 * libraries handle) with the pair and surface libraries of libs.lib and the
 * model's sequence identity: the score (0..1), the compactness, the native
 * pair, surface and combined energies and their z-scores among 200
 * shuffled sequences. *ierr: 0, or 1 after an error (the results are then
 * not written; nothing is written either when score is NULL). */
/** The PSZ score (0..1), compactness, energies and z-scores of the model's first chain; *ierr 0 or 1. */
KOR_API void kor_assess_psz(void *model, void *libs, float *score, float *compactness, float *pair_energy,
                            float *surface_energy, float *combined_energy, float *pair_z, float *surface_z,
                            float *combined_z, int *ierr);
/* method "PSZ": kor_assess_psz, the score only; "" or NULL: nothing; any
 * other method is a ValueError. */
/** The score of method "PSZ" into *score ("" or NULL: nothing); any other method is an error. */
KOR_API void kor_assess_model(void *model, void *libs, const char *method, float *score, int *ierr);

/* How the last run of an optimizer ended (kor_optimizer_status_get; the
 * same codes for the conjugate-gradient, quasi-Newton and molecular-dynamics
 * optimizers). A run converges when its last accepted step moved no atom
 * further than MIN_ATOM_SHIFT and gained nothing more: the objective fell by
 * at most 1e-5 of its size, or no atom moved that far along the gradient
 * could lower it by more. */
enum {
  KOR_OPTIMIZER_FAILED = -1,      /* no run yet, or the last run failed (error flag set) */
  KOR_OPTIMIZER_CONVERGED = 0,
  KOR_OPTIMIZER_AT_LIMIT = 1,     /* stopped at its evaluation limit (dynamics: took its steps) */
  KOR_OPTIMIZER_NO_DECREASE = 2,  /* a line search along the steepest descent found no lower point */
  KOR_OPTIMIZER_NOT_DOWNHILL = 3  /* a new search direction was not downhill */
};

/* ---------------------------------------------------------------------
 * Optimizer actions: the front end's callbacks hung on an optimizer (any
 * of the conjugate-gradient, quasi-Newton, molecular-dynamics and state
 * optimizers). While the optimizer runs, each action is called, in order of
 * addition, at every step that is a multiple of its interval (never for an
 * interval below 1), at step 0 only when first is nonzero, and once after
 * the run only when last is nonzero and the last step was not a multiple of
 * the interval. The action gets its data word and the value given to the
 * optimizer's constructor; 0 lets the run go on, any other value stops the
 * remaining actions and ends the run with that value as its error flag.
 * ------------------------------------------------------------------- */
typedef int (*kor_optimizer_action_func)(void *data, void *frontend_ref);
/* Releases an action's data word when the action is destroyed; may be NULL. */
typedef void (*kor_optimizer_action_free_func)(void *data);
/** Hangs a callback on an optimizer, called every interval steps (first/last: also at step 0 / after the run). */
KOR_API void kor_optimizer_action_new(void *optimizer, kor_optimizer_action_func func,
                                      kor_optimizer_action_free_func free_func, void *data, int interval, int first,
                                      int last);
/* Destroys every action of the optimizer (release functions in order of
 * addition); the optimizer stays usable. */
/** Destroys every action of the optimizer (their free functions in order of addition). */
KOR_API void kor_optimizer_actions_free(void *optimizer);

/* ---------------------------------------------------------------------
 * Mutation: every residue of the model that holds one of the n atoms
 * (1-based indices, pseudo atoms included) gets the residue type of the
 * CHARMM residue name; one note line per residue. Atoms, coordinates,
 * topology and restraints are not changed. ierr 1 for an unknown name or an
 * index outside the model's atoms (nothing changed).
 * ------------------------------------------------------------------- */
/** Gives every residue holding one of the atoms (1-based) the residue type of the CHARMM name; *ierr 0 or 1. */
KOR_API void kor_selection_mutate(void *mdl, void *libs, const int *atoms, int n, const char *name, int *ierr);

/* ---------------------------------------------------------------------
 * Density maps: the byte order of the host, which the map files record in
 * their machine stamp and the map reader compares with a file's own.
 * ------------------------------------------------------------------- */
/** 1 when the host stores numbers big-endian (most significant byte first), else 0. */
KOR_API int kor_is_bigendian(void);
/** The map files' machine stamp of the host into stamp[0..3]: 0x11 0x11 0 0 big-endian, 0x44 0x44 0 0 else. */
KOR_API void get_machine_stamp(unsigned char *stamp);

/* ---------------------------------------------------------------------
 * Entry-routine layer: generated from src/exported/exports.tbl by
 * tools/gen_exports.py. Handles are object addresses; texts may be NULL
 * (read as empty); a block of texts is followed by its element length; the
 * error flag may be NULL (the error is then in the error slot only).
 * ------------------------------------------------------------------- */
/* BEGIN GENERATED EXPORTS (tools/gen_exports.py; do not edit by hand) */
/** A new empty sequence database keeping frontend_ref; free it with kor_sequence_db_free. */
KOR_API void *kor_sequence_db_new(void *frontend_ref);
/** Frees a sequence database. */
KOR_API void kor_sequence_db_free(void *sdb);
/** The number of sequences the database holds. */
KOR_API int kor_sequence_db_nseq_get(void *sdb);
/** The code of sequence i (0-based) without trailing blanks, a new string (free it). */
KOR_API char *kor_sequence_db_code_get(void *sdb, int i);
/** Sets the code of sequence i (0-based), cut to 40 characters. */
KOR_API void kor_sequence_db_code_set(void *sdb, int i, const char *code);
/** The entry type of sequence i (0-based), "X" or "S" (empty when blank), a new string (free it). */
KOR_API char *kor_sequence_db_prottyp_get(void *sdb, int i);
/** Sets the entry type of sequence i (0-based) to the first character of the text (blank when empty). */
KOR_API void kor_sequence_db_prottyp_set(void *sdb, int i, const char *prottyp);
/** The residue-type code of residue j of sequence i (both 0-based), a signed byte. */
KOR_API int kor_sequence_db_restype_get(void *sdb, int i, int j);
/** Stores the low byte of restype as residue j of sequence i (both 0-based). */
KOR_API void kor_sequence_db_restype_set(void *sdb, int i, int j, int restype);
/** Reads a PIR, FASTA or binary database (all entries or a chain list; cleaning and a length window for text); *ierr 0 or 1. */
KOR_API void kor_sequence_db_read(void *sdb, void *libs, const char *chains_list,
                                  const char *seq_database_file, const char *seq_database_format,
                                  int clean_sequences, const int *minmax_db_seq_len, int *ierr);
/** Writes the database as PIR, FASTA (optionally with a chain list of its codes) or binary; *ierr 0 or 1. */
KOR_API void kor_sequence_db_write(void *sdb, void *libs, const char *search_chains_list,
                                   const char *seq_database_file, const char *seq_database_format,
                                   int *ierr);
/** Converts a PIR or FASTA database (cleaning, length window) to the binary file in one pass; the object ends with no sequences; *ierr 0 or 1. */
KOR_API void kor_sequence_db_convert(void *sdb, void *libs, const char *chains_list,
                                     const char *seq_database_file, const char *seq_database_format,
                                     const char *outfile, int clean_sequences,
                                     const int *minmax_db_seq_len, int *ierr);
/** Groups the sequences by identity (local alignment, identity over the shorter length) and writes the groups file and the representatives file; *ierr 0 or 1. */
KOR_API void kor_sequence_db_filter(void *sdb, void *libs, const float *gap_penalties_1d,
                                    float matrix_offset, const char *rr_file, int seqid_cut,
                                    int max_diff_res, const char *output_grp_file,
                                    const char *output_cod_file, int *ierr);
/** Searches the database for chains related to the alignment's one sequence (z-scores of shuffled alignments), logs the ranked chains and puts the groups of significant hits into the alignment; *ierr 0 or 1. */
KOR_API void kor_sequence_db_search(void *sdb, void *aln, void *io, void *libs,
                                    int search_randomizations, int search_top_list,
                                    int off_diagonal, int overhang, const float *gap_penalties_1d,
                                    const float *signif_cutoff, const char *rr_file,
                                    float matrix_offset, float fast_search_cutoff, int data_file,
                                    const char *search_group_list, const char *search_sort,
                                    const char *output, const char *alignment_features,
                                    const char *search_sequences_file, int local_alignment,
                                    int fast_search, int *ierr);
/** Writes each chain of the model that passes the filters of kor_chain_filter as a one-entry PIR or FASTA file <code>.chn in the current directory (the code from kor_chain_atom_file_and_code); *ierr 0 or 1. */
KOR_API void kor_make_chains(void *mdl, void *libs, const char *structure_file,
                             const char *allowed_types, float max_resolution, int min_length,
                             int max_nonstd, int trim, int min_std, const char *alignment_format,
                             int *ierr);
/** 1 when chain ic (0-based) of the sequence passes the length, residue, entry-type and resolution filters, else 0. */
KOR_API int kor_chain_filter(void *seq, int ic, const char *allowed_types, float max_resolution,
                             int min_length, int max_nonstd, int trim, int min_std);
/** The atom file name and the code of chain ic (0-based) from the structure file name, as new strings (free them). */
KOR_API void kor_chain_atom_file_and_code(void *seq, int ic, const char *structure_file,
                                          char **atom_file, char **code);
/** Appends chain ic (0-based) as one PIR or FASTA entry to the open file; *ierr 0 or 1. */
KOR_API void kor_chain_write(void *seq, void *cd, int ic, void *file, const char *atom_file,
                             const char *code, const char *comment, const char *format, int trim,
                             void *libs, int *ierr);
/** A new empty profile keeping frontend_ref; free it with kor_profile_free. */
KOR_API void *kor_profile_new(void *frontend_ref);
/** Frees a profile. */
KOR_API void kor_profile_free(void *prf);
/** The code of member i (0-based) as a new string (free it); NULL outside the member capacity. */
KOR_API char *kor_profile_code_get(void *prf, int i);
/** Sets the code of member i (0-based), cut to 40 characters. */
KOR_API void kor_profile_code_set(void *prf, int i, const char *code);
/** The entry type of member i (0-based), "X" structure or "S" sequence, as a new string (free it). */
KOR_API char *kor_profile_prottyp_get(void *prf, int i);
/** Sets the entry type of member i (0-based) to the first character of the text (a blank when empty). */
KOR_API void kor_profile_prottyp_set(void *prf, int i, const char *prottyp);
/** Reads a profile file: the binary form when format holds the word binary, else the text form; *ierr 0 or 1. */
KOR_API void kor_profile_read(void *prf, void *libs, const char *file, const char *format,
                              int *ierr);
/** Writes the profile as a TEXT or BINARY profile file (PROFILE_FORMAT); *ierr 0 or 1. */
KOR_API void kor_profile_write(void *prf, void *libs, const char *file, const char *format,
                               int *ierr);
/** Fills the profile from the alignment, one member per entry; *ierr 0 or 1. */
KOR_API void kor_profile_from_aln(void *aln, void *prf, void *libs, int *ierr);
/** Appends the profile's members to the alignment as entries; *ierr 0. */
KOR_API void kor_profile_to_aln(void *prf, void *aln, void *libs, int *ierr);
/** Builds the profile by iterated search of the sequence database (PSSM with pseudocounts, local alignment, E-values of the score-versus-length statistics); stores the settings in the profile first; *ierr 0 or 1. */
KOR_API void kor_profile_build(void *prf, void *sdb, void *libs, const float *gap_penalties_1d,
                               float matrix_offset, const char *rr_file, int n_prof_iterations,
                               float evalue_cutoff, float lambda, int check_distribution,
                               int write_scores, const char *scores_file, int insert_gaps,
                               int use_statistics, const char *pssm_weights_type, int write_pssm,
                               const char *pssm_file, int *ierr);
/** Scans the query profile against the listed profiles (or their PSSM database) and writes the aligned profile of every hit; *ierr 0 or 1. */
KOR_API void kor_profile_scan(void *prf, void *pssmdb, void *libs, const char *profile_list_file,
                              float matrix_offset, const char *profile_format, const char *rr_file,
                              const float *gap_penalties_1d, float lambda, float evalue_cutoff,
                              const char *aln_prefix, int use_pssmdb, int write_alnprof,
                              int write_scores, const char *scores_file,
                              const char *pssm_weights_type, int write_summary,
                              const char *summary_file, float score_offset, const char *score_type,
                              int *ierr);
/** A new empty SAXS data object; free it with kor_saxsdata_free. */
KOR_API void *kor_saxsdata_new(void);
/** Frees a SAXS data object. */
KOR_API void kor_saxsdata_free(void *saxsd);
/** A new empty density map object keeping frontend_ref; free it with kor_density_free. */
KOR_API void *kor_density_new(void *frontend_ref);
/** Frees a density map object. */
KOR_API void kor_density_free(void *den);
/** A new energy data record (the settings of an evaluation; layout in this header); free it with kor_energy_data_free. */
KOR_API void *kor_energy_data_new(void);
/** Frees an energy data record with its energy terms and callbacks. */
KOR_API void kor_energy_data_free(void *edat);
/** Puts the density map into the energy data, so the density term enters the objective function. */
KOR_API void kor_energy_data_density_set(void *edat, void *den);
/** Takes the density map out of the energy data. */
KOR_API void kor_energy_data_density_unset(void *edat);
/** Reads an EM density map (X-PLOR or MRC) into the density object, filters it and sets the model-density and score kinds; voxel size and resolution in A; *ierr 0 or 1. */
KOR_API void kor_density_read(void *den, const char *file, const char *em_density_format,
                              int em_map_size, const char *filter_type, float voxel_size,
                              float resolution, const float *filter_values,
                              const char *density_type, float origin_x, float origin_y,
                              float origin_z, const char *ccf_func_type, int *ierr);
/** The density restraint of the model against the map: the correlation into *value and its gradient to the model's atoms; *ierr 0 or 1. */
KOR_API void kor_density_forces(void *den, void *mdl, float *value, int *ierr);
/** Fits the structure files into the map by rotational and Monte Carlo translation search on a grid, keeping the best poses and writing them; *ierr 0 or 1. */
KOR_API void kor_density_grid_search(void *den, const char *em_file_format,
                                     int number_of_structures, const char *dock_order,
                                     const char *start_type, const char *translate_type,
                                     int number_of_steps, float angular_step, float temperature,
                                     int number_of_best_models, const char *output_file,
                                     const char *structure_files, int structure_files_len,
                                     int n_structure_files, const int *run_counts, int n_run_counts,
                                     int *ierr);
/** A new io data record (reading switches, directory list); free it with kor_io_data_free. */
KOR_API void *kor_io_data_new(void);
/** Frees an io data record with its directory list. */
KOR_API void kor_io_data_free(void *io);
/** A new libraries object keeping frontend_ref; fill it with kor_libraries_read_libs; free it with kor_libraries_free. */
KOR_API void *kor_libraries_new(void *frontend_ref);
/** Frees a libraries object. */
KOR_API void kor_libraries_free(void *libs);
/** A new group-restraints object keeping frontend_ref; free it with kor_group_restraints_free. */
KOR_API void *kor_group_restraints_new(void *frontend_ref);
/** Frees a group-restraints object. */
KOR_API void kor_group_restraints_free(void *gprsr);
/** A new PSSM database object keeping frontend_ref; free it with kor_pssmdbobj_free. */
KOR_API void *kor_pssmdbobj_new(void *frontend_ref);
/** Frees a PSSM database object. */
KOR_API void kor_pssmdbobj_free(void *pssmdb);
/** Writes the PSSMs of the listed profiles to a PSSM database file; *ierr 0 or 1. */
KOR_API void kor_pssmdb_make(void *libs, const char *profile_list_file, const char *profile_format,
                             const char *rr_file, float matrix_offset, float lambda,
                             const char *output_file, const char *pssm_weights_type, int *ierr);
/** Reads a PSSM database file (format text; any other format is refused); *ierr 0 or 1. */
KOR_API void kor_pssmdbobj_read(void *pssmdb, const char *file, const char *format, int *ierr);
/** A new empty alignment keeping value; free it with kor_alignment_free. */
KOR_API void *kor_alignment_new(void *value);
/** Frees an alignment. */
KOR_API void kor_alignment_free(void *aln);
/** The code of entry i (0-based) as a new string (free it); NULL outside the entries. */
KOR_API char *kor_alignment_codes_get(void *aln, int i);
/** The header line of entry i (0-based) as the library holds it, its ten fields as the PIR writer writes them, a new string (free it); NULL outside the entries. */
KOR_API char *kor_alignment_header_get(void *aln, int i);
/** The aligned row of entry i (0-based): one letter per position of the alignment (gaps "-", a chain break "/" in the gap after its chain's last residue), a new string (free it); NULL outside the entries. */
KOR_API char *kor_alignment_row_get(void *aln, int i);
/** Sets the code of entry i (0-based), cut to 40 characters. */
KOR_API void kor_alignment_codes_set(void *aln, int i, const char *code);
/** Comment line i (0-based) as a new string (free it); NULL outside the comments. */
KOR_API char *kor_alignment_comment_get(void *aln, int i);
/** Sets comment line i (0-based). */
KOR_API void kor_alignment_comment_set(void *aln, int i, const char *comment);
/** Sets the number of comment lines (grown or cut). */
KOR_API void kor_alignment_ncomment_set(void *aln, int n);
/** The 0-based index of the entry with the code, -1 when none has it. */
KOR_API int kor_alignment_find_code(void *aln, const char *code);
/** The handle of the aligned-sequence record of entry i (0-based); NULL outside the entries. */
KOR_API void *kor_alignment_alnsequence_get(void *aln, int i);
/** Deletes the entries inds[0..n-1] (0-based) from the alignment. */
KOR_API void kor_alnsequence_del(void *aln, const int *inds, int n_inds);
/** Inserts ngap gaps into the row of entry iseq (1-based) after its first ires residues; none after its last; bad arguments change nothing. */
KOR_API void kor_alnresidue_add_gaps(void *aln, int ires, int iseq, int ngap);
/** Removes the ngap gap positions of entry iseq (1-based) after its first ires residues; nothing when one holds a residue or lies past the end. */
KOR_API void kor_alnresidue_remove_gaps(void *aln, int ires, int iseq, int ngap);
/** 1 when entry i (0-based) holds its structure, else 0. */
KOR_API int kor_alnsequence_has_structure(void *aln, int i);
/** Checks that entry i (0-based) has the model's sequence; *ierr 0 or 1 (message). */
KOR_API void kor_alnsequence_check_model(void *aln, int i, void *mdl, void *libs, int *ierr);
/** Drops the structure of entry i (0-based); the next read reads its file again. */
KOR_API void kor_alnstructure_invalidate(void *aln, int i);
/** Reads the structure file of entry i (0-based) into the alignment; *ierr 0 or 1. */
KOR_API void kor_alnstructure_read(void *aln, int i, void *io, void *libs, int *ierr);
/** Writes coordinates cd with sequence seq as PDB records to the open file handle; *ierr 0 or 1. */
KOR_API void kor_alnstructure_write(void *cd, void *seq, void *file, void *libs, int *ierr);
/** The next insertion at or after position pos (0-based) of minlen..maxlen positions, widened by ext: *first, *last. */
KOR_API void kor_alignment_next_insert(void *aln, int pos, int *next_pos, int *first, int *last,
                                       int minlen, int maxlen, int ext);
/** The next deletion at or after position pos (0-based), widened by ext: *first, *last, *next_pos. */
KOR_API void kor_alignment_next_delete(void *aln, int pos, int *next_pos, int *first, int *last,
                                       int ext);
/** Edits the aligned positions of the edit entries by the base entries (overhang, minbase); *ierr 0 or 1. */
KOR_API void kor_alignment_edit(void *aln, void *io, void *libs, int overhang,
                                const char *edit_codes, int edit_codes_len, int n_edit,
                                const char *base_codes, int base_codes_len, int n_base, int minbase,
                                int *ierr);
/** Reads the entries with the codes (block of texts; "all") from the file in format; *end_of_file, *ierr. */
KOR_API void kor_alignment_read(void *aln, void *io, void *libs, const char *codes, int codes_len,
                                int n_codes, const char *atom_files, int atom_files_len,
                                int n_atom_files, const char *file, int remove_gaps,
                                const char *format, int *end_of_file, int *ierr);
/** Reads the next entry from the open file handle in format; *end_of_file 1 at the end; *ierr. */
KOR_API void kor_alignment_read_one(void *aln, void *file, void *io, void *libs, int remove_gaps,
                                    const char *format, int *end_of_file, int *ierr);
/** Writes the alignment to the open file handle in format (PIR, FASTA, PAP, ...); *ierr 0 or 1. */
KOR_API void kor_alignment_write(void *aln, void *libs, void *file, const char *format,
                                 const char *features, int block_size, int block_compare,
                                 int *ierr);
/** Appends the model as a structure entry of the alignment with its code and atom file name. */
KOR_API void kor_alignment_append_model(void *aln, void *mdl, void *libs, const char *atom_file,
                                        const char *code);
/** Appends a sequence entry from one-letter codes; *ierr 0 or 1. */
KOR_API void kor_alignment_append_sequence(void *aln, const char *sequence, void *libs, int *ierr);
/** Removes every entry and comment of the alignment. */
KOR_API void kor_alignment_clear(void *aln);
/** Adds the structure files root + middle + number + suffix for the ranges (5 values: the first and last numbers of two ranges, then how many entries before the last one the new entries start) to the alignment; *ierr 0 or 1. */
KOR_API void kor_top_expand_alignment(void *aln, const int *ranges, const char *root,
                                      const char *middle, const char *suffix, int *ierr);
/** Aligns the alignment's sequences (or blocks) by dynamic programming with the residue-residue matrix and gap_penalties_1d (opening, extension); *ierr 0 or 1. */
KOR_API void kor_align(void *aln, void *libs, int off_diagonal, int local_alignment,
                       float matrix_offset, const float *gap_penalties_1d, int read_weights,
                       int write_weights, int n_subopt, float subopt_offset, int weigh_sequences,
                       float pcount, const char *align_what, const char *weights_type,
                       const char *input_weights_file, const char *output_weights_file,
                       const char *rr_file, int overhang, int align_block, int *ierr);
/** Aligns the sequences to the structures with gap penalties that follow the template's structure (gap_penalties_1d 2 values, gap_penalties_2d 9, fix_offsets 5); *ierr 0 or 1. */
KOR_API void kor_align2d(void *aln, void *io, void *libs, int overhang, int align_block,
                         const char *rr_file, const char *align_what, int off_diagonal,
                         int maximal_gap_length, int local_alignment, float matrix_offset,
                         const float *gap_penalties_1d, const float *gap_penalties_2d,
                         int surface_type, int gap_function, const float *fix_offsets,
                         int read_weights, int write_weights, const char *input_weights_file,
                         const char *output_weights_file, int n_subopt, float subopt_offset,
                         int read_profile_weights, const char *profile_weights_file,
                         int write_gapdst, const char *gapdst_file, int weigh_sequences,
                         float pcount, const char *weights_type, int *ierr);
/** Aligns the structures by their coordinates (gap_penalties_3d in A), with a least-squares fit when fit is 1; *ierr 0 or 1. */
KOR_API void kor_align3d(void *aln, void *io, void *libs, int off_diagonal, int overhang,
                         int local_alignment, float matrix_offset, const float *gap_penalties_3d,
                         int fit, const char *fit_atoms, int align3d_trf, const char *output,
                         int extra_starts, int *ierr);
/** Aligns the alignment's blocks to a consensus of their sequences with gap_penalties_1d; *ierr 0 or 1. */
KOR_API void kor_alignment_consensus(void *aln, void *libs, int align_block,
                                     const float *gap_penalties_1d, int read_weights,
                                     int write_weights, int weigh_sequences,
                                     const char *input_weights_file,
                                     const char *output_weights_file, const char *weights_type,
                                     float pcount, int *ierr);
/** Progressive multiple alignment of the alignment's sequences with the residue-residue matrix of rr_file; *ierr 0 or 1. */
KOR_API void kor_malign(void *aln, void *libs, const char *rr_file, int off_diagonal,
                        int local_alignment, float matrix_offset, int overhang, int align_block,
                        const float *gap_penalties_1d, int *ierr);
/** Multiple alignment of the alignment's entries by their weighted sequence, profile and structure features, in a pairwise step, progressively or along a guide tree; writes the alignment score and, with OUTPUT QUALITY, the quality score (%) (gap_penalties_1d 2 values, gap_penalties_2d 8, gap_penalties_3d 2, feature_weights 6, fix_offsets 5); *ierr 0 or 1. */
KOR_API void kor_qalign(void *aln, void *io, void *libs, const char *residue_alphabet, int no_ter,
                        int overhang, int off_diagonal, float matrix_offset,
                        const float *gap_penalties_1d, const float *gap_penalties_2d,
                        const float *gap_penalties_3d, const float *feature_weights,
                        float rms_cutoff, int fit, int accessibility_setting, int fit_on_first,
                        int gap_function, int block_size, int maximal_gap_length,
                        const char *align_what, int read_seq_feature, int write_seq_feature,
                        const char *seq_feature_infile, const char *seq_feature_outfile,
                        int weigh_sequences, float pcount, const float *fix_offsets,
                        int scale_pssm_by_rr, const char *comparison_type,
                        const char *matrix_comparison, const char *alignment_type,
                        const char *edit_file_ext, int edit_file_ext_len, const char *weights_type,
                        float *alignment_score, int similarity_matrices,
                        const char *background_file, const char *input_weights_file,
                        const char *tree_file, float scale_lambda, int auto_overhang,
                        float auto_overhang_factor, int auto_overhang_limit, int local_alignment,
                        int improve_alignment, const char *fit_atoms, const char *output,
                        int write_whole_pdb, int current_directory, int write_fit, int fit_pdbnam,
                        const char *rr_file, int n_subopt, float subopt_offset, int align3d_trf,
                        int normalize_pp_scores, float gap_gap_score, float gap_residue_score,
                        float *quality_score, int window_size, float structure_matrix_offset,
                        int *ierr);
/** A new empty model keeping value; free it with kor_model_free. */
KOR_API void *kor_model_new(void *value);
/** Frees a model with its restraints, topology and schedule. */
KOR_API void kor_model_free(void *mdl);
/** A new molecular-dynamics optimizer keeping value; free it with kor_md_optimizer_free. */
KOR_API void *kor_md_optimizer_new(void *value);
/** Frees a molecular-dynamics optimizer with its actions. */
KOR_API void kor_md_optimizer_free(void *opt);
/** A new conjugate-gradient optimizer keeping value; free it with kor_cg_optimizer_free. */
KOR_API void *kor_cg_optimizer_new(void *value);
/** Frees a conjugate-gradient optimizer with its actions. */
KOR_API void kor_cg_optimizer_free(void *opt);
/** A new quasi-Newton optimizer keeping value; free it with kor_qn_optimizer_free. */
KOR_API void *kor_qn_optimizer_new(void *value);
/** Frees a quasi-Newton optimizer with its actions. */
KOR_API void kor_qn_optimizer_free(void *opt);
/** A new state optimizer (the front end's own minimizer) keeping value; free it with kor_state_optimizer_free. */
KOR_API void *kor_state_optimizer_new(void *value);
/** Frees a state optimizer; the model stays. */
KOR_API void kor_state_optimizer_free(void *opt);
/** Conjugate gradients on the selected atoms (shift A, evaluations); *result the objective (kcal/mol); *ierr. */
KOR_API void kor_cg_optimize(void *opt, void *mdl, void *edat, void *libs, const int *inds,
                             int n_inds, float min_atom_shift, int max_iterations,
                             const int *residue_span_range, const char *output, float *result,
                             int *ierr);
/** Quasi-Newton minimization on the selected atoms (shifts A, evaluations); *result the objective; *ierr. */
KOR_API void kor_qn_optimize(void *opt, void *mdl, void *edat, void *libs, const int *inds,
                             int n_inds, float min_atom_shift, float max_atom_shift,
                             int max_iterations, const int *residue_span_range, const char *output,
                             float *result, int *ierr);
/** Molecular dynamics of the selected atoms (K, fs, A per step); *result the objective (kcal/mol); *ierr. */
KOR_API void kor_md_optimize(void *opt, void *mdl, void *edat, void *libs, const int *inds,
                             int n_inds, int init_velocities, float temperature, float md_time_step,
                             float cap_atom_shift, int equilibrate, int max_iterations,
                             const int *residue_span_range, const char *md_return,
                             float guide_factor, float guide_time, float friction,
                             const char *output, float *result, int *ierr);
/** The guide force of atom index (0-based) while guided dynamics runs; 0.0 otherwise. */
KOR_API void kor_md_optimizer_guide_f_get(void *opt, int index, float *x, float *y, float *z);
/** How the optimizer's last run ended: a KOR_OPTIMIZER_ code (converged, at its limit, ...; -1 failed). */
KOR_API int kor_optimizer_status_get(void *opt);
/** Starts the state optimizer on the selected atoms of the model (state = their coordinates); *ierr 0 or 1. */
KOR_API void kor_state_optimizer_start(void *opt, void *mdl, void *libs, void *edat,
                                       const int *inds, int n, int *ierr);
/** The current state (coordinates of the free atoms, then rigid bodies) as a new array of *n floats (free it). */
KOR_API void kor_state_optimizer_state_get(void *opt, float **state, int *n);
/** Moves the model to the state of n values (the optimizer's state length); *ierr 0 or 1. */
KOR_API void kor_state_optimizer_state_set(void *opt, void *edat, const float *state, int n,
                                           int *ierr);
/** The objective (kcal/mol) at the state into *value and its gradient as a new array (free it); *ierr. */
KOR_API void kor_state_optimizer_energy(void *opt, void *edat, const float *state, int n,
                                        float *value, float **gradient, int *ngrad, void *libs,
                                        int *ierr);
/** The objective (kcal/mol) at the state, without gradient; *ierr 0 or 1. */
KOR_API float kor_state_optimizer_energy_only(void *opt, void *edat, const float *state, int n,
                                              void *libs, int *ierr);
/** Counts one step of the front end's minimizer and runs the optimizer's actions; *ierr. */
KOR_API void kor_state_optimizer_next_step(void *opt, int *ierr);
/** Ends the front end's run: final actions, selections released; *ierr. */
KOR_API void kor_state_optimizer_finish(void *opt, int *ierr);
/** The address of the model's schedule (a kor_schedule record, read and written in place). */
KOR_API void *kor_model_schedule_pt(void *mdl);
/** The residue range of the schedule's current step (undefined entries of residue_range keep it); *ierr. */
KOR_API void kor_schedule_update(void *sched, const int *residue_range, int *first, int *last,
                                 int *ierr);
/** Puts a current step outside the schedule's steps back to its last step (a warning); *ierr 1 only for a schedule without steps. */
KOR_API void kor_schedule_check(void *sched, int *ierr);
/** The optimizer code of the schedule's current step. */
KOR_API int kor_schedule_optimizer_get(void *sched);
/** Reads the model's schedule from the file, factors times schedule_scale (one per group); *ierr 0 or 1. */
KOR_API void kor_top_read_schedule(void *mdl, const char *file, const float *schedule_scale,
                                   int n_schedule_scale, int *ierr);
/** Makes the model's schedule number of the schedule library, factors times schedule_scale; *ierr 0 or 1. */
KOR_API void kor_top_make_schedule(void *mdl, int number, const int *residue_span_range,
                                   const float *schedule_scale, int n_schedule_scale, int *ierr);
/** Writes the model's schedule to the file in the directory; *ierr 0 or 1. */
KOR_API void kor_top_write_schedule(void *mdl, const char *file, const char *directory, int *ierr);
/** The older script's optimization (method 1 conjugate gradients, 3 dynamics); *value the objective; *ierr. */
KOR_API void kor_top_optimize(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                              int method, int init_velocities, float temperature,
                              float md_time_step, float min_atom_shift, float cap_atom_shift,
                              int trace_interval, int equilibrate, int max_iterations,
                              const int *residue_span_range, const char *md_return,
                              const char *output, float *value, int *ierr);
/** Opens a DCD trajectory of the moving atoms (1-based); *unit its unit, *status 0 or an error. */
KOR_API void kor_traj_write_header(void *mdl, const char *file, int header, const int *moving,
                                   int n_moving, int *unit, int *status);
/** Writes the current coordinates of the moving atoms as one set of the trajectory unit. */
KOR_API void kor_traj_write_set(void *mdl, const int *moving, int n_moving, int unit);
/** Closes the trajectory unit. */
KOR_API void kor_traj_close(int unit);
/** The atoms (new array of *n 1-based indices, free it) and scale factor of rigid body index (0-based). */
KOR_API void kor_rigid_body_get(void *mdl, int index, int **atoms, int *n, float *scale);
/** Sets the atoms (1-based) and scale factor of rigid body index (0-based). */
KOR_API void kor_rigid_body_set(void *mdl, int index, const int *atoms, int n, float scale);
/** The number of rigid bodies of the model. */
KOR_API int kor_model_nrigid_get(void *mdl);
/** Sets the number of rigid bodies of the model (new ones empty). */
KOR_API void kor_model_nrigid_set(void *mdl, int n);
/** Starts the library (once-per-process part, then every start): libs.lib, catalogue, fixed libraries; *ierr 0 or 1. */
KOR_API void kor_start(int *ierr);
/** Reads libs.lib before kor_start; *libdir and *dynlibdir get new strings (free them); a count below 2 ends the process. */
KOR_API void kor_init_cmdline(int argc, char **libdir, char **dynlibdir, int *ierr);
/** Ends the run normally and the process with status 0; never returns. */
KOR_API void kor_end(void);
/** The include directory of libs.lib as a new string (free it). */
KOR_API char *kor_incdir_get(void);
/** The dynamic-library directory, "/" and the executable type, as a new string (free it). */
KOR_API char *kor_dynlibdir_get(void);
/** The value of the feature of the atoms (1-based; A or radians); *ierr 0 or 1. */
KOR_API float kor_feature_eval(void *mdl, const int *atoms, int n_atoms, int feature_type,
                               int *ierr);
/** The derivatives of the feature of the atoms at value into dx, dy, dz (one per atom); *ierr 0 or 1. */
KOR_API void kor_feature_deriv(void *mdl, const int *atoms, int n_atoms, int feature_type,
                               float value, float *dx, float *dy, float *dz, int *ierr);
/** value1 - value2 of the feature type (angles: the periodic difference, radians); *ierr 0 or 1. */
KOR_API float kor_feature_delta(float value1, float value2, int feature_type, int *ierr);
/** 1 when the feature type is an angle, else 0; *ierr 1 for an unknown type. */
KOR_API int kor_feature_isangle(int feature_type, int *ierr);
/** Recomputes the position of pseudo atom atom (1-based model atom); *ierr 0 or 1. */
KOR_API void kor_pseudo_atom_update(void *mdl, int atom, int *ierr);
/** The type and defining atoms (new array of *n, free it) of pseudo atom index (0-based). */
KOR_API void kor_pseudo_atom_get(void *mdl, int index, int *type, int **atoms, int *n);
/** Appends a pseudo atom of the type defined by the atoms (1-based); returns its 1-based atom number. */
KOR_API int kor_pseudo_atom_append(void *mdl, int type, const int *atoms, int n);
/** Excluded pair index (0-based) as a new array of *n = 2 atom numbers (free it). */
KOR_API void kor_excluded_pair_get(void *mdl, int index, int **pair, int *n);
/** Sets excluded pair index (0-based) to the two atom numbers (1-based). */
KOR_API void kor_excluded_pair_set(void *mdl, int index, const int *pair);
/** The number of excluded atom pairs of the model. */
KOR_API int kor_model_nexcl_get(void *mdl);
/** Sets the number of excluded atom pairs of the model. */
KOR_API void kor_model_nexcl_set(void *mdl, int n);
/** The objective (kcal/mol) of the selected atoms into *value, one scale factor per group; *ierr 0 or 1. */
KOR_API void kor_selection_objfunc(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                                   const int *residue_span_range, float *value,
                                   const float *schedule_scale, int n_schedule_scale, int *ierr);
/** The energy report of the selected atoms; *value the objective, *terms per group (new array, free it); *ierr. */
KOR_API void kor_energy(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                        int dmin_plot, int normalize_by_restraints, const int *residue_span_range,
                        const char *output, const char *file, int smoothing_residues, float *value,
                        const float *viol_report_cut, int n_viol_report_cut,
                        const float *viol_report_cut2, int n_viol_report_cut2,
                        const float *schedule_scale, int n_schedule_scale, float **terms,
                        int *n_terms, int *ierr);
/** Writes the symmetry-breaking report of the model's symmetry pairs beyond cutoff (A) to the run log. */
KOR_API void kor_symmetry_report(void *mdl, float cutoff);
/** Compares analytic and numerical derivatives of the objective; *n_deviations variables reported; *ierr. */
KOR_API void kor_debug_function(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                                const int *residue_span_range, const float *settings, int detailed,
                                const float *schedule_scale, int n_schedule_scale,
                                int *n_deviations, int *ierr);
/** The energy or violation profile of a restraint group per residue (new arrays, free them) and RMS values. */
KOR_API void kor_rms_profile(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                             const int *residue_span_range, int energy_profile,
                             int violation_profile, int group, const float *schedule_scale,
                             int n_schedule_scale, float **profile, int *n_profile, int **counts,
                             int *n_counts, float *rms_vmin, float *rms_vheavy, int *ierr);
/** The atoms within radius (A) of violated restraints as a new array of *n_out (free it); *ierr. */
KOR_API void kor_selection_hot_atoms(void *mdl, void *edat, void *libs, const int *inds, int n_inds,
                                     int **out, int *n_out, const int *residue_span_range,
                                     float radius, const float *viol_report_cut,
                                     int n_viol_report_cut, const float *schedule_scale,
                                     int n_schedule_scale, int *ierr);
/** Reads the residue-type library file and the per-environment libraries of libs.lib; *ierr 0 or 1. */
KOR_API void kor_libraries_read_libs(void *libs, const char *file, int *ierr);
/** The seed word of the libraries' random numbers. */
KOR_API int kor_libraries_rand_seed_get(void *libs);
/** Sets the seed and draws 200 numbers; seeds S and -S give one sequence. */
KOR_API void kor_libraries_rand_seed_set(void *libs, int seed);
/** The next uniform random number, in [0, 1), of the libraries. */
KOR_API float kor_random_number(void *libs);
/** Advances the libraries' random numbers by 50 n draws. */
KOR_API void kor_random_perturb(void *libs, int n);
/** Reads a residue-type library file into the libraries; *ierr 0 or 1. */
KOR_API void kor_read_restyp_lib(void *libs, const char *file, int *ierr);
/** The CHARMM name of residue type type (1-based) as a new string (free it). */
KOR_API char *kor_residue_name_from_type(int type, void *libs);
/** The PDB name of residue type type (1-based) as a new string (free it). */
KOR_API char *kor_residue_pdbnam_from_type(int type, void *libs);
/** The one-letter code of residue type type (1-based) as a new string (free it). */
KOR_API char *kor_residue_code_from_type(int type, void *libs);
/** 1 when residue type type (1-based) is a hetero group, else 0. */
KOR_API int kor_residue_is_hetatm(int type, void *libs);
/** The residue type (1-based) of a CHARMM name, 0 when none. */
KOR_API int kor_residue_type_from_name(const char *name, void *libs);
/** The residue type (1-based) of a PDB name, 0 when none. */
KOR_API int kor_residue_type_from_pdbnam(const char *pdbnam, void *libs);
/** The residue type (1-based) of a one-letter code, 0 when none. */
KOR_API int kor_residue_type_from_code(const char *code, void *libs);
/** Reads a structure file (PDB, CHARMM, UHBD) in the residue range into the model; *ierr 0 or 1. */
KOR_API void kor_model_read(void *mdl, void *io, void *libs, const char *file, const char *format,
                            const char *range, int range_len, int *ierr);
/** Writes the model's atoms (1-based list, or all) in format to the open file handle; *ierr 0 or 1. */
KOR_API void kor_model_write(void *mdl, void *libs, const int *atoms, int natoms, void *file,
                             const char *format, int noter, int whole, int *ierr);
/** Sets the free text written in the header of the model's files (a null text clears it). */
KOR_API void kor_model_remark_set(void *mdl, const char *remark);
/** Writes per-model data files (e.g. "PSA" accessibility in A^2, "DIH", "HBONDS") under root; *ierr. */
KOR_API void kor_model_write_data(void *mdl, void *edat, void *libs, int surftyp, float dnlim,
                                  int ioutput, const char *output, const char *root, float probe,
                                  float step, const char *hbond_lib, int *ierr);
/** Writes the molecular volume (A^3) of the model's atoms, averaged over nsteps shifted grids of grid_unit A, to file (".cav" appended); *ierr 0 or 1. */
KOR_API void kor_volume(void *mdl, void *edat, void *libs, const char *file, const char *output,
                        float grid_unit, int nsteps, int orient, int *ierr);
/** Finds the model's cavities on a grid of grid_unit A with a probe of probe_radius A and writes their volumes (A^3) and records to file; *ierr 0 or 1. */
KOR_API void kor_volume_cavity(void *mdl, void *edat, void *libs, const char *file,
                               const char *output, float grid_unit, int nsteps, float probe_radius,
                               float short_cutoff, float long_cutoff, float volume_limit,
                               float distance_limit, int orient, int closure, int *ierr);
/** Builds the coordinates of the model's atoms without them (method INTERNAL_COORDINATES, ...); *ierr. */
KOR_API void kor_model_build(void *mdl, void *libs, const char *method, int initialize, int *ierr);
/** Copies the coordinates of the aligned template atoms into the model; *ierr 0 or 1. */
KOR_API void kor_transfer_xyz(void *mdl, void *aln, void *io, void *libs, float cluster_cut,
                              const char *cluster_method, int *ierr);
/** The address of the model's coordinates record (natm first), for the accessors. */
KOR_API void *kor_model_coordinates_pt(void *mdl);
/** The address of the model's sequence record (nres first), for the accessors. */
KOR_API void *kor_model_sequence_pt(void *mdl);
/** The centre (mean coordinates, A) of the selected atoms (1-based) into *x, *y, *z. */
KOR_API void kor_selection_com_get(void *mdl, const int *inds, int n_inds, float *x, float *y,
                                   float *z);
/** Moves the selected atoms (1-based) by the vector (3 values, A). */
KOR_API void kor_selection_translate(void *mdl, const int *inds, int n_inds, const float *vector);
/** Turns the selected atoms by angle (degrees) about the line through the origin along the axis (3 values). */
KOR_API void kor_selection_rotate_axis(void *mdl, const int *inds, int n_inds, const float *axis,
                                       float angle);
/** Applies the 3x3 matrix (9 values) to the selected atoms (1-based). */
KOR_API void kor_selection_transform(void *mdl, const int *inds, int n_inds, const float *matrix);
/** Every real atom of the model as a new array of *n_out 1-based indices (free it). */
KOR_API void kor_selection_all(void *mdl, int **out, int *n_out);
/** The atoms within radius (A) of x, y, z as a new array of 1-based indices (free it). */
KOR_API void kor_selection_sphere(void *mdl, float x, float y, float z, float radius, int **out,
                                  int *n_out);
/** The selected atoms whose names are among names (blank-separated) as a new array (free it). */
KOR_API void kor_selection_atom_types(void *mdl, const int *inds, int n_inds, const char *names,
                                      int **out, int *n_out);
/** The selected atoms of residues whose names are among names as a new array (free it). */
KOR_API void kor_selection_residue_types(void *mdl, const int *inds, int n_inds, const char *names,
                                         int **out, int *n_out, void *libs);
/** The selected atoms of hetero residues as a new array (free it). */
KOR_API void kor_selection_het_residues(void *mdl, const int *inds, int n_inds, int **out,
                                        int *n_out, void *libs);
/** The selected atoms of water residues as a new array (free it). */
KOR_API void kor_selection_water_residues(void *mdl, const int *inds, int n_inds, int **out,
                                          int *n_out, void *libs);
/** The selected atoms of residues without topology as a new array (free it). */
KOR_API void kor_selection_no_topology(void *mdl, const int *inds, int n_inds, int **out,
                                       int *n_out, void *libs);
/** The selected atoms of standard residues as a new array (free it). */
KOR_API void kor_selection_std_residues(void *mdl, const int *inds, int n_inds, int **out,
                                        int *n_out, void *libs);
/** The selected atoms whose coordinates are defined as a new array (free it). */
KOR_API void kor_selection_defined(void *mdl, const int *inds, int n_inds, int **out, int *n_out);
/** Renames equivalent atoms of the model to the IUPAC convention; *ierr 0 or 1. */
KOR_API void kor_model_to_iupac(void *mdl, void *libs, int *ierr);
/** Moves the model to its principal axes; rotation (9) and translation (3) receive the move; *ierr. */
KOR_API void kor_model_orient(void *mdl, float *rotation, float *translation, int *ierr);
/** Gives the chains the identifiers (block of n texts) and residue numbers from starts; *ierr 0 or 1. */
KOR_API void kor_model_rename_segments(void *mdl, const char *ids, int ids_len, int n_ids,
                                       const int *starts, int n_starts, int *ierr);
/** Puts the model's atoms in the order of the topology library; *ierr 0 or 1. */
KOR_API void kor_model_reorder_atoms(void *mdl, void *libs, int *ierr);
/** Makes the coordinates of the selected atoms (1-based) undefined. */
KOR_API void kor_selection_unbuild(void *mdl, const int *inds, int n_inds);
/** Turns (or randomizes, by change) the named dihedrals of the selected atoms by deviation (degrees); *ierr. */
KOR_API void kor_rotate_dihedrals(void *mdl, void *libs, const int *inds, int n_inds,
                                  float deviation, const char *change, const char *dihedrals,
                                  int dihedrals_len, int n_dihedrals, int *ierr);
/** Moves each selected atom (1-based) at random by up to deviation (A, finite) along each axis; *ierr. */
KOR_API void kor_randomize_xyz(void *mdl, void *libs, const int *inds, int n_inds, float deviation,
                               int *ierr);
/** The first residue at or after start (1-based) named resname with the atoms at their offsets; new array. */
KOR_API void kor_model_find_atoms(void *mdl, const char *resname, const char *atom_names,
                                  int atom_names_len, int n_names, const int *offsets,
                                  int n_offsets, int start, int *found, int **atoms, int *count,
                                  void *libs);
/** The first residue at or after start with dihedral 1..9 defined: *found, its 4 atoms as a new array. */
KOR_API void kor_model_find_dihedrals(void *mdl, const char *resname, int dihedral, int start,
                                      int *found, int **atoms, int *count, void *libs);
/** Marks (B-factor 1) a compact patch of size atoms with accessibility above threshold; *ierr 0 or 1. */
KOR_API void kor_model_make_region(void *mdl, void *libs, float threshold, int size, int *ierr);
/** Copies residue numbers and chain identifiers from the source model along the alignment; *ierr. */
KOR_API void kor_model_res_num_from(void *mdl, void *source, void *aln, void *libs, int *ierr);
/** Sets the B-factors of the model's atoms from the alignment (two entries, the model first); *ierr. */
KOR_API void kor_model_color(void *mdl, void *aln, int *ierr);
/** The older script's atom picking (slab 5 values, widen and insertion 2 each, each NULL for none): the picked atoms as a new array of *n_out (free it); *ierr. */
KOR_API void kor_top_pick_atoms(void *mdl, void *aln, void *libs, const int *inds, int n_inds,
                                int **out, int *n_out, int set, float radius, const float *slab,
                                const int *widen, const int *insertion, const char *res_types,
                                const char *atom_types, const char *mode, const char *search,
                                const char *status, const char *scope, const char *centre,
                                int centre_len, const char *range, int range_len, int *ierr);
/** Superposes the model on mdl2 by the aligned atoms (1-based list, or all), with optional refinement; the RMS deviations (A) before and after into the out arguments; *ierr 0 or 1. */
KOR_API void kor_superpose(void *mdl, void *mdl2, void *aln, void *libs, const int *inds,
                           int n_inds, const char *swap_residue_types, const char *cutoff_atom,
                           float cutoff_atom_distance, int refine_equivalences, int do_fit,
                           int local_refinement, float distance_cutoff, float *rms_before,
                           float *rms_after, float *drms, float *rotation, float *translation,
                           int *n_equiv_pos, int *n_equiv_dist, int *n_cut_pos, int *n_cut_dist,
                           float *cut_rms, float *cut_drms, int *ierr);
/** The RMS deviation (A) of the main-chain atoms (N, CA, C, O) of the model and mdl2 (same residues) after their best superposition by a rotation, into *rmsd; *ierr 0 or 1. */
KOR_API void kor_model_fast_rmsd(void *mdl, void *mdl2, float *rmsd, int *ierr);
/** Multiple structure alignment: superposes the alignment's structures on a common framework and realigns them by their distances (gap_penalties_3d in A), round by round; *ierr 0 or 1. */
KOR_API void kor_malign3d(void *aln, void *io, void *libs, int off_diagonal, int overhang,
                          int local_alignment, float matrix_offset, const float *gap_penalties_3d,
                          int improve_alignment, const char *fit_atoms, const char *output,
                          int write_whole_pdb, int current_directory, int write_fit,
                          const char *edit_file_ext, int edit_file_ext_len, int *ierr);
/** Compares the aligned structures (RMS and distance deviations in A, after a fit when fit is 1) and writes the comparison to output; *ierr 0 or 1. */
KOR_API void kor_compare_structures(void *aln, void *edat, void *io, void *libs, int selector,
                                    int fit, const char *fit_atoms, const char *matrix_file,
                                    const char *output, int plot, int refine, const float *cutoffs,
                                    const char *varatom, int *ierr);
/** Writes a description of every entry of the alignment to the log (cysteines, charged residues and net charge, disulfides and peptide bonds of structures); *ierr 0 or 1. */
KOR_API void kor_alignment_describe(void *aln, void *io, void *libs, int *ierr);
/** Superposes every pair of templates on their CA atoms and lists the aligned CA pairs farther apart than cutoff (A); the count of rows into *count; *ierr 0 or 1. */
KOR_API void kor_alignment_check_structures(void *aln, void *io, void *libs, float cutoff,
                                            int *count, int *ierr);
/** Lists the consecutive target residues whose aligned template CA atoms are farther apart than cutoff (A); the count of rows into *count; *ierr 0 or 1. */
KOR_API void kor_alignment_check_seqstruc(void *aln, void *io, void *libs, float cutoff, int *count,
                                          int *ierr);
/** Writes the table of pairwise sequence identities (%) of the alignment's entries to file; *ierr 0 or 1. */
KOR_API void kor_id_table(void *aln, const char *file, int *ierr);
/** Scores every pair of the alignment's entries with the matrix of rr_file, writes the pair scores to matrix_file and the per-position variability to variability_file and, a tenth of it, to the B-iso of the model residues of entry 0 (scores: not used; the gap scores are the matrix file's); *ierr 0 or 1. */
KOR_API void kor_compare_sequences(void *aln, void *mdl, const float *scores, const char *rr_file,
                                   const char *matrix_file, const char *variability_file,
                                   int allowed_gaps, void *libs, int *ierr);
/** The percentage of the reference alignment's residue pairs that the alignment reproduces exactly into *result (report in the log); *ierr 0 or 1. */
KOR_API void kor_alignment_compare_with(void *aln, void *ref, float *result, int *ierr);
/** Copies the predicted secondary structure and its confidence of entry (0-based) to every entry, position by position. */
KOR_API void kor_transfer_res_prop(void *aln, int entry);
/** Writes, for the residue range, each residue's index with its residue number, chain and name in the coordinate file, to file; *ierr 0 or 1. */
KOR_API void kor_top_write_pdb_xref(void *mdl, void *libs, const char *file, const char *range,
                                    int range_len, int *ierr);
/** The address of a template structure's coordinates record, for the accessors. */
KOR_API void *kor_structure_coordinates_pt(void *struc);
/** The name of atom i (0-based) as a new string (free it); NULL outside the atoms. */
KOR_API char *kor_coordinates_atmnam_get(void *cd, int i);
/** The residue number text of residue i (0-based) as a new string (free it); NULL outside. */
KOR_API char *kor_coordinates_resnum_get(void *cd, int i);
/** Sets the residue number text of residue i (0-based). */
KOR_API void kor_coordinates_resnum_set(void *cd, int i, const char *resnum);
/** The 1-based index of the residue of the specifier NUMBER[:CHAIN], 0 when none. */
KOR_API int kor_coordinates_find_residue(void *cd, void *seq, const char *spec);
/** The 1-based index of the atom of the specifier NAME:NUMBER[:CHAIN], 0 when none; *ierr. */
KOR_API int kor_coordinates_find_atom(void *cd, void *seq, const char *spec, int *ierr);
/** The 1-based index of the named atom of residue r (0-based; "+NAME", "-NAME": neighbours), 0 when none. */
KOR_API int kor_residue_find_atom(void *cd, void *seq, int r, const char *name);
/** The atom type of atom i (0-based), counted from 1 (kor_atom_name_from_type takes one less); 0 and *ierr 1 when the atom or its type is not found. */
KOR_API int kor_coordinates_atom_type_get(void *cd, void *seq, int i, void *libs, int *ierr);
/** The name of atom type t (0-based) as a new string (free it); NULL and *ierr 1 outside. */
KOR_API char *kor_atom_name_from_type(int t, void *libs, int *ierr);
/** 1 when the atom name is a hydrogen's, else 0. */
KOR_API int kor_atom_is_hydrogen(const char *name);
/** The identifier of chain i (0-based) as a new string (free it); NULL outside the chains. */
KOR_API char *kor_sequence_segid_get(void *seq, int i);
/** Sets the identifier of chain i (0-based). */
KOR_API void kor_sequence_segid_set(void *seq, int i, const char *segid);
/** The 0-based chain of residue r (0-based), -1 when none. */
KOR_API int kor_sequence_chain_for_res(void *seq, int r);
/** The 1-based chain whose identifier is chain, 0 when none. */
KOR_API int kor_sequence_find_chain(const char *chain, void *seq);
/** Residue range entry i (0-based) as "NUMBER:CHAIN", a new string (free it). */
KOR_API char *kor_sequence_rng_get(void *seq, int i);
/** Sets residue range entry i (0-based) from a specifier NUMBER[:CHAIN]. */
KOR_API void kor_sequence_rng_set(void *seq, int i, const char *spec);
/** The handle of the sequence record of entry i (0-based); NULL outside the entries. */
KOR_API void *kor_alignment_sequence_get(void *aln, int i);
/** The handle of the structure record of entry i (0-based); NULL outside the entries. */
KOR_API void *kor_alignment_structure_get(void *aln, int i);
/** Dihedral type (1..9) of residue index (0-based) in degrees; -999 undefined; *ierr. */
KOR_API float kor_coordinates_dihedral_get(void *cd, void *seq, void *libs, int type, int index,
                                           int *ierr);
/** The class (1-based) of angle (degrees) of dihedral type for residue index (0-based). */
KOR_API int kor_sequence_dihclass_get(void *seq, void *libs, int type, float angle, int index);
/** 1 when residue index (0-based) has dihedral type with all atoms, else 0; *ierr. */
KOR_API int kor_coordinates_has_dihedral(void *cd, void *seq, void *libs, int type, int index,
                                         int *ierr);
/** The 4 atoms (1-based) of dihedral type of residue index (0-based) as a new array (free it); *ierr. */
KOR_API void kor_coordinates_dihatoms_get(void *cd, void *seq, void *libs, int type, int index,
                                          int **atoms, int *natoms, int *ierr);
/** The disulfide bridges of a structure as residue pairs, a new array of 2 *nbridges (free it); *ierr. */
KOR_API void kor_find_ss(int **bridges, int *nbridges, void *struc, int nres, int *ierr);
/** The address of the model's restraint set, for the restraint functions. */
KOR_API void *kor_model_restraints_pt(void *mdl);
/** Adds one restraint (form, group, features, atoms 1-based, parameters) to the set; *ierr 0 or 1. */
KOR_API void kor_restraints_add(void *rsr, int form, int group, const int *features, int n_features,
                                const int *modalities, int n_modalities, const int *feature_atoms,
                                int nfeat, const int *atoms, int n_atoms, const float *params,
                                int n_params, int share, int *shared_array, int *ierr);
/** Restraint index (0-based): group and new arrays of modalities, atoms, features, parameters (free them). */
KOR_API void kor_restraints_get(void *rsr, int index, int *group, int **modalities, int *nfeat,
                                int **atoms, int *n_atoms, int **features, int *n_features,
                                float **params, int *n_params, int *ierr);
/** Reads a restraint file into the model (all or nothing); *ierr 0 or 1. */
KOR_API void kor_restraints_read(void *mdl, const char *file, int *ierr);
/** Writes the model's restraints to a restraint file; *ierr 0 or 1. */
KOR_API void kor_restraints_write(void *mdl, const char *file, int *ierr);
/** Removes every restraint of the model. */
KOR_API void kor_restraints_clear(void *mdl);
/** Unpicks every restraint of the set. */
KOR_API void kor_restraints_unpick_all(void *rsr);
/** Picks the restraints of the atoms (1-based) within the residue span range; *ierr 0 or 1. */
KOR_API void kor_restraints_pick(void *mdl, const int *atoms, int n_atoms,
                                 const int *residue_span_range, int minsel, const float *filter,
                                 int n_filter, int *ierr);
/** Deletes the restraints that are not picked. */
KOR_API void kor_restraints_remove_unpicked(void *rsr);
/** Unpicks cosine dihedral restraints that another picked restraint duplicates; returns how many. */
KOR_API int kor_restraints_unpick_redundant(void *rsr, int *ierr);
/** Unpicks the restraints of the atoms (1-based); *ierr 0 or 1. */
KOR_API void kor_restraints_unpick(void *mdl, const int *atoms, int n_atoms, int *ierr);
/** Adds a restraint or excluded pair whose atoms are given by specifiers (block of texts); *ierr 0 or 1. */
KOR_API void kor_restraints_top_add(void *mdl, const float *values, int n_values, const char *specs,
                                    int specs_len, int n_specs, int *ierr);
/** Renumbers the model's restraint atoms to the atoms of model ref; *ierr 0 or 1. */
KOR_API void kor_restraints_reindex(void *mdl, void *ref, int *ierr);
/** Replaces the picked restraints of kind (3 values) by splines (points, spacing, width); *ierr. */
KOR_API void kor_restraints_spline(void *mdl, void *edat, void *libs, int min_points, float spacing,
                                   const int *kind, float width, const char *output, int *ierr);
/** Derives restraints of restraint_type from templates and libraries for the selected atoms; *ierr 0 or 1. */
KOR_API void kor_restraints_make(void *mdl, void *edat, void *aln, void *io, void *libs,
                                 const int *atoms1, int n_atoms1, const int *atoms2, int n_atoms2,
                                 const int *atoms3, int n_atoms3, const int *residue_span_range,
                                 int residue_grouping, const char *restraint_type, int minsel,
                                 int distance_group, const char *basis_pdf_weight, int width_model,
                                 float cutoff, float mode_threshold, int spline_on_site,
                                 int residue_span_sign, int intersegment, int ignore_templates,
                                 int spline_min_points, float spline_range, float spline_dx,
                                 int prior_weights, int accessibility_kind,
                                 const float *width_offsets, const float *gap_coefficients,
                                 int accessibility_type, const char *distance_atoms,
                                 int distance_atoms_len, float neighbour_distance, int *ierr);
/** Adds helix restraints for the residue range (2 values, 1-based); *ierr 0 or 1. */
KOR_API void kor_restraints_make_alpha(void *mdl, const int *residues, void *libs, int *ierr);
/** Adds strand restraints for the residue range (2 values, 1-based); *ierr 0 or 1. */
KOR_API void kor_restraints_make_strand(void *mdl, const int *residues, void *libs, int *ierr);
/** Adds sheet restraints between two strands given by atoms (1-based) with hbonds bonds; *ierr. */
KOR_API void kor_restraints_make_sheet(void *mdl, const int *atoms, int hbonds, int *ierr);
/** Defines symmetry restraints between the atoms (1-based) of two equivalent sets with weight; flags (2 values): keep the pairs already defined, add to the last segment; *ierr. */
KOR_API void kor_symmetry_define(void *mdl, const int *atoms1, int n1, const int *atoms2, int n2,
                                 const int *flags, float weight, int *ierr);
/** Gives the model the group restraints object (not owned). */
KOR_API void kor_model_gprsr_set(void *mdl, void *libs, void *gprsr);
/** Takes the group restraints object from the model. */
KOR_API void kor_model_gprsr_unset(void *mdl, void *libs);
/** The address of the libraries' parameter library record. */
KOR_API void *kor_libraries_parameters_pt(void *libs);
/** Reads a parameter library file into the parameters record; *ierr 0 or 1. */
KOR_API void kor_parameters_read(void *prm, void *libs, const char *file, int *ierr);
/** Empties the parameters record. */
KOR_API void kor_parameters_clear(void *prm);
/** 1 when the parameters record holds a library, else 0. */
KOR_API int kor_parameters_in_memory(void *prm);
/** Reads a group-restraint parameter file into the object; *ierr 0 or 1. */
KOR_API void kor_group_restraints_read(void *gprsr, void *libs, const char *file, int *ierr);
/** Empties the group-restraints object. */
KOR_API void kor_group_restraints_clear(void *gprsr);
/** Reads an atom-class file into the group-restraints object; *ierr 0 or 1. */
KOR_API void kor_atom_classes_read(void *gprsr, const char *file, int *ierr);
/** Initialises the front end's feature table record (kor_mdt). */
KOR_API void kor_mdt_init(void *mdt);
/** Frees the storage of a feature table record. */
KOR_API void kor_mdt_dealloc(void *mdt);
/** Initialises the front end's feature library record (mdt_library). */
KOR_API void kor_mdt_library_init(void *mlib);
/** Frees the storage of a feature library record. */
KOR_API void kor_mdt_library_dealloc(void *mlib);
/** Reads a bin library file into the feature library (group, distance atoms); *ierr 0 or 1. */
KOR_API void kor_mdt_library_readbin(void *mlib, void *libs, const char *file, int igroup,
                                     const char *distatm, int distatm_len, int *ierr);
/** Checks a feature table against the feature library; *ierr 0 or 1. */
KOR_API void kor_mdt_setup_check(void *mdt, void *mlib, int *ierr);
/** Prepares the template data the table needs (dist in A); *count the entries ready; *ierr. */
KOR_API void kor_mdt_getdata(void *mdt, int *count, void *aln, float dist, int sdch, int acctyp,
                             int krow, void *io, void *libs, int *ierr);
/** Precalculates the feature values of the alignment for the table; *ierr 0 or 1. */
KOR_API void kor_mdt_precalc(void *mdt, void *mlib, void *aln, void *libs, int *ierr);
/** The bin index of feature ifeat for the given proteins, positions and residues; *ierr. */
KOR_API int kor_mdt_index(int ifeat, void *aln, int is1, int ip1, int is2, int ir1, int ir2,
                          int ir1p, int ir2p, void *mlib, int ip2, int is3, int ir3, int ir3p,
                          void *libs, void *edat, int *ierr);
/** The address of the libraries' topology library record. */
KOR_API void *kor_libraries_topology_get(void *libs);
/** Empties the topology library record. */
KOR_API void kor_topology_clear(void *tpl, void *libs);
/** 1 when the topology library record holds a library, else 0. */
KOR_API int kor_topology_in_memory(void *tpl);
/** Reads a topology library file; *ierr 0 or 1. */
KOR_API void kor_topology_read(void *tpl, void *libs, const char *file, int *ierr);
/** Writes the topology library's residues of the current sub-model to a file; *ierr 0 or 1. */
KOR_API void kor_topology_model_write(void *tpl, void *libs, const char *file, int *ierr);
/** Reduces the topology library to the sub-model it declares; *ierr 0 or 1. */
KOR_API void kor_topology_model_make(void *tpl, int *ierr);
/** Generates the model's atoms and topology from alignment entry (0-based); *ierr 0 or 1. */
KOR_API void kor_model_topology_generate(void *mdl, void *aln, void *io, void *libs, int entry,
                                         int patch_default, int *ierr);
/** Removes the model's topology (bonds, angles, dihedrals, impropers). */
KOR_API void kor_model_topology_clear(void *mdl);
/** Applies the named patch of the topology library to the residues (1-based); *ierr 0 or 1. */
KOR_API void kor_model_patch(void *mdl, void *libs, const char *name, const int *residues,
                             int n_residues, int *ierr);
/** Adds a disulfide patch for every pair of close SG atoms of the model; *ierr 0 or 1. */
KOR_API void kor_model_patch_ss(void *mdl, void *libs, int *ierr);
/** Adds disulfide patches where the aligned templates have bridges; *ierr 0 or 1. */
KOR_API void kor_model_patch_ss_templates(void *mdl, void *aln, void *io, void *libs, int *ierr);
/** Clusters the entries of a labelled distance matrix file by weighted pair-group averages, draws the tree in the log and lists the clusters below cluster_cut; *ierr 0 or 1. */
KOR_API void kor_dendrogram(const char *matrix_file, float cluster_cut, int *ierr);
/** Principal coordinates of the entries of a labelled distance matrix file, written to output_file; *ierr 0 or 1. */
KOR_API void kor_principal_components(const char *matrix_file, const char *output_file, int *ierr);
/** Places the alignment's segments in block 2 over the ranges given, scores every placement with the residue-residue matrix, writes the best alignments and the score distribution; *ierr 0 or 1. */
KOR_API void kor_segment_matching(void *aln, void *libs, const char *rr_file,
                                  const char *distribution_file, int align_block,
                                  const int *loop_lengths, int n_loop_lengths,
                                  const int *shift_ranges, int n_shift_ranges,
                                  const int *n_growth_ranges, int n_n_growth_ranges,
                                  const int *c_growth_ranges, int n_c_growth_ranges,
                                  float score_cutoff, int report_interval, const char *file_root,
                                  const char *file_tag, const char *pir_extension, int *ierr);
/** Sets up SAXS data for the model's atoms (1-based list): s from s_min to s_max (1/A) in ns points, form factors from formfac_file, the solvent density rho_solv (e/A^3); *ierr 0 or 1. */
KOR_API void kor_saxs_ini(void *saxsd, void *mdl, const int *atoms, int n_atoms, double s_min,
                          double s_max, int maxs, int ns, int natomtyp, const char *represtyp,
                          const char *formfac_file, const char *wswitch, double s_hybrid,
                          double s_low, double s_hi, const char *spaceflag, double rho_solv,
                          int use_lookup, int nr, double dr, int nr_exp, double dr_exp,
                          int use_offset, int use_rolloff, int use_conv, int mixflag, int pr_smooth,
                          int *ierr);
/** Reads a measured SAXS profile (s in 1/A, intensity, error) into the SAXS data; *ierr 0 or 1. */
KOR_API void kor_saxs_read(void *saxsd, const char *file, int *ierr);
/** Reads a measured P(r) (r in A) into the SAXS data; *ierr 0 or 1. */
KOR_API void kor_saxs_pr_read(void *saxsd, const char *file, int *ierr);
/** Computes the model's SAXS profile I(s) into the data (fit 1: scaled to the measured one) and writes it to file; *ierr 0 or 1. */
KOR_API void kor_saxs_intens(void *mdl, void *saxsd, const char *file, int fit, int *ierr);
/** Computes the model's pair-distance distribution P(r) (r in A) into the data and writes it to file; *ierr 0 or 1. */
KOR_API void kor_saxs_pr(void *mdl, void *saxsd, const char *file, int *ierr);
/** Evaluates the SAXS term: the fit of the model's profile to the measured one of each SAXS data set of the energy data; *ierr 0 or 1. */
KOR_API void kor_saxs_chifun(void *edat, void *mdl, int transfer_is, int *ierr);
/** Puts the SAXS data object at position pos (0-based) of the energy data's list of SAXS data. */
KOR_API void kor_saxsdata_pt_new(void *edat, int pos, void *saxsd);
/** Removes the SAXS data at position pos (0-based) of the energy data's list (the data object itself stays the caller's). */
KOR_API void kor_saxsdata_pt_del(void *edat, int pos);
/** Ends the process with status 1 after one error line when error_status >= stop_status; else does nothing. */
KOR_API void kor_top_error(int error_status, int stop_status);
/** Writes the n_lines texts of the block, left-adjusted and joined by single blanks, as one line of script unit unit; *ierr 0 or 1. */
KOR_API void kor_top_write(int unit, const char *lines, int lines_len, int n_lines, int *ierr);
/** Reads the next line of script unit unit, cut to 150 characters, as a new string into *line (free it); *ierr 0 or 1. */
KOR_API void kor_top_read(int unit, char **line, int *ierr);
/** Opens script unit unit (30 to 89) on directory/file with the status (OLD, NEW, UNKNOWN, REPLACE) and access (SEQUENTIAL, APPEND) words; *nlines its lines; *ierr 0 or 1. */
KOR_API void kor_top_open(int unit, const char *file, const char *directory, const char *status,
                          const char *access, int *nlines, int *ierr);
/** Closes script unit unit (its lines written back to the file when changed); nothing when it is not open. */
KOR_API void kor_top_close(int unit);
/** Ends the process with status 0 after the closing report. */
KOR_API void kor_top_stop(void);
/** Closes the model's trace file and opens directory/file as its new one; *ierr 0 or 1. */
KOR_API void kor_top_switch_trace(void *mdl, const char *file, const char *directory, int *ierr);
/** Writes every atom of the model to the coordinate file in format (PDB, MMCIF, ...), no TER records when noter is 1; *ierr 0 or 1. */
KOR_API void kor_top_write_model2(void *mdl, void *libs, const char *file, const char *format,
                                  int noter, int *ierr);
/** Reads the model from the coordinate file or code for the residue range, as kor_model_read does; *ierr 0 or 1. */
KOR_API void kor_top_read_model2(void *mdl, void *io, void *libs, const char *file,
                                 const char *format, const char *range, int range_len, int *ierr);
/** Reads the parameter and group-restraint sections of one parameter file into both records (appending); *ierr 0 or 1. */
KOR_API void kor_top_read_parameters(void *prm, void *gprsr, void *libs, const char *file,
                                     int *ierr);
/** Reads the entries with the codes from the alignment file, as kor_alignment_read does; *end_of_file, *ierr. */
KOR_API void kor_top_read_alignment2(void *aln, void *io, void *libs, const char *codes,
                                     int codes_len, int n_codes, const char *atom_files,
                                     int atom_files_len, int n_atom_files, const char *file,
                                     int remove_gaps, const char *format, int *end_of_file,
                                     int *ierr);
/* END GENERATED EXPORTS */

/* ---------------------------------------------------------------------
 * Array element accessors
 * An array handle is the address of one of the library's growable arrays,
 * as the accessors of the objects hand it out; it must be an array of the
 * function's element type and number of dimensions (uchar: the one-byte
 * integer arrays). Indices start at 0: index i reaches element i + 1 of a
 * dimension whose lower bound is 1. Indices are not checked; a NULL handle
 * is refused with a message in the error slot (a get returns 0, a _pt NULL).
 * The _pt functions return the address of the array's first element, the
 * library's own contiguous storage (first index fastest; arrays of more
 * dimensions give their whole storage), valid until the array is next
 * resized; never free it. NULL when the array has no storage.
 * kor_float3_dimension resizes to 1..size1 x 1..size2 x 1..size3; with keep
 * nonzero the elements both shapes share keep their values. A size of 0
 * leaves the array empty (no storage); a negative size is refused with a
 * message in the error slot and the array is left as it was.
 * ------------------------------------------------------------------- */
/** Element i (0-based) of a 1-D integer array handle. */
KOR_API int kor_int1_get(void *array, int i);
/** Sets element i (0-based) of a 1-D integer array handle. */
KOR_API void kor_int1_set(void *array, int i, int value);
/** The first element of a 1-D integer array handle (library storage, never free it); NULL when empty. */
KOR_API int *kor_int1_pt(void *array);
/** Element i (0-based) of a 1-D real array handle. */
KOR_API float kor_float1_get(void *array, int i);
/** Sets element i (0-based) of a 1-D real array handle. */
KOR_API void kor_float1_set(void *array, int i, float value);
/** The first element of a 1-D real array handle (library storage, never free it); NULL when empty. */
KOR_API float *kor_float1_pt(void *array);
/** Element i (0-based) of a 1-D double array handle. */
KOR_API double kor_double1_get(void *array, int i);
/** Sets element i (0-based) of a 1-D double array handle. */
KOR_API void kor_double1_set(void *array, int i, double value);
/** The first element of a 1-D double array handle (library storage, never free it); NULL when empty. */
KOR_API double *kor_double1_pt(void *array);
/** The first element of a 1-D one-byte array handle (library storage, never free it); NULL when empty. */
KOR_API unsigned char *kor_uchar1_pt(void *array);
/** Element (i, j) (0-based) of a 2-D integer array handle. */
KOR_API int kor_int2_get(void *array, int i, int j);
/** Sets element (i, j) (0-based) of a 2-D integer array handle. */
KOR_API void kor_int2_set(void *array, int i, int j, int value);
/** Element (i, j) (0-based) of a 2-D real array handle. */
KOR_API float kor_float2_get(void *array, int i, int j);
/** Sets element (i, j) (0-based) of a 2-D real array handle. */
KOR_API void kor_float2_set(void *array, int i, int j, float value);
/** Element (i, j) (0-based) of a 2-D double array handle. */
KOR_API double kor_double2_get(void *array, int i, int j);
/** Sets element (i, j) (0-based) of a 2-D double array handle. */
KOR_API void kor_double2_set(void *array, int i, int j, double value);
/** Element (i, j, k) (0-based) of a 3-D integer array handle. */
KOR_API int kor_int3_get(void *array, int i, int j, int k);
/** Sets element (i, j, k) (0-based) of a 3-D integer array handle. */
KOR_API void kor_int3_set(void *array, int i, int j, int k, int value);
/** Element (i, j, k) (0-based) of a 3-D real array handle. */
KOR_API float kor_float3_get(void *array, int i, int j, int k);
/** Sets element (i, j, k) (0-based) of a 3-D real array handle. */
KOR_API void kor_float3_set(void *array, int i, int j, int k, float value);
/** Resizes a 3-D real array handle to size1 x size2 x size3 (keep: shared elements kept); a size of 0 empties it, a negative size is refused. */
KOR_API void kor_float3_dimension(void *array, int size1, int size2, int size3, int keep);

#ifdef __cplusplus
}
#endif

#endif /* KORVANEL_H */
