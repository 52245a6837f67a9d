/* px_floor: what the Paradox benchmark holds our commands to, over pxlib
 * and plain C, with no part of ours in it.
 *
 *   px_floor rewrite TABLE.db OUT.db   read every record of TABLE with
 *                                      pxlib and write them, raw, to a new
 *                                      table of the same fields, file type,
 *                                      block size and key, then fsync it.
 *                                      The blob file is not opened (Debian's
 *                                      pxlib 0.6.8 aborts on any), so blob
 *                                      leaders are copied as they are: this
 *                                      is less work than a pack, never more.
 *   px_floor keys TABLE.db FIELD OUT   the alpha field FIELD (1-based) of
 *                                      every record, one a line, trailing
 *                                      blanks cut: what `sort` gets to sort.
 *
 * Prints nothing on success; exit 1 with pxlib's message on failure. */
#include <fcntl.h>
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void OnError(pxdoc_t* p, int type, const char* msg, void* data) {
  fprintf(stderr, "pxlib: %s\n", msg);
}

static pxdoc_t* OpenTable(const char* path) {
  pxdoc_t* doc = PX_new2(OnError, NULL, NULL, NULL);
  if (PX_open_file(doc, path) < 0) {
    fprintf(stderr, "px_floor: pxlib cannot open %s\n", path);
    exit(1);
  }
  return doc;
}

static int Rewrite(const char* from, const char* to) {
  pxdoc_t* in = OpenTable(from);
  pxhead_t* h = in->px_head;
  const int n = PX_get_num_fields(in);
  pxfield_t* src = PX_get_fields(in);
  pxdoc_t* out = PX_new2(OnError, NULL, NULL, NULL);
  pxfield_t* f = (pxfield_t*)out->malloc(out, n * sizeof(pxfield_t), "fields");
  for (int i = 0; i < n; ++i) {
    f[i] = src[i];
    f[i].px_fname = PX_strdup(out, src[i].px_fname);
  }
  out->px_head = NULL;
  if (PX_create_file(out, f, n, to, h->px_filetype) < 0) return 1;
  out->px_head->px_primarykeyfields = h->px_primarykeyfields;
  out->px_head->px_maxtablesize = h->px_maxtablesize;
  char* rec = (char*)malloc(h->px_recordsize);
  const int records = PX_get_num_records(in);
  for (int r = 0; r < records; ++r) {
    if (PX_get_record(in, r, rec) == NULL || PX_put_record(out, rec) < 0) {
      fprintf(stderr, "px_floor: record %d failed\n", r);
      return 1;
    }
  }
  free(rec);
  PX_close(out);
  PX_delete(out);
  PX_close(in);
  PX_delete(in);
  int fd = open(to, O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) return 1;
  close(fd);
  return 0;
}

static int Keys(const char* table, int field, const char* to) {
  pxdoc_t* in = OpenTable(table);
  pxfield_t* f = PX_get_fields(in);
  const int n = PX_get_num_fields(in);
  if (field < 1 || field > n || f[field - 1].px_ftype != pxfAlpha) {
    fprintf(stderr, "px_floor: field %d is no alpha field\n", field);
    return 1;
  }
  int offset = 0;
  for (int i = 0; i < field - 1; ++i) offset += f[i].px_flen;
  const int len = f[field - 1].px_flen;
  FILE* out = fopen(to, "w");
  if (out == NULL) return 1;
  char* rec = (char*)malloc(in->px_head->px_recordsize);
  const int records = PX_get_num_records(in);
  for (int r = 0; r < records; ++r) {
    if (PX_get_record(in, r, rec) == NULL) return 1;
    int k = len;
    while (k > 0 && (rec[offset + k - 1] == 0 || rec[offset + k - 1] == ' ')) --k;
    fwrite(rec + offset, 1, k, out);
    fputc('\n', out);
  }
  free(rec);
  return fclose(out) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  PX_boot();
  if (argc == 4 && strcmp(argv[1], "rewrite") == 0) return Rewrite(argv[2], argv[3]);
  if (argc == 5 && strcmp(argv[1], "keys") == 0) return Keys(argv[2], atoi(argv[3]), argv[4]);
  fprintf(stderr, "usage: px_floor rewrite TABLE.db OUT.db | keys TABLE.db FIELD OUT\n");
  return 2;
}
