/* pxindex: whether pxlib accepts a primary index together with its table.
 * Usage: pxindex TABLE.db TABLE.px
 * pxlib reads the index (PX_read_primary_index: records along the chain,
 * the first block taken for the upper level), attaches it to the table
 * (PX_add_primary_index) and reads every record through it. Besides any
 * error or warning pxlib reports, the checks that later pxlib releases make
 * are made here: the index's fields are the table's key fields (count,
 * types, sizes), its record size is their sum plus 6, the upper level
 * covers as many records as the leaves, and the leaves cover every record
 * of the table and name its blocks in chain order. Prints "ok" and exits 0
 * when all hold; else prints what failed and exits 1. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* pxlib reads an upper-level count as a signed short, so a count above
 * 32767 (a full leaf block over full 16 KiB data blocks holds more) makes it
 * warn that the levels disagree. The format stores it unsigned; that one
 * warning is weighed below against the counts read unsigned. */
static int complaints = 0, signed_count_warnings = 0;
static void OnError(pxdoc_t* p, int type, const char* msg, void* data) {
  fprintf(stderr, "pxlib: %s\n", msg);
  if (strstr(msg, "index level 2 is unequal to level 1")) {
    ++signed_count_warnings;
  } else {
    ++complaints;
  }
}

static int Fail(const char* what) {
  printf("%s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pxindex TABLE.db TABLE.px\n");
    return 2;
  }
  PX_boot();
  pxdoc_t* db = PX_new2(OnError, NULL, NULL, NULL);
  pxdoc_t* px = PX_new2(OnError, NULL, NULL, NULL);
  if (PX_open_file(db, argv[1]) < 0) return Fail("pxlib cannot open the table");
  if (PX_open_file(px, argv[2]) < 0) return Fail("pxlib cannot open the index");
  if (PX_read_primary_index(px) < 0) return Fail("pxlib cannot read the index");
  pxhead_t* th = db->px_head;
  pxhead_t* ih = px->px_head;
  if (ih->px_numfields != th->px_primarykeyfields) return Fail("index fields are not the key fields");
  int key = 0;
  for (int i = 0; i < ih->px_numfields; ++i) {
    if (ih->px_fields[i].px_ftype != th->px_fields[i].px_ftype ||
        ih->px_fields[i].px_flen != th->px_fields[i].px_flen) {
      return Fail("an index field differs from its key field");
    }
    key += ih->px_fields[i].px_flen;
  }
  if (ih->px_recordsize != key + 6) return Fail("index record size is not the key size plus 6");
  pxpindex_t* e = (pxpindex_t*)px->px_data;
  long upper = 0, leaves = 0;
  int leaf_blocks = 0, have_upper = 0, count_above_short = 0;
  for (int i = 0; i < px->px_datalen; ++i) {
    if (e[i].level == 2) {
      upper += (unsigned short)e[i].numrecords;
      count_above_short |= (unsigned short)e[i].numrecords > 32767;
      have_upper = 1;
    } else {
      leaves += e[i].numrecords;
      if (leaf_blocks < db->px_indexdatalen &&
          e[i].blocknumber != ((pxpindex_t*)db->px_indexdata)[leaf_blocks].blocknumber) {
        return Fail("the leaves do not name the table's blocks in chain order");
      }
      ++leaf_blocks;
    }
  }
  if (have_upper && upper != leaves) return Fail("the upper level covers another number of records");
  if (leaves != th->px_numrecords) return Fail("the leaves do not cover every record");
  if (PX_add_primary_index(db, px) < 0) return Fail("pxlib refuses the index for the table");
  char* rec = (char*)malloc(th->px_recordsize);
  for (int r = 0; r < th->px_numrecords; ++r) {
    if (PX_get_record(db, r, rec) == NULL) return Fail("a record cannot be read through the index");
  }
  if (complaints || (signed_count_warnings && !count_above_short)) return Fail("pxlib reported errors");
  printf("ok\n");
  return 0;
}
