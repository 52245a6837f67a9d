/* pxwrite: a Paradox table written by pxlib, for the tests that process
 * tables other programs made. Usage: pxwrite OUT.db RECORDS [keyed]
 * Fields: Id (long, the key when "keyed"), Name (alpha 20), Price
 * (number), Day (date), Qty (short), Flag (logical), Code (BCD, 2
 * decimals). Records come in Id order. pxlib writes level 7 tables with
 * the ANSIINTL driver; it writes no primary index, so a keyed table has
 * none until a regeneration makes it. Exit 1 when pxlib fails. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void OnError(pxdoc_t* p, int type, const char* msg, void* data) {
  fprintf(stderr, "pxlib: %s\n", msg);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: pxwrite OUT.db RECORDS [keyed]\n");
    return 2;
  }
  const int records = atoi(argv[2]);
  const int keyed = argc > 3 && strcmp(argv[3], "keyed") == 0;
  PX_boot();
  pxdoc_t* doc = PX_new2(OnError, NULL, NULL, NULL);
  pxfield_t* f = (pxfield_t*)doc->malloc(doc, 7 * sizeof(pxfield_t), "fields");
  const struct { const char* name; char type; int len; int dc; } spec[7] = {
      {"Id", pxfLong, 4, 0},    {"Name", pxfAlpha, 20, 0}, {"Price", pxfNumber, 8, 0},
      {"Day", pxfDate, 4, 0},   {"Qty", pxfShort, 2, 0},   {"Flag", pxfLogical, 1, 0},
      {"Code", pxfBCD, 17, 2}};
  int size = 0;
  for (int i = 0; i < 7; ++i) {
    f[i].px_fname = PX_strdup(doc, spec[i].name);
    f[i].px_ftype = spec[i].type;
    f[i].px_flen = spec[i].len;
    f[i].px_fdc = spec[i].dc;
    size += spec[i].len;
  }
  if (PX_create_file(doc, f, 7, argv[1], keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) return 1;
  if (keyed) doc->px_head->px_primarykeyfields = 1;
  char* rec = (char*)malloc(size);
  for (int r = 1; r <= records; ++r) {
    char name[32], code[32];
    memset(rec, 0, size);
    snprintf(name, sizeof name, "item %d", (r * 7919) % 10007);
    snprintf(code, sizeof code, "%d.%02d", r * 3, r % 100);
    char* p = rec;
    PX_put_data_long(doc, p, 4, r); p += 4;
    PX_put_data_alpha(doc, p, 20, name); p += 20;
    PX_put_data_double(doc, p, 8, r * 1.25); p += 8;
    PX_put_data_long(doc, p, 4, 730000 + r); p += 4;
    if (r % 9) PX_put_data_short(doc, p, 2, (short)(r % 1000));
    p += 2;
    PX_put_data_byte(doc, p, 1, r % 2 ? 1 : 0); p += 1;
    PX_put_data_bcd(doc, p, 2, code); p += 17;
    if (PX_put_record(doc, rec) < 0) return 1;
  }
  free(rec);
  PX_close(doc);
  PX_delete(doc);
  PX_shutdown();
  return 0;
}
