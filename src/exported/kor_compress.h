// Whole-file compression and decompression for the file layer, done in
// process (libarchive): ".Z" (compress), ".gz" and ".bz2" streams are read
// (any of the three, whatever the ending) and written; ".7z" archives are
// read, the data of their file entries one after the other. No program is run.
#pragma once

#include <string>

// "compress", "gzip", "bzip2", "7z" (the format's name in notes and errors).
const char* kor_compression_name(int format);
bool kor_compression_can_write(int format);
// Decompresses src into dst (an existing file, overwritten). On failure logs
// an error under the routine name and returns false.
bool kor_uncompress_file(const char* routine, const char* src, const char* dst, int format);
// Decompresses src into the open descriptor fd, from its position on. On
// failure logs an error under the routine name and returns false.
bool kor_uncompress_to_fd(const char* routine, const char* src, int fd, int format);
// Decompresses src into data, in memory. On failure logs an error under the
// routine name, leaves data empty and returns false.
bool kor_uncompress_to_buffer(const char* routine, const char* src, int format, std::string& data);
// Compresses src into dst. The data go to a new temporary file beside dst,
// which replaces dst only once it is complete; on failure dst is untouched,
// the temporary file removed, an error logged and false returned.
bool kor_compress_file(const char* routine, const char* src, const char* dst, int format);
