/* stream_pack: the streaming floor of a pack, the least that packing a
 * .dbf without memos can cost: read the table in 4 MiB chunks, write the
 * header and the live records (deletion flag not '*') to a new file, patch
 * the record count, fsync. No checks of the input, no crash safety, no
 * rename: what any pack has to do and nothing more.
 *
 *   stream_pack TABLE OUT
 *
 * Exit 1 with a message when a call fails, 2 on a usage error. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CHUNK (4u << 20)

static int fail(const char* what, const char* path) {
  perror(path);
  fprintf(stderr, "stream_pack: %s failed\n", what);
  return 1;
}

static int write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: stream_pack TABLE OUT\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("open", argv[1]);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return fail("create", argv[2]);
  unsigned char head[32];
  if (pread(in, head, 32, 0) != 32) return fail("read header", argv[1]);
  const uint32_t count = head[4] | head[5] << 8 | head[6] << 16 | (uint32_t)head[7] << 24;
  const size_t header_len = head[8] | head[9] << 8, rec_len = head[10] | head[11] << 8;
  if (rec_len == 0 || header_len < 32) return fail("parse header", argv[1]);

  const size_t per_chunk = CHUNK / rec_len;
  unsigned char* buf = malloc(per_chunk * rec_len > header_len ? per_chunk * rec_len : header_len);
  unsigned char* outbuf = malloc(per_chunk * rec_len);
  if (buf == NULL || outbuf == NULL) return fail("malloc", "memory");
  if (pread(in, buf, header_len, 0) != (ssize_t)header_len) return fail("read header", argv[1]);
  if (write_all(out, buf, header_len) != 0) return fail("write", argv[2]);

  uint32_t live = 0;
  off_t pos = (off_t)header_len;
  for (uint32_t done = 0; done < count;) {
    size_t want = count - done < per_chunk ? count - done : per_chunk;
    ssize_t got = pread(in, buf, want * rec_len, pos);
    if (got != (ssize_t)(want * rec_len)) return fail("read", argv[1]);
    size_t kept = 0;
    for (size_t i = 0; i < want; ++i) {
      const unsigned char* rec = buf + i * rec_len;
      if (rec[0] == '*') continue;
      memcpy(outbuf + kept * rec_len, rec, rec_len);
      ++kept;
    }
    if (write_all(out, outbuf, kept * rec_len) != 0) return fail("write", argv[2]);
    live += (uint32_t)kept;
    done += (uint32_t)want;
    pos += got;
  }
  const unsigned char eof = 0x1A;
  unsigned char n[4] = {live & 0xFF, live >> 8 & 0xFF, live >> 16 & 0xFF, live >> 24};
  if (write_all(out, &eof, 1) != 0 || pwrite(out, n, 4, 4) != 4) return fail("write", argv[2]);
  if (fsync(out) != 0) return fail("fsync", argv[2]);
  if (close(out) != 0) return fail("close", argv[2]);
  close(in);
  free(buf);
  free(outbuf);
  return 0;
}
