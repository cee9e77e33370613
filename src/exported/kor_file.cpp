// Provisional file layer: plain open, whole-contents read and close.
#include "exported/kor_file.h"

#include <cerrno>
#include <cstring>

kor_file* kor_file_open(const char* name, const char* mode) {
  char m[3] = {mode[0], 'b', 0};
  FILE* fp = std::fopen(name, m);
  if (!fp) {
    kor_logerror("openf", 1, "Cannot open file %s: %s", name, g_strerror(errno));
    return nullptr;
  }
  kor_file* fh = static_cast<kor_file*>(g_malloc0(sizeof(kor_file)));
  fh->fp = fp;
  fh->data = fp;
  fh->name = g_strdup(name);
  fh->realname = g_strdup(name);
  fh->mode = g_strdup(mode);
  return fh;
}

void kor_file_close(kor_file* fh, int* ierr) {
  if (fh->fp) std::fclose(fh->fp);
  g_free(fh->name);
  g_free(fh->realname);
  g_free(fh->mode);
  g_free(fh);
  (void)ierr;
}

void kor_file_read_contents(FILE* fp, char** text, size_t* length, int* ierr) {
  GString* s = g_string_new("");
  char buf[2048];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) g_string_append_len(s, buf, static_cast<gssize>(n));
  if (std::ferror(fp)) {
    kor_logerror("kor_file_read_contents", 1, "Could not read file: %s", g_strerror(errno));
    g_string_free(s, TRUE);
    *ierr = 1;
    return;
  }
  *length = s->len;
  *text = g_string_free(s, FALSE);
  *ierr = 0;
}
