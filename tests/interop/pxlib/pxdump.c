/* pxdump: every record of a Paradox table as pxlib reads it, one line per
 * record, fields separated by '|', so that two tables compare by content.
 * Usage: pxdump TABLE.db [TABLE.mb]
 * Blob fields: with a blob file, pxlib reads each blob and it is shown as
 * its length and an FNV-1a hash. pxlib 0.6.8 as Debian ships it aborts
 * (stack protector) when it opens any blob file (fixed upstream after that
 * release), so the tests call it without one: then a blob shows the length
 * its record gives. Exit 1 when pxlib refuses the table or a record. */
#include <paradox.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t Fnv(const unsigned char* p, int n) {
  uint64_t h = 1469598103934665603ULL;
  for (int i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

static void Text(const char* s) {
  for (const unsigned char* p = (const unsigned char*)s; *p; ++p) {
    if (*p < 0x20 || *p >= 0x7f || *p == '|' || *p == '\\') printf("\\x%02x", *p);
    else putchar(*p);
  }
}

static int quiet_errors = 0;
static void OnError(pxdoc_t* p, int type, const char* msg, void* data) {
  if (!quiet_errors) fprintf(stderr, "pxlib: %s\n", msg);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: pxdump TABLE.db [TABLE.mb]\n");
    return 2;
  }
  PX_boot();
  pxdoc_t* doc = PX_new2(OnError, NULL, NULL, NULL);
  if (PX_open_file(doc, argv[1]) < 0) return 1;
  if (argc > 2 && PX_set_blob_file(doc, argv[2]) < 0) return 1;
  int nfields = PX_get_num_fields(doc);
  int nrecords = PX_get_num_records(doc);
  pxfield_t* fields = PX_get_fields(doc);
  char* rec = (char*)malloc(doc->px_head->px_recordsize);
  printf("records %d fields %d\n", nrecords, nfields);
  for (int r = 0; r < nrecords; ++r) {
    if (PX_get_record(doc, r, rec) == NULL) {
      fprintf(stderr, "pxdump: record %d unreadable\n", r);
      return 1;
    }
    int off = 0;
    for (int i = 0; i < nfields; ++i) {
      pxfield_t* f = &fields[i];
      char* p = rec + off;
      char* s = NULL;
      double d;
      long l;
      short sh;
      char b;
      int mod, size;
      if (i) putchar('|');
      switch (f->px_ftype) {
        case pxfAlpha:
          if (PX_get_data_alpha(doc, p, f->px_flen, &s) > 0) { Text(s); doc->free(doc, s); }
          break;
        case pxfDate: case pxfLong: case pxfAutoInc: case pxfTime:
          if (PX_get_data_long(doc, p, f->px_flen, &l) > 0) printf("%ld", l);
          break;
        case pxfShort:
          if (PX_get_data_short(doc, p, f->px_flen, &sh) > 0) printf("%d", sh);
          break;
        case pxfCurrency: case pxfNumber: case pxfTimestamp:
          if (PX_get_data_double(doc, p, f->px_flen, &d) > 0) printf("%.17g", d);
          break;
        case pxfLogical:
          if (PX_get_data_byte(doc, p, f->px_flen, &b) > 0) printf("%d", b);
          break;
        case pxfBCD:
          if (PX_get_data_bcd(doc, (unsigned char*)p, f->px_fdc, &s) > 0) { printf("%s", s); doc->free(doc, s); }
          break;
        case pxfBytes:
          printf("%016llx", (unsigned long long)Fnv((unsigned char*)p, f->px_flen));
          break;
        case pxfMemoBLOb: case pxfBLOb: case pxfFmtMemoBLOb: case pxfOLE: case pxfGraphic: {
          if (argc < 3) {
            const unsigned char* d = (const unsigned char*)p + f->px_flen - 10;
            printf("blob %u", d[4] | d[5] << 8 | d[6] << 16 | (unsigned)d[7] << 24);
            break;
          }
          int got = f->px_ftype == pxfGraphic
                        ? PX_get_data_graphic(doc, p, f->px_flen, &mod, &size, &s)
                        : PX_get_data_blob(doc, p, f->px_flen, &mod, &size, &s);
          if (got > 0 && s != NULL) {
            printf("blob %d %016llx", size, (unsigned long long)Fnv((unsigned char*)s, size));
            doc->free(doc, s);
          } else if (got < 0) {
            printf("blob unreadable");
          }
          break;
        }
        default:
          printf("?type%d", f->px_ftype);
      }
      off += f->px_flen;
    }
    putchar('\n');
  }
  free(rec);
  PX_close(doc);
  PX_delete(doc);
  PX_shutdown();
  return 0;
}
